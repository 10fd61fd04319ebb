#pragma once

// The open project: everything a script run can read or write through the
// host object, held as dictionaries of typed values under dotted keys, with
// the program's lookup tables and value lists, the global script properties,
// the script text and the flags that say how the item script is evaluated.
// Plain in-memory data on the main thread; no link to the local store.

#include "domain/json/expression_shapes.h"
#include "engine/model/variant.h"
#include "engine/scripting/scripter_events.h"
#include "platform/rtl/exception.h"
#include "project/ordered_dictionary.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {

class TDataAccessor;
class TProject;

// A project file that cannot be read or written.
VORN_DECLARE_EXCEPTION(EInOutError, Exception);

enum class TResultDatatype : std::uint8_t { rdtDouble = 0, rdtBoolean = 1, rdtString = 2, rdtError = 3 };

// The enumeration names ("rdtDouble", ...), as the project file writes them.
QString ResultDatatypeName(TResultDatatype type);
// The type of that name (exact case); false when there is none.
bool ResultDatatypeFromName(const QString& name, TResultDatatype& type);

// One property value. `dataType` says which of the four value members
// carries it; the other three travel unchanged.
struct TResult {
    TResultDatatype dataType = TResultDatatype::rdtDouble;
    double valueDouble = 0;
    bool valueBoolean = false;
    QString valueString;
    QString valueError;
};

// Values are shared: one value can sit in several dictionaries at once (the
// current item's and that item's own), so a write is seen through all of
// them, and it lives while any dictionary holds it.
using TResultRef = std::shared_ptr<TResult>;

// A value as the panes show it: a number in general format with the user's
// decimal separator, "True"/"False", the text, or the error text.
QString ResultText(const TResult& value);
// Sets a value from text by its type (a number with the user's decimal
// separator; "True"/"False" in any case or a number, zero false; the text).
// A number or Boolean that does not parse raises EConvertError and leaves
// the value as it was.
void SetResultFromText(TResult& value, const QString& text);
using TResultDictionary = OrderedDictionary<QString, TResultRef>;
using TResultDictionaryRef = std::shared_ptr<TResultDictionary>;
using TResultDictionaryMap = OrderedDictionary<QUuid, TResultDictionaryRef>;
// A lookup table: lower-case key -> text.
using TLookupTable = OrderedDictionary<QString, QString>;
using TLookupTables = OrderedDictionary<QString, TLookupTable>;

struct TProjectProgramValueList {
    QString name;
    QStringList values;
};

// sender, log line
using TProjectLogEvent = ScripterEvent<TProject&, const QString&>;
// sender, key, the value as the script passed it
using TProjectDataChangedEvent = ScripterEvent<TProject&, const QString&, const Variant&>;
// sender: the host object
using TProjectNotifyEvent = ScripterEvent<TDataAccessor&>;
// sender, message text: a message box for the author
using TProjectMessageEvent = ScripterEvent<TProject&, const QString&>;

class TProject {
public:
    TProject();
    ~TProject();
    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;

    // Sets the value's type to `dataType`, then adds the pair to `dict`. A key
    // already present keeps its value; the new one is dropped and the author
    // is told "Duplicates not allowed for property <key> in <identifier>".
    void AddKeyValue(TResultDictionary& dict, const QString& key, const TResultRef& value,
                     TResultDatatype dataType);

    // Makes this project the owner of the host object: the host reads and
    // writes this project's dictionaries and logs through its OnLog.
    void SetAccessorOwner(TDataAccessor& accessor);

    void SetOnLog(TProjectLogEvent handler) { OnLog = handler; }
    void SetOnDataChanged(TProjectDataChangedEvent handler) { OnDataChanged = handler; }
    void SetOnGlobalPropertiesChanged(TProjectNotifyEvent handler) { OnGlobalPropertiesChanged = handler; }

    // The project file (JSON of the project's transfer object). Saving writes
    // the whole project and clears isChanged; loading replaces everything the
    // project held (the two scratch dictionaries excepted).
    void SaveToDiskFile(const QString& filename);
    void LoadFromDiskFile(const QString& filename);

    // The project file's text, and reading such a text into this project
    // (what the two operations above do between file and memory).
    QByteArray ToProjectFileText() const;
    void ReadProjectFileText(const QString& text);

    TProjectLogEvent OnLog;
    TProjectDataChangedEvent OnDataChanged;
    TProjectNotifyEvent OnGlobalPropertiesChanged;
    // Shows a message box; the main window sets it. Unassigned, the message
    // goes to the process's warning output so it is not lost.
    TProjectMessageEvent OnMessageBox;

    TResultDictionary defaultFileData;
    TResultDictionary completeFileData;
    TResultDictionary basicFileData;
    TResultDictionary areaData;
    TResultDictionary areaItemData;
    TResultDictionary existingAreaItemData;
    TResultDictionaryMap areasData;
    TResultDictionaryMap areaItemsData;
    TResultDictionaryMap existingAreaItemsData;
    QString identifierForDuplicatesNotAllowedException;
    TLookupTables programLookupTables;
    TResultDictionary areaItemTempData;
    TResultDictionary existingAreaItemTempData;
    std::vector<TProjectProgramValueList> valueLists;
    QString clientCompanyName;
    QString buildingType;
    QString selectedProgramName;
    QString comment;
    QString fileName;
    bool isChanged = false;

    bool importBasicFileData = false;
    bool importCompleteFileData = false;
    bool isJSONResult = false;
    bool evaluateOnAddToArea = false;
    bool evaluateOnItemInfoButton = false;
    bool evaluateOnItemInfoClose = false;
    bool evaluateOnItemInfoOpen = false;
    bool evaluateOnProposalCalculation = false;
    bool evaluateOnItemInfoPropertyChange = false;
    bool showExistingItem = false;
    bool evaluateOnBeforeItemDeleting = false;
    bool evaluateOnIsCompleteQuery = false;
    bool evaluateOnFTSiteAssessmentData = false;
    bool evaluateOnFTProposalData = false;
    bool evaluateOnFTInstallationData = false;
    bool evaluateOnFTVerificationData = false;
    bool evaluateOnFTSiteAssessmentDataNoTransformations = false;
    bool evaluateOnFTInstallationDataNoTransformations = false;
    bool evaluateOnFTVerificationDataNoTransformations = false;
    bool evaluateOnFTCallbackNoTransformations = false;

    QString currentScript;
    // Never null: a project always has a (possibly empty) global-property set.
    std::unique_ptr<shapes::GlobalProperties> FGlobalScriptProperties;
    QString FAuditScriptHTML;
    bool FAuditScriptOpenInfo = false;

    // The twenty evaluation flags by their names, in the project's order.
    struct FlagField {
        const char* name;
        bool TProject::*field;
    };
    static const std::vector<FlagField>& EvaluationFlags();
};

} // namespace vorn
