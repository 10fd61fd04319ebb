// The project file: compact, ASCII-only JSON of the project's transfer
// object. Numbers are written with 17 significant digits and a point, never
// in the user's locale, so a file reads back the same everywhere.

#include "project/project.h"

#include "platform/json/json_error.h"
#include "platform/json/json_helpers.h"
#include "platform/json/json_reader.h"
#include "platform/json/json_writer.h"
#include "platform/rtl/sys_errors.h"
#include "platform/rtl/whole_file.h"

#include <QFile>
#include <QStringDecoder>

namespace vorn {

namespace {

// ---------------------------------------------------------------- writing

void writeList(json::Writer& w, QStringView name, auto&& writeElements) {
    // Each list goes out as {"ownsObjects": true, "listHelper": [...]}. listElements reads only
    // "listHelper", so the boolean is written but never read back. The callback runs between the
    // array's open and close, so it must write whole JSON values.
    w.key(name);
    w.beginObject();
    w.key(u"ownsObjects");
    w.boolean(true);
    w.key(u"listHelper");
    w.beginArray();
    writeElements();
    w.endArray();
    w.endObject();
}

void writeResult(json::Writer& w, const TResult& value) {
    w.beginObject();
    w.key(u"dataType");
    w.string(ResultDatatypeName(value.dataType));
    w.key(u"valueDouble");
    // Seventeen significant digits are enough for any double to read back as the same value; 0.1,
    // for example, goes out as 0.10000000000000001.
    w.number(value.valueDouble, json::NumberStyle::Digits17);
    w.key(u"valueBoolean");
    w.boolean(value.valueBoolean);
    w.key(u"valueString");
    w.string(value.valueString);
    w.key(u"valueError");
    w.string(value.valueError);
    w.endObject();
}

// Each entry becomes {"key": name, "value": result object} inside a list object, in the
// dictionary's iteration order.
void writePairs(json::Writer& w, QStringView name, const TResultDictionary& dict) {
    writeList(w, name, [&] {
        for (const auto& [key, value] : dict) {
            w.beginObject();
            w.key(u"key");
            w.string(key);
            w.key(u"value");
            // The stored pointer is dereferenced without a check. Dictionaries filled by readPairs
            // meet this, because readResult returns a new object even for a missing value.
            writeResult(w, *value);
            w.endObject();
        }
    });
}

// The same shape as writePairs one level up: each element's "value" is itself a pair list, keyed
// by the GUID text of the map entry.
void writeKeyedLists(json::Writer& w, QStringView name, const TResultDictionaryMap& map) {
    writeList(w, name, [&] {
        for (const auto& [id, dict] : map) {
            w.beginObject();
            w.key(u"key");
            // readKeyedLists accepts only keys that start with '{' and parse as a GUID, so this
            // text and that check must stay matched or the file will not read back.
            w.string(json::formatGuid(id));
            writePairs(w, u"value", *dict);
            w.endObject();
        }
    });
}

// Each table element holds the table name as "key" and a nested list object of plain string pairs
// as "value"; the reading loop in ReadProjectFileText walks the same two levels.
void writeTables(json::Writer& w, const TLookupTables& tables) {
    writeList(w, u"programTables", [&] {
        for (const auto& [name, table] : tables) {
            w.beginObject();
            w.key(u"key");
            w.string(name);
            writeList(w, u"value", [&] {
                for (const auto& [key, text] : table) {
                    w.beginObject();
                    w.key(u"key");
                    w.string(key);
                    w.key(u"value");
                    w.string(text);
                    w.endObject();
                }
            });
            w.endObject();
        }
    });
}

void writeValueLists(json::Writer& w, const std::vector<TProjectProgramValueList>& lists) {
    writeList(w, u"valueLists", [&] {
        for (const TProjectProgramValueList& list : lists) {
            w.beginObject();
            w.key(u"name");
            w.string(list.name);
            w.key(u"values");
            // Unlike the other lists, the values of one value list form a bare JSON array of
            // strings, not a list object; the reader takes them with elements() directly.
            w.beginArray();
            for (const QString& value : list.values)
                w.string(value);
            w.endArray();
            w.endObject();
        }
    });
}

// The flags in the file's member order (which differs from the project's).
const char* const kFlagsBeforeScript[] = {
    "importBasicFileData",       "importCompleteFileData",        "isJSONResult",
    "evaluateOnAddToArea",       "evaluateOnItemInfoButton",      "evaluateOnItemInfoClose",
    "evaluateOnItemInfoOpen",    "evaluateOnProposalCalculation", "evaluateOnItemInfoPropertyChange",
    "evaluateOnIsCompleteQuery", "evaluateOnBeforeItemDeleting",  "showExistingItem",
};
// After the lists, the file's members run: the four texts, the flags of the first array,
// currentScript, the flags of this array, then globalProperties. The reader looks each member up
// by name, so this order fixes only the bytes written.
const char* const kFlagsAfterScript[] = {
    "evaluateOnFTSiteAssessmentData",
    "evaluateOnFTProposalData",
    "evaluateOnFTInstallationData",
    "evaluateOnFTVerificationData",
    "evaluateOnFTSiteAssessmentDataNoTransformations",
    "evaluateOnFTInstallationDataNoTransformations",
    "evaluateOnFTVerificationDataNoTransformations",
    "evaluateOnFTCallbackNoTransformations",
};

// A linear search of EvaluationFlags by name; it yields a null pointer-to-member when no flag has
// that name.
bool TProject::*flagByName(QStringView name) {
    for (const TProject::FlagField& flag : TProject::EvaluationFlags())
        if (name == QLatin1String(flag.name)) return flag.field;
    return nullptr;
}

// ---------------------------------------------------------------- reading

QString stringMember(const json::Value& object, QStringView name) {
    const json::Value* v = object.find(name);
    // An absent member and a JSON null both read as an empty string, so files that omit a text and
    // files that write null load the same.
    return v && !v->isNull() ? v->stringValue() : QString();
}

bool boolMember(const json::Value& object, QStringView name) {
    const json::Value* v = object.find(name);
    // An absent or null member gives false, the same value ReadProjectFileText sets before
    // reading.
    return v && !v->isNull() && v->toBool();
}

// The elements of a list object ({"ownsObjects", "listHelper"}); none when
// the member is absent or null.
std::vector<json::Value> listElements(const json::Value& object, QStringView name) {
    const json::Value* list = object.find(name);
    if (!list || list->isNull()) return {};
    // A list object without its listHelper array also counts as empty; its ownsObjects member is
    // not consulted.
    const json::Value* helper = list->find(u"listHelper");
    if (!helper || helper->isNull()) return {};
    return helper->elements();
}

TResultRef readResult(const json::Value* object) {
    auto value = std::make_shared<TResult>();
    // A pair without a value object gets a neutral value, so the key stays
    // readable and nothing later meets a missing value.
    if (!object || object->isNull()) return value;
    // An absent or empty dataType keeps the default from TResult's construction. Only a name that
    // ResultDatatypeFromName rejects raises, and that aborts the whole file read.
    const QString typeName = stringMember(*object, u"dataType");
    if (!typeName.isEmpty() && !ResultDatatypeFromName(typeName, value->dataType))
        throw EConvertError(
            QStringLiteral("Invalid enumeration name '%1' for TResultDatatype").arg(typeName));
    // valueDouble is assigned only when present and not null, so a missing number keeps TResult's
    // default.
    if (const json::Value* d = object->find(u"valueDouble"); d && !d->isNull())
        value->valueDouble = d->toDouble();
    value->valueBoolean = boolMember(*object, u"valueBoolean");
    value->valueString = stringMember(*object, u"valueString");
    value->valueError = stringMember(*object, u"valueError");
    return value;
}

// Pairs are added with dict.add in file order; a pair without "key" gets an empty key.
void readPairs(const json::Value& object, QStringView name, TResultDictionary& dict) {
    for (const json::Value& pair : listElements(object, name))
        dict.add(stringMember(pair, u"key"), readResult(pair.find(u"value")));
}

void readKeyedLists(const json::Value& object, QStringView name, TResultDictionaryMap& map) {
    for (const json::Value& keyed : listElements(object, name)) {
        const QString key = stringMember(keyed, u"key");
        // The brace test comes first, so a GUID text without its opening brace raises here
        // whatever parseGuid would make of it.
        const std::optional<QUuid> id = key.startsWith(u'{') ? json::parseGuid(key) : std::nullopt;
        if (!id) throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(key));
        auto dict = std::make_shared<TResultDictionary>();
        // The dictionary enters the map before its pairs are read, so if a pair raises, the map
        // keeps this partly filled entry.
        map.add(*id, dict);
        readPairs(keyed, u"value", *dict);
    }
}

// The text of a project file. A byte-order mark selects its encoding;
// without one the bytes are UTF-8, as this writer (ASCII only) and today's
// tools produce them. Bytes that are no UTF-8 come from a tool that wrote a
// single-byte code page: they are read as Windows-1252 (Latin-1 where the
// platform lacks it), so no character turns into a replacement mark.
QString decodeProjectFile(const QByteArray& bytes) {
    // These are the UTF-8, UTF-16 little-endian and UTF-16 big-endian byte-order marks; with any
    // of them, decoding is left to json::decodeText.
    const bool marked =
        bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (marked) return json::decodeText(bytes);
    // The whole buffer is decoded in one call, so hasError reports whether any byte of the file
    // failed as UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    QStringDecoder windows1252("windows-1252");
    return windows1252.isValid() ? QString(windows1252.decode(bytes)) : QString::fromLatin1(bytes);
}

} // namespace

