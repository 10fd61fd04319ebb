/*
 * Implements the ProjectInfo entity's script hooks and its persistence mapping. The class
 * identifier falls back to empty text, the five expression slots are gathered in order, and the
 * dynamic-visibility text is parsed and written back through the helpers of visibility_support.h.
 * describe() registers the id, each column and each slot family with the ORM builder and attaches
 * per-column metadata.
 */
#include "domain/entities/project_info.h"

#include "domain/entities/visibility_support.h"

namespace vorn {

QString TIBF_ProjectInfo::GetClassIdentifier() {
    return FClassIdentifier.ValueOrDefault();
}

// Keeps slot order 1 to 5 and drops null or empty slots, so with only slots 2 and 4 filled the
// list holds those two texts in that order.
QStringList TIBF_ProjectInfo::GetSExpressions() {
    return presentTexts(
        {&FSExpressions1, &FSExpressions2, &FSExpressions3, &FSExpressions4, &FSExpressions5});
}

// A null or empty DynamicVisibility gives a fresh empty record rather than nullptr.
std::unique_ptr<JSONDynamicVisibilities> TIBF_ProjectInfo::GetDynamicVisibilities() {
    return parseDynamicVisibilities(FDynamicVisibility);
}

// Passing nullptr stores an empty but non-null text, which GetDynamicVisibilities then reads back
// as a fresh empty record.
void TIBF_ProjectInfo::SetDynamicVisibilities(const JSONDynamicVisibilities* value) {
    SetDynamicVisibility(dynamicVisibilitiesText(value));
}

void TIBF_ProjectInfo::describe(orm::EntityBuilder<TIBF_ProjectInfo>& b) {
    using C = TIBF_ProjectInfo;
    describeClass(b, BuildingFoundationUnit(), "Project", "");
    b.id(&C::ID, QStringLiteral("IBF_ProjectInfo_ID"));
    b.column(QStringLiteral("SExpressions1"), &C::FSExpressions1).directProperty();
    b.column(QStringLiteral("SExpressions4"), &C::FSExpressions4).directProperty();
    b.column(QStringLiteral("SExpressions5"), &C::FSExpressions5).directProperty();
    // DynamicVisibility and Notes are excluded from the hash, so changing only these does not
    // change the entity's hash value.
    b.column(QStringLiteral("DynamicVisibility"), &C::FDynamicVisibility) << Meta().excludeFromHash();
    b.column(QStringLiteral("ClassIdentifier"), &C::FClassIdentifier)
        << Meta().detail(false).list(false).name("Class Identifier");
    b.column(QStringLiteral("SExpressions2"), &C::FSExpressions2).directProperty();
    b.column(QStringLiteral("SExpressions3"), &C::FSExpressions3).directProperty();
    b.slotFamily(QStringLiteral("F"), &C::FF);
    b.slotFamily(QStringLiteral("I"), &C::FI);
    b.slotFamily(QStringLiteral("B"), &C::FB).directProperty();
    // Each S100_ slot is sized to 100 characters, and S8000_1 below to 8000.
    b.slotFamily(QStringLiteral("S100_"), &C::FS100) << Meta().stringSize(100);
    b.column(QStringLiteral("S8000_1"), &C::FS8000_1) << Meta().stringSize(8000);
    b.column(QStringLiteral("SUnlimited_1"), &C::FSUnlimited_1).directProperty();
    b.column(QStringLiteral("Notes"), &C::FNotes).directProperty() << Meta().excludeFromHash();
}

VORN_DEFINE_ENTITY(TIBF_ProjectInfo)

} // namespace vorn
