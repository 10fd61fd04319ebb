/*
 * Turns audit entities into the project's dictionaries of shared TResult values. ImportFromFile
 * clears the project, fills defaultFileData and basicFileData, then one dictionary per area keyed
 * by CompareID and two per item keyed by item ID: a plain one and an "Existing."-prefixed one. It
 * then imports the program's lookup tables and value lists. Every key goes through
 * TProject::AddKeyValue, which rejects duplicates. Before each batch,
 * identifierForDuplicatesNotAllowedException is set so that a rejection names the object's class.
 */
#include "project/project_data.h"

#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/entities/info_records.h"
#include "domain/entities/program.h"
#include "domain/json/program_shapes.h"
#include "domain/metadata.h"
#include "domain/reflection.h"
#include "project/project_data_mappings.h"

#include <QLocale>
#include <QSet>

namespace vorn {

namespace {

// The script value a property type gives; None adds no key.
enum class ValueKind { None, Double, Boolean, String };

// Only these type names give a value, and the comparison is case-sensitive. Integer and Currency
// are also stored as doubles.
ValueKind kindOf(const orm::PropertyDescriptor& property) {
    QString type = property.typeName;
    // Strips the wrapper. For "Nullable<Double>" (17 characters), mid(9, 17 - 10) gives "Double".
    if (type.startsWith(u"Nullable<") && type.endsWith(u'>')) type = type.mid(9, type.size() - 10);
    if (type == u"string") return ValueKind::String;
    if (type == u"Integer" || type == u"Double" || type == u"Currency") return ValueKind::Double;
    if (type == u"Boolean") return ValueKind::Boolean;
    return ValueKind::None;
}

// Area members that are bookkeeping, not audit data.
const QSet<QString>& excludedAreaProperties() {
    static const QSet<QString> names = {
        QStringLiteral("AreaHashID"),          QStringLiteral("Tags"),
        QStringLiteral("LastModifiedDate"),    QStringLiteral("CompareID"),
        QStringLiteral("AreaStatus"),          QStringLiteral("OverrideEnergyReduction"),
        QStringLiteral("ProposedPowerDensity")};
    return names;
}

// Shown in the detail view: a true VisibleInDetailView before any MobileHide.
bool isDetailViewProperty(const orm::PropertyDescriptor& property) {
    // The first matching attribute decides. A MobileHide ahead of a true VisibleInDetailView hides
    // the property. A false VisibleInDetailView does not stop the scan, so a later true one can
    // still show it.
    for (const orm::AttributePtr& attribute : property.attributes) {
        if (dynamic_cast<const MobileHideAttribute*>(attribute.get())) return false;
        if (const auto* visible = dynamic_cast<const VisibleInDetailViewAttribute*>(attribute.get()))
            if (visible->visible) return true;
    }
    return false;
}

// The item's numbered S-expression texts.
constexpr int kSExpressionSlots = 10;

QString guidText(const QUuid& id) {
    // The braced form with upper-case hex digits, as stored under Internal.AreaID.
    return id.toString(QUuid::WithBraces).toUpper();
}

QUuid compareIdOf(TIBF_Area* area) {
    // A null CompareID becomes the null QUuid, so two areas without one share the same areasData
    // key.
    return area->CompareID().IsNull() ? QUuid() : area->CompareID().Value();
}

// "null" (or nothing) stands for a part the program does not define.
bool isDefinedJson(const QString& text) {
    return !text.isEmpty() && text != u"null";
}

} // namespace

// Each Add* makes a fresh TResult, so values are never shared between keys here. The members other
// than the typed one keep their defaults: 0, false and empty.
void TProjectData::AddString(TResultDictionary& dict, const QString& key, const QString& value) {
    auto result = std::make_shared<TResult>();
    result->valueString = value;
    m_project.AddKeyValue(dict, key, result, TResultDatatype::rdtString);
}

void TProjectData::AddDouble(TResultDictionary& dict, const QString& key, double value) {
    auto result = std::make_shared<TResult>();
    result->valueDouble = value;
    m_project.AddKeyValue(dict, key, result, TResultDatatype::rdtDouble);
}

void TProjectData::AddBoolean(TResultDictionary& dict, const QString& key, bool value) {
    auto result = std::make_shared<TResult>();
    result->valueBoolean = value;
    m_project.AddKeyValue(dict, key, result, TResultDatatype::rdtBoolean);
}

void TProjectData::AddProperty(TResultDictionary& dict, const orm::PropertyDescriptor& property,
                               const QString& name, orm::Entity* object, const QString& prefix) {
    const ValueKind kind = kindOf(property);
    // Types without a script value are skipped before the getter is called.
    if (kind == ValueKind::None) return;
    // A null or unreadable value gives the type's empty value.
    const QVariant value = object && property.isReadable() ? property.getter(*object) : QVariant();
    // For example, the prefix "Existing." and the name "Name" give "Existing.Name".
    const QString key = prefix + name;
    switch (kind) {
    case ValueKind::Double:
        AddDouble(dict, key, value.isValid() ? value.toDouble() : 0.0);
        break;
    case ValueKind::Boolean:
        AddBoolean(dict, key, value.isValid() && value.toBool());
        break;
    case ValueKind::String:
        AddString(dict, key, value.isValid() ? value.toString() : QString());
        break;
    case ValueKind::None:
        break;
    }
}

void TProjectData::AddMappedProperties(TResultDictionary& dict, TBOBaseObject* object,
                                       const QString& prefix) {
    // A null object adds nothing and leaves the previous identifier in place.
    if (!object) return;
    m_project.identifierForDuplicatesNotAllowedException = object->GetClassIdentifier();
    std::vector<TMappedProperty> mapped;
    // The result is ignored. An invalid mapping leaves `mapped` empty, because collect clears it
    // first, so nothing is added.
    MappedPropertiesOfObject(object, mapped);
    for (const TMappedProperty& m : mapped)
        AddProperty(dict, *m.property, m.name, object, prefix);
}

void TProjectData::ImportFromFile(TIBF_File* theFile, const QString& comment) {
    // Thrown before anything is cleared, so the project keeps its previous contents.
    if (!theFile) throw EProjectImportError(QStringLiteral("No audit file to import"));
    TProject& p = m_project;
    // The two temp dictionaries are not cleared. valueLists are replaced only when ImportProgram
    // finds a list text.
    for (TResultDictionary* dict : {&p.defaultFileData, &p.basicFileData, &p.completeFileData, &p.areaData,
                                    &p.areaItemData, &p.existingAreaItemData})
        dict->clear();
    p.areasData.clear();
    p.areaItemsData.clear();
    p.existingAreaItemsData.clear();
    p.programLookupTables.clear();
    // Starts with an empty set, which is replaced below only when the file's text yields one.
    p.FGlobalScriptProperties = std::make_unique<shapes::GlobalProperties>();

    // Runs before the client, building and program fields are set. If it throws, those fields keep
    // their old values while the dictionaries are partly filled.
    SetupCompleteData(theFile);

    TIBF_ClientInfo* clientInfo = theFile->ClientInfo();
    TIBF_BuildingInfo* buildingInfo = theFile->BuildingInfo();
    TIBF_Program* program = theFile->Program();
    p.clientCompanyName = clientInfo ? clientInfo->Company() : QString();
    p.buildingType = buildingInfo ? buildingInfo->BuildingType() : QString();
    p.selectedProgramName = program ? program->Title() : QString();
    p.comment = comment;

    // "null" reads as no set; the project keeps its empty one then.
    if (auto properties =
            shapes::GlobalProperties::CreateFromString(theFile->GlobalScriptProperties().ValueOrDefault()))
        p.FGlobalScriptProperties = std::move(properties);

    if (program) ImportProgram(program);
    // A freshly imported project matches its source, so it starts unchanged.
    p.isChanged = false;
}

void TProjectData::SetupCompleteData(TIBF_File* file) {
    SetupMinimalData(file);
    SetupFileData(file);

    TIBF_ClientInfo* clientInfo = file->ClientInfo();
    TIBF_BuildingInfo* buildingInfo = file->BuildingInfo();
    // Read once and copied into every plain item dictionary under File.BuildingType and File.ZIP.
    const QString buildingType = buildingInfo ? buildingInfo->BuildingType() : QString();
    const QString zip = clientInfo ? clientInfo->Zip() : QString();

    for (TIBF_Area* area : file->Areas()) {
        auto areaData = std::make_shared<TResultDictionary>();
        SetupAreaData(*areaData, area);
        // Areas are keyed by CompareID, and items by their own ID.
        m_project.areasData.add(compareIdOf(area), areaData);
        for (TIBF_AreaItem* item : area->AreaItems()) {
            auto itemData = std::make_shared<TResultDictionary>();
            SetupItemData(*itemData, item, buildingType, zip, false, QString());
            m_project.areaItemsData.add(item->ID, itemData);
            auto existingData = std::make_shared<TResultDictionary>();
            // The second call passes isExisting = true, so it holds only mapped properties and
            // MustBeChanged, all under "Existing.".
            SetupItemData(*existingData, item, buildingType, zip, true, QStringLiteral("Existing."));
            m_project.existingAreaItemsData.add(item->ID, existingData);
        }
    }
}

void TProjectData::SetupMinimalData(TIBF_File* file) {
    TResultDictionary& dict = m_project.defaultFileData;
    dict.clear();
    // Unlike SetupFileData, this tolerates a null file. It then adds only the two keys with empty
    // texts and returns.
    TIBF_BuildingInfo* buildingInfo = file ? file->BuildingInfo() : nullptr;
    TIBF_ClientInfo* clientInfo = file ? file->ClientInfo() : nullptr;
    AddString(dict, QStringLiteral("File.BuildingType"),
              buildingInfo ? buildingInfo->BuildingType() : QString());
    AddString(dict, QStringLiteral("File.ZIP"), clientInfo ? clientInfo->Zip() : QString());
    if (!file) return;
    for (TIBF_Utility* utility : file->Utilities()) {
        // The keys are "Utility.<FuelType>.Name" and ".Usage". A second utility with the same fuel
        // type has its keys rejected as duplicates.
        const QString prefix = QStringLiteral("Utility.") + utility->FuelType();
        AddString(dict, prefix + QStringLiteral(".Name"), utility->Name());
        AddDouble(dict, prefix + QStringLiteral(".Usage"), utility->Usage().ValueOrDefault());
    }
}

void TProjectData::SetupFileData(TIBF_File* file) {
    TResultDictionary& dict = m_project.basicFileData;
    dict.clear();
    // Each AddMappedProperties call with an object overwrites this identifier, so a duplicate
    // message names the class mapped last.
    m_project.identifierForDuplicatesNotAllowedException = QStringLiteral("File");

    AddMappedProperties(dict, file, QStringLiteral("File."));
    // `file` is dereferenced without a check, so callers must pass a non-null file.
    TIBF_ClientInfo* clientInfo = file->ClientInfo();
    AddMappedProperties(dict, clientInfo, QStringLiteral("File.ClientInfo."));
    // Added even without client info, as an empty string, so scripts always find the key.
    AddString(dict, QStringLiteral("File.ClientInfo.ClassIdentifier"),
              clientInfo ? clientInfo->ClassIdentifier().ValueOrDefault() : QString());
    TIBF_BuildingInfo* buildingInfo = file->BuildingInfo();
    AddMappedProperties(dict, buildingInfo, QStringLiteral("File.BuildingInfo."));
    AddString(dict, QStringLiteral("File.BuildingInfo.ClassIdentifier"),
              buildingInfo ? buildingInfo->ClassIdentifier().ValueOrDefault() : QString());
    AddString(dict, QStringLiteral("File.SelectedFundingSources"),
              file->SelectedFundingSources().ValueOrDefault());
    for (TIBF_Utility* utility : file->Utilities())
        AddMappedProperties(dict, utility, QStringLiteral("File.Utility.") + utility->FuelType() + u'.');
}

void TProjectData::SetupAreaData(TResultDictionary& areaData, TIBF_Area* area) {
    areaData.clear();
    m_project.identifierForDuplicatesNotAllowedException = QStringLiteral("Area");
    for (const orm::PropertyDescriptor* property : TObjectHelper::GetProperties(area)) {
        if (excludedAreaProperties().contains(property->name) || !isDetailViewProperty(*property)) continue;
        // The key uses the property's own name under "Area.", not a mapping name.
        AddProperty(areaData, *property, property->name, area, QStringLiteral("Area."));
    }
}

void TProjectData::SetupItemData(TResultDictionary& areaItemData, TBOBaseObject* theAreaItem,
                                 const QString& buildingType, const QString& zip, bool isExisting,
                                 const QString& prefix) {
    // Both calls from SetupCompleteData clear the dictionary. A non-empty prefix with isExisting
    // false adds to what is already there.
    if (prefix.isEmpty() || isExisting) areaItemData.clear();
    if (!theAreaItem) return;
    m_project.identifierForDuplicatesNotAllowedException = theAreaItem->GetClassIdentifier();
    std::vector<TMappedProperty> mapped;
    // Without a valid mapping the dictionary gets no keys at all, not even the Internal ones.
    if (!MappedPropertiesOfObject(theAreaItem, mapped)) return;
    for (const TMappedProperty& m : mapped)
        AddProperty(areaItemData, *m.property, m.name, theAreaItem, prefix);

    auto* item = dynamic_cast<TIBF_AreaItem*>(theAreaItem);
    if (item) {
        const QString key = prefix + QStringLiteral("Internal.MustBeChanged");
        // A mapped property of this name would make the following add be rejected as a duplicate.
        // Removing it first makes the item's MustBeChanged value the one stored.
        areaItemData.remove(key);
        AddBoolean(areaItemData, key, item->MustBeChanged().ValueOrDefault());
    }
    // Existing-item dictionaries end here.
    if (isExisting) return;

    QString name;
    if (item) {
        // Slots 1 to 10. A null slot adds no key, so an item with only slot 3 set gets only
        // "Internal.Sexpressions3".
        for (int n = 1; n <= kSExpressionSlots; ++n)
            if (!item->SExpressions(n).IsNull())
                AddString(areaItemData, prefix + QStringLiteral("Internal.Sexpressions") + QString::number(n),
                          item->SExpressions(n).Value());
        name = item->Name();
    } else if (const orm::PropertyDescriptor* property =
                   TObjectHelper::GetProperty(theAreaItem, QStringLiteral("Name"));
               property && property->isReadable()) {
        name = property->getter(*theAreaItem).toString();
    }
    AddString(areaItemData, prefix + QStringLiteral("Internal.ClassIdentifier"),
              theAreaItem->GetClassIdentifier());
    AddString(areaItemData, prefix + QStringLiteral("Internal.Name"), name);
    AddString(areaItemData, prefix + QStringLiteral("File.BuildingType"), buildingType);
    AddString(areaItemData, prefix + QStringLiteral("File.ZIP"), zip);
    // With the empty prefix used for plain items, this is the key "Existing.IsDefined".
    AddBoolean(areaItemData, prefix + QStringLiteral("Existing.IsDefined"), true);
    if (item) {
        // An item without an area gets no Internal.AreaID key.
        if (TIBF_Area* area = item->Area())
            AddString(areaItemData, prefix + QStringLiteral("Internal.AreaID"), guidText(compareIdOf(area)));
    }
}

void TProjectData::NewItemDataFromClassIdentifier(TResultDictionary& areaItemData,
                                                  const QString& classIdentifier, const QString& prefix) {
    // Always cleared first, unlike SetupItemData.
    areaItemData.clear();
    m_project.identifierForDuplicatesNotAllowedException = classIdentifier;
    std::vector<TMappedProperty> mapped;
    // An unknown identifier leaves the dictionary empty, but the identifier stays set.
    if (!MappedPropertiesOfClass(classIdentifier, mapped)) return;
    for (const TMappedProperty& m : mapped)
        AddProperty(areaItemData, *m.property, m.name, nullptr, prefix);
    AddString(areaItemData, prefix + QStringLiteral("Internal.ClassIdentifier"), classIdentifier);
    // For example, the identifier "X" gives the name "New X".
    AddString(areaItemData, prefix + QStringLiteral("Internal.Name"),
              QStringLiteral("New ") + classIdentifier);
}

void TProjectData::ImportProgram(TIBF_Program* program) {
    if (!program) return;
    // The default locale does the lower-casing of table names and keys.
    const QLocale locale;

    const QString tablesText = program->ProgramLookupTables().ValueOrDefault();
    if (isDefinedJson(tablesText)) {
        // A text that fails to parse adds no tables. Tables already present are kept, because only
        // ImportFromFile clears them.
        if (auto tables = shapes::fromJsonText<shapes::JSONProgramLookupTables>(tablesText)) {
            TLookupTables& target = m_project.programLookupTables;
            // Simple and dual tables share one name space; the first table of a name stays.
            for (const shapes::JSONProgramLookupTableSimple& table : tables->simpleTables) {
                const QString name = locale.toLower(table.name);
                // tryAdd fails when the name already exists, either from an earlier simple table
                // or from earlier content. The whole later table is then skipped.
                if (!target.tryAdd(name, TLookupTable())) continue;
                TLookupTable& entries = *target.find(name);
                for (const shapes::JSONProgramLookupTableSimpleItem& item : table.items)
                    entries.tryAdd(locale.toLower(item.key), item.value);
            }
            for (const shapes::JSONProgramLookupTableDual& table : tables->dualTables) {
                const QString name = locale.toLower(table.name);
                if (!target.tryAdd(name, TLookupTable())) continue;
                TLookupTable& entries = *target.find(name);
                for (const shapes::JSONProgramLookupTableDualItem& item : table.items)
                    entries.tryAdd(locale.toLower(item.keyPrimary) + QStringLiteral("##") +
                                       locale.toLower(item.keySecondary),
                                   item.value);
            }
        }
    }

    const QString listsText = program->ValueListValues();
    if (isDefinedJson(listsText)) {
        auto lists = shapes::fromJsonText<shapes::TZQXModel_ValueListValues>(listsText);
        // The lists are cleared even when parsing failed, which leaves them empty in that case.
        m_project.valueLists.clear();
        if (lists)
            for (const shapes::TZQXModel_ValueListValue& list : lists->items)
                m_project.valueLists.push_back(TProjectProgramValueList{list.ValueListTypeName, list.Values});
    }
}

} // namespace vorn
