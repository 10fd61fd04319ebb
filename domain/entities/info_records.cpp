/*
 * Maps the client-information and building-information records to storage and gives both the same
 * accessors. Each `describe` call registers the class, then its id, then its own columns, and
 * calls `describeInfoRecordTail` last, so the shared slot families and trailing columns come after
 * every class-specific column. `GetClassIdentifier` returns the stored value, or a fixed per-class
 * default when that value is null or empty. `GetSExpressions` collects the filled expression
 * slots. The dynamic-visibility pair converts between the `DynamicVisibility` text column and a
 * parsed object through helpers from `visibility_support`.
 */
#include "domain/entities/info_records.h"

#include "domain/entities/visibility_support.h"

namespace vorn {

// Works for any record type `C` that names this instantiation as a friend, as both record classes
// do in the header. The order here sets the order of the trailing members in every record that
// uses it.
template <class C> void describeInfoRecordTail(orm::EntityBuilder<C>& b) {
    b.slotFamily(QStringLiteral("F"), &C::FF);
    b.slotFamily(QStringLiteral("I"), &C::FI);
    // Of the five slot families, only the boolean `B` family is chained with `directProperty()`.
    // The others carry either no extra flags or only metadata.
    b.slotFamily(QStringLiteral("B"), &C::FB).directProperty();
    b.slotFamily(QStringLiteral("S100_"), &C::FS100) << Meta().stringSize(100);
    b.slotFamily(QStringLiteral("SExpressions"), &C::FSExpressions);
    b.column(QStringLiteral("S8000_1"), &C::FS8000_1) << Meta().stringSize(8000);
    b.column(QStringLiteral("SUnlimited_1"), &C::FSUnlimited_1);
    // `ClassIdentifier` is explicitly switched off for both detail and list. Its value is read
    // back through `GetClassIdentifier`, which applies the per-class fallback.
    b.column(QStringLiteral("ClassIdentifier"), &C::FClassIdentifier)
        << Meta().detail(false).list(false).name("Class Identifier");
    // `DynamicVisibility` and `Notes` are the only columns in the tail flagged `excludeFromHash`.
    // Moving that flag changes which members count toward the record's hash.
    b.column(QStringLiteral("DynamicVisibility"), &C::FDynamicVisibility) << Meta().excludeFromHash();
    b.column(QStringLiteral("Notes"), &C::FNotes) << Meta().excludeFromHash();
}

namespace {

// Keeps slot order but drops null and empty entries, so result positions do not match slot
// indices. For example, {"a", null, "", "b", null} gives ["a", "b"]. If every slot is null or
// empty, the list is empty. `N` is deduced from the array, so a family of any size works.
template <std::size_t N> QStringList slotTexts(const std::array<Nullable<QString>, N>& family) {
    QStringList result;
    for (const Nullable<QString>& s : family)
        if (s.HasValue() && !s.Value().isEmpty()) result.append(s.Value());
    return result;
}

// Null and empty are treated alike. Stored "" and stored null both return `fallback`, and stored
// "X" returns "X". The `QLatin1String` converts to `QString` on return.
QString classIdentifierOrDefault(const Nullable<QString>& stored, const char* fallback) {
    if (stored.HasValue() && !stored.Value().isEmpty()) return stored.Value();
    return QLatin1String(fallback);
}

} // namespace

// ---- TIBF_ClientInfo

void TIBF_ClientInfo::OnSaving() {}

// The default name applies only when nothing usable is stored, so a saved identifier always takes
// precedence.
QString TIBF_ClientInfo::GetClassIdentifier() {
    return classIdentifierOrDefault(FClassIdentifier, "DefaultClientInfoMapping");
}

// Reads the five `SExpressions` slots. The result has between 0 and 5 entries, with gaps closed
// up.
QStringList TIBF_ClientInfo::GetSExpressions() {
    return slotTexts(FSExpressions);
}

// Parses the current `DynamicVisibility` text on every call and hands ownership of the new object
// to the caller. Edits to that object are not stored until `SetDynamicVisibilities` is called.
std::unique_ptr<JSONDynamicVisibilities> TIBF_ClientInfo::GetDynamicVisibilities() {
    return parseDynamicVisibilities(FDynamicVisibility);
}

// Serializes `value` and writes it through the property setter rather than assigning
// `FDynamicVisibility` directly, so the setter's handling applies.
void TIBF_ClientInfo::SetDynamicVisibilities(const JSONDynamicVisibilities* value) {
    SetDynamicVisibility(dynamicVisibilitiesText(value));
}

// Uses an empty group name, unlike the building record's "General". The columns below follow the
// same order as the property declarations in the header.
void TIBF_ClientInfo::describe(orm::EntityBuilder<TIBF_ClientInfo>& b) {
    using C = TIBF_ClientInfo;
    describeClass(b, BuildingFoundationUnit(), "Client Info", "");
    b.id(&C::ID, QStringLiteral("IBF_ClientInfo_ID"));
    b.column(QStringLiteral("PhoneBusiness"), &C::FPhoneBusiness)
        << Meta().detail().list().name("Business Phone").stringSize(100);
    b.column(QStringLiteral("MailingCity"), &C::FMailingCity)
        << Meta().detail().name("Mailing City").stringSize(100);
    b.column(QStringLiteral("PhoneCell"), &C::FPhoneCell)
        << Meta().detail().list().name("Cell Phone").stringSize(100);
    b.column(QStringLiteral("PreferredName"), &C::FPreferredName)
        << Meta().detail().list().name("Preferred Name").stringSize(100);
    b.column(QStringLiteral("MailingSuiteOrUnit"), &C::FMailingSuiteOrUnit)
        << Meta().detail().name("Mailing Suite or Unit").stringSize(100);
    b.column(QStringLiteral("MailingState"), &C::FMailingState)
        << Meta().detail().name("Mailing State").stringSize(100);
    b.column(QStringLiteral("Title"), &C::FTitle) << Meta().detail().name("Title").stringSize(100);
    b.column(QStringLiteral("SuiteOrUnit"), &C::FSuiteOrUnit)
        << Meta().detail().name("Suite or Unit").stringSize(100);
    b.column(QStringLiteral("EmailPrimary"), &C::FEmailPrimary)
        << Meta().detail().list().name("Primary Email").stringSize(100);
    b.column(QStringLiteral("State"), &C::FState) << Meta().detail().name("State").stringSize(100);
    b.column(QStringLiteral("Company"), &C::FCompany)
        << Meta().detail().list().name("Company").stringSize(100);
    // This is the only client column that takes no `stringSize`, because the property is a `bool`.
    b.column(QStringLiteral("MailingSameAsProperty"), &C::FMailingSameAsProperty)
        << Meta().detail().name("Mailing Same As Property");
    b.column(QStringLiteral("City"), &C::FCity) << Meta().detail().name("City").stringSize(100);
    b.column(QStringLiteral("StreetAddress2"), &C::FStreetAddress2)
        << Meta().detail().name("Street Address 2").stringSize(200);
    b.column(QStringLiteral("Zip"), &C::FZip) << Meta().detail().name("Zip").stringSize(100);
    b.column(QStringLiteral("FirstName"), &C::FFirstName)
        << Meta().detail().list().name("First Name").stringSize(100);
    b.column(QStringLiteral("LastName"), &C::FLastName)
        << Meta().detail().list().name("Last Name").stringSize(100);
    b.column(QStringLiteral("PhoneHome"), &C::FPhoneHome)
        << Meta().detail().name("Home Phone").stringSize(100);
    b.column(QStringLiteral("EmailSecondary"), &C::FEmailSecondary)
        << Meta().detail().name("Secondary Email").stringSize(100);
    b.column(QStringLiteral("StreetAddress1"), &C::FStreetAddress1)
        << Meta().detail().name("Street Address 1").stringSize(200);
    b.column(QStringLiteral("MailingStreetAddress1"), &C::FMailingStreetAddress1)
        << Meta().detail().name("Mailing Street Address 1").stringSize(200);
    b.column(QStringLiteral("WebAddress"), &C::FWebAddress)
        << Meta().detail().name("Web Address").stringSize(200);
    b.column(QStringLiteral("MailingStreetAddress2"), &C::FMailingStreetAddress2)
        << Meta().detail().name("Mailing Street Address 2").stringSize(100);
    b.column(QStringLiteral("MailingZip"), &C::FMailingZip)
        << Meta().detail().name("Mailing Zip").stringSize(100);
    b.column(QStringLiteral("PhoneFax"), &C::FPhoneFax) << Meta().detail().list().name("Fax").stringSize(100);
    // Must stay the final call so the shared slot families and tail columns come after the client
    // columns.
    describeInfoRecordTail(b);
}

// ---- TIBF_BuildingInfo

QString TIBF_BuildingInfo::GetClassIdentifier() {
    return classIdentifierOrDefault(FClassIdentifier, "DefaultBuildingInfoMapping");
}

QStringList TIBF_BuildingInfo::GetSExpressions() {
    return slotTexts(FSExpressions);
}

std::unique_ptr<JSONDynamicVisibilities> TIBF_BuildingInfo::GetDynamicVisibilities() {
    return parseDynamicVisibilities(FDynamicVisibility);
}

void TIBF_BuildingInfo::SetDynamicVisibilities(const JSONDynamicVisibilities* value) {
    SetDynamicVisibility(dynamicVisibilitiesText(value));
}

void TIBF_BuildingInfo::describe(orm::EntityBuilder<TIBF_BuildingInfo>& b) {
    using C = TIBF_BuildingInfo;
    // The class group "General" matches the group given to most of its columns below.
    describeClass(b, BuildingFoundationUnit(), "Building Info", "General");
    b.id(&C::ID, QStringLiteral("IBF_BuildingInfo_ID"));
    b.column(QStringLiteral("FacilityLabel"), &C::FFacilityLabel)
        << Meta().detail().list().group("General").name("Facility Label").stringSize(100);
    // Carries only a display name, with no detail, list or group flags. It does not appear in the
    // "General" group.
    b.column(QStringLiteral("ProposedPowerDensity"), &C::FProposedPowerDensity)
        << Meta().name("Proposed Power Density");
    b.column(QStringLiteral("TotalArea"), &C::FTotalArea)
        << Meta().detail().list().group("General").name("Total Area");
    // The value comes from the value list `IBF_VL_BuildingType`. `BuildingStatus` below is set up
    // the same way with its own list.
    b.column(QStringLiteral("BuildingType"), &C::FBuildingType)
        << Meta()
               .detail()
               .list()
               .group("General")
               .name("Building Type")
               .stringSize(100)
               .valueList("IBF_VL_BuildingType", true);
    b.column(QStringLiteral("YearBuilt"), &C::FYearBuilt)
        << Meta().detail().list().group("General").name("Year Built");
    b.column(QStringLiteral("BuildingStatus"), &C::FBuildingStatus)
        << Meta()
               .detail()
               .list()
               .group("General")
               .name("Building Status")
               .stringSize(100)
               .valueList("IBF_VL_BuildingStatus", true);
    // As in the client record, the shared tail is registered last.
    describeInfoRecordTail(b);
}

VORN_DEFINE_ENTITY(TIBF_ClientInfo)
VORN_DEFINE_ENTITY(TIBF_BuildingInfo)

} // namespace vorn
