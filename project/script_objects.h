#pragma once

// The objects, classes and constants every script run of the environment
// sees beside VORN: the audit-step state `State`, the screen switches
// `DynamicUIConfiguration`, the sample utility accounts `Utilities`, the
// annotation and bulk-result classes, and the named colour, state and rule
// constants. The IDE's main window and vorn-script register them through
// RegisterScriptObjects, so both offer scripts the same interface.

#include "domain/json/audit_step_state.h"
#include "domain/json/dynamic_ui_configuration.h"
#include "domain/json/pdf_annotation.h"
#include "platform/rtti/builders.h"
#include "project/bulk_rows.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {

class TatCustomScripter;
class TDataAccessor;

class TDataAccessorUtility;
class TDataAccessorUtilityList;
class TDataAccessorUtilities;
VORN_RTTI_DECLARE_CLASS(TDataAccessorUtility);
VORN_RTTI_DECLARE_CLASS(TDataAccessorUtilityList);
VORN_RTTI_DECLARE_CLASS(TDataAccessorUtilities);

// One sample utility account.
class TDataAccessorUtility {
public:
    QString Name;
    QString FuelType;
    double Cost = 0;
    double Usage = 0;
    double CostPeak = 0;
    double UsagePeak = 0;
    QString AccountNumber;
    double UnitCost = 0;
    double UnitCostPeak = 0;
};

// An owning list of utilities; the default indexed property reads one.
class TDataAccessorUtilityList {
public:
    TDataAccessorUtilityList();
    ~TDataAccessorUtilityList();
    TDataAccessorUtilityList(const TDataAccessorUtilityList&) = delete;
    TDataAccessorUtilityList& operator=(const TDataAccessorUtilityList&) = delete;
    void Add(std::unique_ptr<TDataAccessorUtility> entry);

    std::int32_t Count() const { return std::int32_t(entries.size()); }
    // An index outside 0 .. Count - 1 raises EListError.
    TDataAccessorUtility* GetItem(std::int32_t index) const;

    std::vector<std::unique_ptr<TDataAccessorUtility>> entries;
};

class TDataAccessorUtilities {
public:
    TDataAccessorUtilityList* itemsList() { return items.get(); }
    // A separate object: scripts tell objects apart by address, and a member
    // at offset 0 would share its owner's.
    const std::unique_ptr<TDataAccessorUtilityList> items = std::make_unique<TDataAccessorUtilityList>();

    // The five sample accounts (electricity, gas, oil, water, propane).
    static std::unique_ptr<TDataAccessorUtilities> CreateSample();
};

class TTarvickStringList;
VORN_RTTI_DECLARE_CLASS(TTarvickStringList);

// The string list scripts create with `TTarvickStringList.CreateList`: lines
// of text to add, insert, find, sort and join. It reads and writes no files.
class TTarvickStringList {
public:
    std::int32_t Add(const QString& text);
    void Insert(std::int32_t index, const QString& text);
    void Delete(std::int32_t index);
    void Clear() { m_lines.clear(); }
    // The first line equal to `text` (without regard to case); -1 when none.
    std::int32_t IndexOf(const QString& text) const;
    // Sorts without regard to case.
    void Sort();
    std::int32_t Count() const { return std::int32_t(m_lines.size()); }
    // An index outside 0 .. Count - 1 raises EListError.
    QString Get(std::int32_t index) const;
    void Put(std::int32_t index, const QString& text);
    // The lines, each ended by a line break; setting splits at CR LF, LF or CR.
    QString Text() const;
    void SetText(const QString& text);
    // The lines separated by commas, those with a blank, comma or quote quoted.
    QString CommaText() const;
    void SetCommaText(const QString& text);

private:
    void check(std::int32_t index, std::int32_t limit) const;
    QStringList m_lines;
};

namespace shapes {
VORN_RTTI_DECLARE_CLASS(JSONAuditStepStateData);
VORN_RTTI_DECLARE_CLASS(JSONDynamicUIConfiguration);
VORN_RTTI_DECLARE_CLASS(TJSONPDFAnnotation);
} // namespace shapes

// The objects a host keeps for scripts for as long as it runs them; never
// reset between runs.
struct ScriptObjects {
    ScriptObjects();
    std::unique_ptr<shapes::JSONDynamicUIConfiguration> dynamicUIConfiguration;
    std::unique_ptr<shapes::JSONAuditStepStateData> State;
    std::unique_ptr<TDataAccessorUtilities> utilities;
};

// Registers, in this order: DynamicUIConfiguration, State, VORN (the
// accessor), the colour and annotation-name constants, the annotation and
// bulk-result classes, the record TRegEx, the installation-state, history-state and rule
// constants, Utilities and the class TTarvickStringList. `objects` and `accessor` must outlive the runs.
void RegisterScriptObjects(TatCustomScripter& scripter, TDataAccessor& accessor, ScriptObjects& objects);

} // namespace vorn