QByteArray TProject::ToProjectFileText() const {
    // escapeSolidus writes "/" as "\/", and asciiOnly keeps the output below code 128, so the text
    // is the same on any platform.
    json::WriteOptions options;
    options.escapeSolidus = true;
    options.asciiOnly = true;
    json::Writer w(options);
    w.beginObject();
    // The nine result lists go out under their member names; readPairs and readKeyedLists look
    // them up by the same names, so a rename must be made on both sides.
    writePairs(w, u"defaultFileData", defaultFileData);
    writePairs(w, u"basicFileData", basicFileData);
    writePairs(w, u"completeFileData", completeFileData);
    writePairs(w, u"areaData", areaData);
    writePairs(w, u"areaItemData", areaItemData);
    writePairs(w, u"existingAreaItemData", existingAreaItemData);
    writeKeyedLists(w, u"areasData", areasData);
    writeKeyedLists(w, u"areaItemsData", areaItemsData);
    writeKeyedLists(w, u"existingAreaItemsData", existingAreaItemsData);
    writeTables(w, programLookupTables);
    writeValueLists(w, valueLists);
    // The four text members run through one loop; their names must match the stringMember lookups
    // in ReadProjectFileText.
    const std::pair<const char*, const QString*> texts[] = {{"clientCompanyName", &clientCompanyName},
                                                            {"buildingType", &buildingType},
                                                            {"selectedProgramName", &selectedProgramName},
                                                            {"comment", &comment}};
    for (const auto& [name, text] : texts) {
        w.key(QString::fromLatin1(name));
        w.string(*text);
    }
    for (const char* name : kFlagsBeforeScript) {
        w.key(QString::fromLatin1(name));
        // Each name is looked up in EvaluationFlags, and the matching member of this project is
        // written as a boolean.
        w.boolean(this->*flagByName(QString::fromLatin1(name)));
    }
    w.key(u"currentScript");
    w.string(currentScript);
    for (const char* name : kFlagsAfterScript) {
        w.key(QString::fromLatin1(name));
        w.boolean(this->*flagByName(QString::fromLatin1(name)));
    }
    w.key(u"globalProperties");
    // Without a global properties object the member is still written, as an empty string, so the
    // key is always present.
    w.string(FGlobalScriptProperties ? FGlobalScriptProperties->ToJSONString() : QString());
    w.endObject();
    return w.utf8();
}

