/*
 * Makes host objects and types visible to the scripting engine, and implements the string list and
 * utility list that scripts use. ScriptObjects owns a UI configuration, an audit-step state and a
 * sample set of utilities. RegisterScriptObjects hands pointers to these to the scripter, together
 * with RTTI class descriptions, the data accessor and many named constants. The RTTI blocks map
 * C++ members to the names scripts write. The utility list publishes itself and each entry it
 * takes, and withdraws them all on destruction, so their host registration lasts exactly as long
 * as the list. The string list offers index-checked editing plus a line-text form and a comma-text
 * form.
 */
#include "project/script_objects.h"

#include "engine/model/named_items.h"
#include "engine/runtime/host_member_access.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/scripter.h"
#include "project/data_accessor.h"
#include "project/host_regex.h"

#include "platform/rtl/sys_errors.h"

#include <algorithm>
#include <cstdint>

namespace vorn {

// The list is published at construction, so the host knows it before any entry is added.
TDataAccessorUtilityList::TDataAccessorUtilityList() {
    PublishHostObject(this);
}

TDataAccessorUtilityList::~TDataAccessorUtilityList() {
    // Entries are withdrawn before the list itself, the reverse of the order in which they were
    // published.
    for (const auto& entry : entries)
        WithdrawHostObject(entry.get());
    WithdrawHostObject(this);
}

void TDataAccessorUtilityList::Add(std::unique_ptr<TDataAccessorUtility> entry) {
    // Publishing happens before the move into entries, while the local pointer still holds the
    // object; after push_back that pointer is empty.
    PublishHostObject(entry.get());
    entries.push_back(std::move(entry));
}

TDataAccessorUtility* TDataAccessorUtilityList::GetItem(std::int32_t index) const {
    // Valid indices run from 0 to Count() - 1. With five entries, index 5 or -1 raises EListError
    // with the index in the message.
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return entries[std::size_t(index)].get();
}

std::unique_ptr<TDataAccessorUtilities> TDataAccessorUtilities::CreateSample() {
    auto utilities = std::make_unique<TDataAccessorUtilities>();
    // Five sample accounts that share the same figures set below; only the name and fuel type
    // differ.
    const std::pair<const char*, const char*> accounts[] = {
        {"Velmora", "Electricity"}, {"Gasco", "Gas"},         {"Oilco", "Oil"},
        {"Waterco", "Water"},       {"Propaneco", "Propane"},
    };
    for (const auto& [name, fuel] : accounts) {
        auto u = std::make_unique<TDataAccessorUtility>();
        u->Name = QString::fromLatin1(name);
        u->FuelType = QString::fromLatin1(fuel);
        u->Cost = 100;
        u->Usage = 100;
        u->CostPeak = 200;
        u->UsagePeak = 200;
        u->AccountNumber = QStringLiteral("12345");
        u->UnitCost = 1;
        u->UnitCostPeak = 1;
        // Each sample goes through items->Add, so it is published to the host like any other
        // entry.
        utilities->items->Add(std::move(u));
    }
    return utilities;
}

// State and the UI configuration come from their FromJSONString factories given an empty text;
// utilities start as the sample set from CreateSample.
ScriptObjects::ScriptObjects()
    : dynamicUIConfiguration(shapes::JSONDynamicUIConfiguration::FromJSONString(QString())),
      State(shapes::JSONAuditStepStateData::FromJSONString(QString())),
      utilities(TDataAccessorUtilities::CreateSample()) {}

using Utility = TDataAccessorUtility;

// Each quoted name is what scripts write, and the member pointer beside it binds that name to the
// C++ field. Changing the quoted text changes what scripts must write.
VORN_RTTI_CLASS(TDataAccessorUtility, rtti::ClassBuilder<Utility>("TDataAccessorUtility")
                                          .field<&Utility::Name>("Name")
                                          .field<&Utility::FuelType>("FuelType")
                                          .field<&Utility::Cost>("Cost")
                                          .field<&Utility::Usage>("Usage")
                                          .field<&Utility::CostPeak>("CostPeak")
                                          .field<&Utility::UsagePeak>("UsagePeak")
                                          .field<&Utility::AccountNumber>("AccountNumber")
                                          .field<&Utility::UnitCost>("UnitCost")
                                          .field<&Utility::UnitCostPeak>("UnitCostPeak"))

VORN_RTTI_CLASS(TDataAccessorUtilityList,
                rtti::ClassBuilder<TDataAccessorUtilityList>("TDataAccessorUtilityList")
                    .property<&TDataAccessorUtilityList::Count>("Count")
                    .indexedProperty<&TDataAccessorUtilityList::GetItem>("Items", {"Index"}, true))

VORN_RTTI_CLASS(TDataAccessorUtilities, rtti::ClassBuilder<TDataAccessorUtilities>("TDataAccessorUtilities")
                                            .property<&TDataAccessorUtilities::itemsList>("items"))

VORN_RTTI_CLASS(TTarvickStringList,
                rtti::ClassBuilder<TTarvickStringList>("TTarvickStringList")
                    .constructor<>("CreateList")
                    .method<&TTarvickStringList::Add>("Add", {"S"})
                    .method<&TTarvickStringList::Insert>("Insert", {"Index", "S"})
                    .method<&TTarvickStringList::Delete>("Delete", {"Index"})
                    .method<&TTarvickStringList::Clear>("Clear")
                    .method<&TTarvickStringList::IndexOf>("IndexOf", {"S"})
                    .method<&TTarvickStringList::Sort>("Sort")
                    .property<&TTarvickStringList::Count>("Count")
                    .property<&TTarvickStringList::Text, &TTarvickStringList::SetText>("Text")
                    .property<&TTarvickStringList::CommaText, &TTarvickStringList::SetCommaText>("CommaText")
                    .indexedProperty<&TTarvickStringList::Get, &TTarvickStringList::Put>("Strings", {"Index"},
                                                                                         true))

void TTarvickStringList::check(std::int32_t index, std::int32_t limit) const {
    // The limit is Count() for reading, writing and deleting, and Count() + 1 for Insert, so that
    // the end position is allowed.
    if (index < 0 || index >= limit)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// Returns the new line's index, for example 3 when the list held three lines before.
std::int32_t TTarvickStringList::Add(const QString& text) {
    m_lines.append(text);
    return Count() - 1;
}

void TTarvickStringList::Insert(std::int32_t index, const QString& text) {
    // Index Count() is accepted and appends; on an empty list only Insert(0, s) succeeds.
    check(index, Count() + 1);
    m_lines.insert(index, text);
}

void TTarvickStringList::Delete(std::int32_t index) {
    check(index, Count());
    m_lines.removeAt(index);
}

// The comparison ignores case and the first match wins: with lines "Apple" and "apple",
// IndexOf("APPLE") is 0. The result is -1 when nothing matches.
std::int32_t TTarvickStringList::IndexOf(const QString& text) const {
    for (std::int32_t i = 0; i < Count(); ++i)
        if (m_lines[i].compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TTarvickStringList::Sort() {
    // Stable, case-insensitive order: lines that differ only in case keep their relative order.
    std::stable_sort(m_lines.begin(), m_lines.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

QString TTarvickStringList::Get(std::int32_t index) const {
    check(index, Count());
    return m_lines[index];
}

void TTarvickStringList::Put(std::int32_t index, const QString& text) {
    check(index, Count());
    m_lines[index] = text;
}

// Every line, the last one included, ends with CR LF, so SetText on this result gives the same
// lines back.
QString TTarvickStringList::Text() const {
    QString text;
    for (const QString& line : m_lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TTarvickStringList::SetText(const QString& text) {
    QString plain = text;
    // CR LF and lone CR both turn into LF before the split.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    m_lines = plain.split(u'\n');
    // Only one trailing empty element is dropped. "a\r\nb\r\n" gives "a" and "b", an empty text
    // gives an empty list, and "a\n\n" keeps "a" and "".
    if (!m_lines.isEmpty() && m_lines.back().isEmpty()) m_lines.removeLast();
}

QString TTarvickStringList::CommaText() const {
    QStringList parts;
    for (const QString& line : m_lines) {
        // An item is quoted when it is empty or contains a space, a comma or a double quote; other
        // characters, tabs for example, pass bare.
        const bool quote =
            line.isEmpty() || line.contains(u' ') || line.contains(u',') || line.contains(u'"');
        // Inner quotes are doubled inside the wrapping quotes: the line a"b is written as "a""b".
        parts << (quote ? u'"' + QString(line).replace(u'"', QStringLiteral("\"\"")) + u'"' : line);
    }
    return parts.join(u',');
}

void TTarvickStringList::SetCommaText(const QString& text) {
    // A single index walks the text once; each pass reads one item up to the next comma, then
    // steps over that comma.
    m_lines.clear();
    qsizetype i = 0;
    while (i < text.size()) {
        QString item;
        // A quoted item ends at a single quote, and a doubled quote inside stands for one quote
        // character: "a""b" gives a"b.
        if (text[i] == u'"') {
            for (++i; i < text.size(); ++i) {
                if (text[i] == u'"') {
                    if (i + 1 < text.size() && text[i + 1] == u'"') {
                        item += u'"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    item += text[i];
                }
            }
            // Anything between the closing quote and the next comma is skipped, so "ab"x,c gives
            // ab and c.
            while (i < text.size() && text[i] != u',')
                ++i;
        } else {
            // Unquoted items keep their spaces as read: " a ,b" gives " a " and "b".
            while (i < text.size() && text[i] != u',')
                item += text[i++];
        }
        m_lines << item;
        // Stepping past the comma after the last item ends the loop, so a trailing comma adds no
        // empty item. "a," gives only a, while "a,,b" gives a, an empty item and b; an empty text
        // gives an empty list.
        ++i; // the comma
    }
}

namespace shapes {

// These quoted names are the members scripts reach through the object registered as State.
VORN_RTTI_CLASS(JSONAuditStepStateData,
                rtti::ClassBuilder<JSONAuditStepStateData>("JSONAuditStepStateData")
                    .field<&JSONAuditStepStateData::isCompleted>("isCompleted")
                    .field<&JSONAuditStepStateData::isEnabled>("isEnabled")
                    .field<&JSONAuditStepStateData::isVisible>("isVisible")
                    .field<&JSONAuditStepStateData::isLeftButtonVisible>("isLeftButtonVisible")
                    .field<&JSONAuditStepStateData::isRightButtonVisible>("isRightButtonVisible")
                    .field<&JSONAuditStepStateData::isInfoButtonVisible>("isInfoButtonVisible")
                    .field<&JSONAuditStepStateData::leftButtonText>("leftButtonText")
                    .field<&JSONAuditStepStateData::rightButtonText>("rightButtonText")
                    .field<&JSONAuditStepStateData::infoButtonText>("infoButtonText")
                    .field<&JSONAuditStepStateData::leftButtonGlyph>("leftButtonGlyph")
                    .field<&JSONAuditStepStateData::rightButtonGlyph>("rightButtonGlyph")
                    .field<&JSONAuditStepStateData::infoButtonGlyph>("infoButtonGlyph"))

VORN_RTTI_CLASS(
    JSONDynamicUIConfiguration,
    rtti::ClassBuilder<JSONDynamicUIConfiguration>("JSONDynamicUIConfiguration")
        .field<&JSONDynamicUIConfiguration::isFileUploadButtonEnabled>("isFileUploadButtonEnabled")
        .field<&JSONDynamicUIConfiguration::isNotesAndMeasuresDisabled>("isNotesAndMeasuresDisabled")
        .field<&JSONDynamicUIConfiguration::isDrawingsDisabled>("isDrawingsDisabled")
        .field<&JSONDynamicUIConfiguration::isBuildingInfoDisabled>("isBuildingInfoDisabled")
        .field<&JSONDynamicUIConfiguration::isClientInfoDisabled>("isClientInfoDisabled")
        .field<&JSONDynamicUIConfiguration::isAssessmentDateDisabled>("isAssessmentDateDisabled")
        .field<&JSONDynamicUIConfiguration::isProposalsDisabled>("isProposalsDisabled")
        .field<&JSONDynamicUIConfiguration::isReadNotesDisabled>("isReadNotesDisabled")
        .field<&JSONDynamicUIConfiguration::isDirectionsDisabled>("isDirectionsDisabled")
        .field<&JSONDynamicUIConfiguration::isAllocationListDisabled>("isAllocationListDisabled")
        .field<&JSONDynamicUIConfiguration::isProgramListDisabled>("isProgramListDisabled")
        .field<&JSONDynamicUIConfiguration::isClientAddressDisabled>("isClientAddressDisabled")
        .field<&JSONDynamicUIConfiguration::isAddToDoButtonEnabled>("isAddToDoButtonEnabled")
        .field<&JSONDynamicUIConfiguration::isProjectInfoButtonEnabled>("isProjectInfoButtonEnabled")
        .field<&JSONDynamicUIConfiguration::isFileUploadButtonDisabled>("isFileUploadButtonDisabled")
        .field<&JSONDynamicUIConfiguration::isEnabledPhotoButton>("isEnabledPhotoButton")
        .field<&JSONDynamicUIConfiguration::isAdvancedRegionCollapsed>("isAdvancedRegionCollapsed")
        .field<&JSONDynamicUIConfiguration::isShowExistingOnly>("isShowExistingOnly")
        .field<&JSONDynamicUIConfiguration::isHideAlreadyUsedItems>("isHideAlreadyUsedItems")
        .field<&JSONDynamicUIConfiguration::isAddAreaNameToAreaItemNameDisabled>(
            "isAddAreaNameToAreaItemNameDisabled")
        .field<&JSONDynamicUIConfiguration::isAddItemRecommendButtonDisabled>(
            "isAddItemRecommendButtonDisabled")
        .field<&JSONDynamicUIConfiguration::isMenuItemRecommendedInfoHidden>(
            "isMenuItemRecommendedInfoHidden")
        .field<&JSONDynamicUIConfiguration::isMenuItemRecommendedChangeOperatingScheduleHidden>(
            "isMenuItemRecommendedChangeOperatingScheduleHidden")
        .field<&JSONDynamicUIConfiguration::isMenuItemRecommendedRemoveHidden>(
            "isMenuItemRecommendedRemoveHidden")
        .field<&JSONDynamicUIConfiguration::isItemInfoRecommendButtonDisabled>(
            "isItemInfoRecommendButtonDisabled")
        .field<&JSONDynamicUIConfiguration::recommendationMeasureButtonText>(
            "recommendationMeasureButtonText")
        .field<&JSONDynamicUIConfiguration::isItemInfoAdditionalRecommendationButtonDisabled>(
            "isItemInfoAdditionalRecommendationButtonDisabled")
        .field<&JSONDynamicUIConfiguration::additionalMeasureButtonText>("additionalMeasureButtonText")
        .field<&JSONDynamicUIConfiguration::isAddItemCountButtonBypassed>("isAddItemCountButtonBypassed")
        .field<&JSONDynamicUIConfiguration::isProposalEditUtilitiesHidden>("isProposalEditUtilitiesHidden")
        .field<&JSONDynamicUIConfiguration::isProposalCostSavingTabHidden>("isProposalCostSavingTabHidden")
        .field<&JSONDynamicUIConfiguration::isProposalOtherTabHidden>("isProposalOtherTabHidden")
        .field<&JSONDynamicUIConfiguration::isProposalItemCostTabHidden>("isProposalItemCostTabHidden")
        .field<&JSONDynamicUIConfiguration::proposalCostSavingTabText>("proposalCostSavingTabText")
        .field<&JSONDynamicUIConfiguration::proposalOtherTabText>("proposalOtherTabText")
        .field<&JSONDynamicUIConfiguration::proposalItemCostTabText>("proposalItemCostTabText")
        .field<&JSONDynamicUIConfiguration::isAddDeleteProposalHeaderHidden>(
            "isAddDeleteProposalHeaderHidden")
        .field<&JSONDynamicUIConfiguration::isAddItemBackButtonHidden>("isAddItemBackButtonHidden")
        .field<&JSONDynamicUIConfiguration::isExistingItemCountButtonHidden>(
            "isExistingItemCountButtonHidden")
        .field<&JSONDynamicUIConfiguration::isAddItemAreaBurgerButtonHidden>(
            "isAddItemAreaBurgerButtonHidden")
        .field<&JSONDynamicUIConfiguration::isAddItemAreaComboDisabled>("isAddItemAreaComboDisabled")
        .field<&JSONDynamicUIConfiguration::isHideAddItemSearch>("isHideAddItemSearch")
        .field<&JSONDynamicUIConfiguration::isBtnAddUtilityVisible>("isBtnAddUtilityVisible")
        .field<&JSONDynamicUIConfiguration::isEnabledPhotoButtonAreaItem>("isEnabledPhotoButtonAreaItem"))

VORN_RTTI_CLASS(TJSONPDFAnnotation,
                rtti::ClassBuilder<TJSONPDFAnnotation>("TJSONPDFAnnotation")
                    .field<&TJSONPDFAnnotation::annotationType>("annotationType")
                    .field<&TJSONPDFAnnotation::name>("name")
                    .field<&TJSONPDFAnnotation::linkedImageIndex>("linkedImageIndex")
                    .field<&TJSONPDFAnnotation::isCheckmarked>("isCheckmarked")
                    .field<&TJSONPDFAnnotation::text>("text")
                    .field<&TJSONPDFAnnotation::textFont>("textFont")
                    .field<&TJSONPDFAnnotation::textFontSize>("textFontSize")
                    .field<&TJSONPDFAnnotation::textMaxCharactersPerLine>("textMaxCharactersPerLine")
                    .field<&TJSONPDFAnnotation::textMaxLines>("textMaxLines")
                    .field<&TJSONPDFAnnotation::annotationIndex>("annotationIndex")
                    .field<&TJSONPDFAnnotation::pageIndex>("pageIndex"))

} // namespace shapes

namespace {

// Each pair becomes one named constant that keeps the variant's type and value.
void addConstants(TatCustomScripter& scripter,
                  std::initializer_list<std::pair<const char*, Variant>> constants) {
    for (const auto& [name, value] : constants)
        scripter.AddConstant(QString::fromLatin1(name), value);
}

// Named constants with values 0, 1, 2, ... of unsigned 8-bit type.
void addCounted(TatCustomScripter& scripter, std::initializer_list<const char*> names) {
    // The counter is an unsigned 8-bit value, so a group of 14 names gets 0 to 13; "hisRecovered",
    // for example, gets 13.
    std::uint8_t value = 0;
    for (const char* name : names)
        scripter.AddConstant(QString::fromLatin1(name), Variant(value++));
}

} // namespace

void RegisterScriptObjects(TatCustomScripter& scripter, TDataAccessor& accessor, ScriptObjects& objects) {
    // Each class is defined from its RTTI before the object is added under its script name.
    const auto registerObject = [&scripter](const char* name, void* object, const rtti::ClassInfo* cls) {
        scripter.DefineClassByRTTI(cls);
        scripter.AddObject(QString::fromLatin1(name), object, cls);
    };
    // These objects stay owned by ScriptObjects; the scripter is given plain pointers to them.
    registerObject("DynamicUIConfiguration", objects.dynamicUIConfiguration.get(),
                   rtti::classOf<shapes::JSONDynamicUIConfiguration>());
    registerObject("State", objects.State.get(), rtti::classOf<shapes::JSONAuditStepStateData>());
    // The data accessor's own classes and objects are registered through RegisterDataAccessor
    // before the constants that follow.
    RegisterDataAccessor(scripter, accessor);

    // Ten unsigned 32-bit constants, followed by four string constants whose text is an annotation
    // type name.
    addConstants(scripter, {
                               {"TarvickBrandGreen", Variant(std::uint32_t(0xFF009900))},
                               {"TarvickLightGreen", Variant(std::uint32_t(0xFFD6EFD5))},
                               {"TarvickPrimaryBlue", Variant(std::uint32_t(0xFF007FCF))},
                               {"TarvickLightBlue", Variant(std::uint32_t(0xFFBAE2FB))},
                               {"TarvickDarkGray", Variant(std::uint32_t(0xFF222222))},
                               {"TarvickMediumGray", Variant(std::uint32_t(0xFF777777))},
                               {"TarvickLightGray", Variant(std::uint32_t(0xFFCCCCCC))},
                               {"TarvickVeryLightGray", Variant(std::uint32_t(0xFFEEEEEE))},
                               {"TarvickDangerRed", Variant(std::uint32_t(0xFFCC0000))},
                               {"TarvickActiveYellow", Variant(std::uint32_t(0xFFFFF7CC))},
                               {"CPDFAnnotationSignature", Variant(QStringLiteral("signature"))},
                               {"CPDFAnnotationCheckmark", Variant(QStringLiteral("checkmark"))},
                               {"CPDFAnnotationText", Variant(QStringLiteral("text"))},
                               {"CPDFAnnotationDate", Variant(QStringLiteral("date"))},
                           });
    scripter.DefineClassByRTTI(rtti::classOf<shapes::TJSONPDFAnnotation>());
    // The two bulk-result classes are defined with public and published members; the utility
    // classes below use the same arguments.
    scripter.DefineClassByRTTI(rtti::classOf<TDataAccessorBulkResult>(), QString(), rtti::PublicAndPublished,
                               true);
    scripter.DefineClassByRTTI(rtti::classOf<TDataAccessorBulkResultRowList>(), QString(),
                               rtti::PublicAndPublished, true);
    // The regex type is registered as a record, not as a class.
    scripter.DefineRecordByRTTI(rtti::typeOf<TRegEx>());
    // Three constants numbered from 0; each addCounted group starts again at 0.
    addCounted(scripter,
               {"CRecommnededInstallationStateNotInstalled", "CRecommnededInstallationStateInstalled",
                "CRecommnededInstallationStateInstalledFailed"});
    addCounted(scripter, {"hisUnchanged", "hisAssessed", "hisNotInstalled", "hisInstalled",
                          "hisInstallFailed", "hisNotInspected", "hisInspected", "hisInspectFailed",
                          "hisNotInstalledCallback", "hisInstalledCallback", "hisInstallCallbackFailed",
                          "hisCreated", "hisDeleted", "hisRecovered"});
    // These values are not sequential, and three of the names share -1 as a signed 8-bit value.
    addConstants(scripter, {
                               {"valTrue", Variant(std::uint8_t(2))},
                               {"valDefault", Variant(std::uint8_t(0))},
                               {"valFalse", Variant(std::uint8_t(1))},
                               {"valIgnore", Variant(std::int8_t(-1))},
                               {"valDontChange", Variant(std::int8_t(-1))},
                               {"valIsEmpty", Variant(std::int8_t(-1))},
                           });
    // This group starts again at 0: valEquals through valAlways get 0 to 10.
    addCounted(scripter,
               {"valEquals", "valLess", "valGreater", "valNotEqual", "valLessOrEqual", "valGreaterOrEqual",
                "valInRange", "valNotInRange", "valIsNullOrEmpty", "valIsNotNullOrEmpty", "valAlways"});
    scripter.DefineClassByRTTI(rtti::classOf<TDataAccessorUtilities>(), QString(), rtti::PublicAndPublished,
                               true);
    scripter.DefineClassByRTTI(rtti::classOf<TDataAccessorUtilityList>(), QString(), rtti::PublicAndPublished,
                               true);
    // The utilities object is added after both of its classes are defined, so the name Utilities
    // refers to a described type.
    scripter.AddObject(QStringLiteral("Utilities"), objects.utilities.get(),
                       rtti::classOf<TDataAccessorUtilities>());
    // Scripts free the lists they create; the host's own objects refuse.
    TatClass* stringList = scripter.DefineClassByRTTI(rtti::classOf<TTarvickStringList>());
    // The proc frees whatever object the current call runs on, through FreeScriptObject.
    const TMachineProc free{
        [](void*, TatVirtualMachine& machine) { FreeScriptObject(machine, machine.CurrentObject()); },
        nullptr};
    // Free is defined with no arguments and on the string list class only, so no other class
    // registered here gains a Free from this line.
    stringList->DefineMethod(QStringLiteral("Free"), 0, tkNone, nullptr, free);
}

} // namespace vorn