void TProject::SaveToDiskFile(const QString& filename) {
    // The whole text is made before the file is touched, and the file is
    // replaced only once every byte is written: a failure keeps the old file.
    const QByteArray text = ToProjectFileText();
    QString error;
    if (!ReplaceWholeFile(filename, text, &error))
        throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2").arg(filename, error));
    // This line is reached only when ReplaceWholeFile succeeds, so a failed save leaves the
    // project marked as changed.
    isChanged = false;
}

void TProject::ReadProjectFileText(const QString& text) {
    // Every container is cleared before parsing, so a parse error or a bad value leaves an empty
    // project rather than a mix of old and new content.
    defaultFileData.clear();
    basicFileData.clear();
    completeFileData.clear();
    areaData.clear();
    areaItemData.clear();
    existingAreaItemData.clear();
    areasData.clear();
    areaItemsData.clear();
    existingAreaItemsData.clear();
    programLookupTables.clear();
    valueLists.clear();
    // A fresh global properties object replaces the old one; it stays in place when the file's
    // text yields no set.
    FGlobalScriptProperties = std::make_unique<shapes::GlobalProperties>();
    // Reading replaces the whole content: an empty file leaves no text, flag
    // or script of the project read before.
    clientCompanyName.clear();
    buildingType.clear();
    selectedProgramName.clear();
    comment.clear();
    for (const FlagField& flag : EvaluationFlags())
        this->*flag.field = false;
    currentScript.clear();
    isChanged = false;
    // An empty text stops here with an empty, unchanged project, and no parse is attempted.
    if (text.isEmpty()) return;

    const json::Value root = json::parse(text);
    // Valid JSON that is an array, a string or a number is refused here as well.
    if (!root.isObject())
        throw json::EJsonParseError(QStringLiteral("The project file holds no JSON object"));

    clientCompanyName = stringMember(root, u"clientCompanyName");
    buildingType = stringMember(root, u"buildingType");
    selectedProgramName = stringMember(root, u"selectedProgramName");
    comment = stringMember(root, u"comment");
    // Each evaluation flag is looked up under its own name; a flag missing from the file stays
    // false.
    for (const FlagField& flag : EvaluationFlags())
        this->*flag.field = boolMember(root, QString::fromLatin1(flag.name));
    currentScript = stringMember(root, u"currentScript");
    // "null" reads as no set; the project keeps an empty one instead.
    if (auto properties = shapes::GlobalProperties::CreateFromString(stringMember(root, u"globalProperties")))
        FGlobalScriptProperties = std::move(properties);

    // Texts, flags and script are read before the lists. If a list entry raises, they are already
    // set, while this list and the later ones stay empty or partly filled.
    readPairs(root, u"defaultFileData", defaultFileData);
    readPairs(root, u"basicFileData", basicFileData);
    readPairs(root, u"completeFileData", completeFileData);
    readPairs(root, u"areaData", areaData);
    readPairs(root, u"areaItemData", areaItemData);
    readPairs(root, u"existingAreaItemData", existingAreaItemData);
    readKeyedLists(root, u"areasData", areasData);
    readKeyedLists(root, u"areaItemsData", areaItemsData);
    readKeyedLists(root, u"existingAreaItemsData", existingAreaItemsData);
    // This mirrors writeTables: each element names a table under "key" and holds its string pairs
    // as a nested list under "value". Missing keys or texts read as empty strings.
    for (const json::Value& table : listElements(root, u"programTables")) {
        TLookupTable entries;
        for (const json::Value& pair : listElements(table, u"value"))
            entries.add(stringMember(pair, u"key"), stringMember(pair, u"value"));
        programLookupTables.add(stringMember(table, u"key"), std::move(entries));
    }
    if (const json::Value* lists = root.find(u"valueLists"); lists && !lists->isNull()) {
        for (const json::Value& list : listElements(root, u"valueLists")) {
            TProjectProgramValueList copy;
            copy.name = stringMember(list, u"name");
            // The values are a bare array, as writeValueLists writes them; a missing or null
            // "values" gives a list with a name and no values.
            if (const json::Value* values = list.find(u"values"); values && !values->isNull())
                for (const json::Value& value : values->elements())
                    copy.values << value.stringValue();
            valueLists.push_back(std::move(copy));
        }
    }
    // Reading never counts as a change, even though every member was just reassigned.
    isChanged = false;
}

void TProject::LoadFromDiskFile(const QString& filename) {
    // The file name is stored before the file is opened, so even a failed load leaves the project
    // pointing at this file.
    fileName = filename;
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly)) {
        // Reading replaces the content even when the file is missing.
        ReadProjectFileText(QString());
        throw EInOutError(QStringLiteral("Cannot open file \"%1\": %2").arg(filename, file.errorString()));
    }
    // decodeProjectFile picks the encoding; errors from parsing reach the caller after the file
    // name has been set.
    ReadProjectFileText(decodeProjectFile(file.readAll()));
}

} // namespace vorn
