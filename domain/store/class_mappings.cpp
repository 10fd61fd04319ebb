/*
 * Converts loosely typed values and builds the in-memory registries that map store-defined class
 * identifiers to entity properties. The value-list and area-item registries are filled by their
 * Initialize calls from mapping records held by the global object manager; each Initialize first
 * empties its registry. The area-item registry reads the value-list registry while it builds, so
 * the value-list registry must be built first. Accessor objects wrap a registry entry and read or
 * write entity properties through reflection. Area-item SetValue converts script values by the
 * accessor's data type. A separate table keeps temporary value-list overrides by name.
 */
#include "domain/store/class_mappings.h"

#include "domain/base_object.h"
#include "domain/case_helpers.h"
#include "domain/entities/area_item.h"
#include "domain/entities/class_mapping.h"
#include "domain/entities/info_records.h"
#include "domain/entities/program.h"
#include "domain/entities/project_info.h"
#include "domain/store/local_database.h"
#include "platform/rtl/conversions.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

// Backing instances for the registry references exported further down; they live for the whole
// program.
TValueListClassMappings g_valueListClassMappings;
TAreaItemClassMappings g_areaItemClassMappings;
TTemporaryValueListOverrides g_temporaryValueListOverrides;

const QString kDuplicates = QStringLiteral("Duplicates not allowed");

// Raises ELocalDatabaseError when no store is open, so either Initialize fails before touching its
// registry's contents.
TTarvickObjectManager& globalObjectManager() {
    if (!objectStore) throw ELocalDatabaseError(QStringLiteral("The local database is not open"));
    return objectStore->ObjectManager();
}

// Both an invalid variant and a valid but null one count as null.
bool isNullVariant(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// The scalar type names of the mapping layer that the class mappings show with
// their unit ("Double" -> "System.Double").
QString withSystemUnit(const QString& name) {
    // The match is case-sensitive, so "string" matches only in lower case and "Double" only with a
    // capital letter.
    static const QStringList systemTypes = {QStringLiteral("string"),  QStringLiteral("Double"),
                                            QStringLiteral("Integer"), QStringLiteral("Int64"),
                                            QStringLiteral("Boolean"), QStringLiteral("TDateTime"),
                                            QStringLiteral("TTime"),   QStringLiteral("TGUID")};
    return systemTypes.contains(name) ? QStringLiteral("System.") + name : name;
}

// Text of a script value as the store writes it (numbers in the user's format).
QString variantText(const QVariant& v) {
    if (isNullVariant(v)) return QString();
    switch (v.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Floats go through FloatToStr, so the text follows the user's number format; booleans
        // become "True" or "False".
        return FloatToStr(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

[[noreturn]] void conversionFailed(const QVariant& v, const char* target) {
    throw EConvertError(
        QStringLiteral("Could not convert variant \"%1\" to %2").arg(variantText(v), QLatin1String(target)));
}

// Every failure raises EConvertError through conversionFailed, null input included.
double variantDouble(const QVariant& v) {
    if (isNullVariant(v)) conversionFailed(v, "Double");
    switch (v.userType()) {
    case QMetaType::QString: {
        double result = 0;
        // Strings are parsed with TryStrToFloat, so the user's number format applies.
        if (!TryStrToFloat(v.toString(), result)) conversionFailed(v, "Double");
        return result;
    }
    case QMetaType::Bool:
        // True maps to -1.0, not 1.0.
        return v.toBool() ? -1.0 : 0.0;
    default: {
        bool ok = false;
        const double result = v.toDouble(&ok);
        if (!ok) conversionFailed(v, "Double");
        return result;
    }
    }
}

qint32 variantInt(const QVariant& v) {
    if (isNullVariant(v)) conversionFailed(v, "Integer");
    // An integer string is taken as is; anything else, including "2.5", goes on to the double
    // path. There "2.5" rounds to 2 and "3.5" rounds to 4.
    if (v.userType() == QMetaType::QString) {
        std::int32_t result = 0;
        if (TryStrToInt(v.toString(), result)) return result;
    }
    // Fractions round to the nearest integer, halves to the even one.
    const double d = std::nearbyint(variantDouble(v));
    // The negated range test also rejects NaN, because every comparison with NaN is false.
    if (!(d >= std::numeric_limits<qint32>::min() && d <= std::numeric_limits<qint32>::max()))
        conversionFailed(v, "Integer");
    return static_cast<qint32>(d);
}

bool variantBool(const QVariant& v) {
    if (isNullVariant(v)) conversionFailed(v, "Boolean");
    if (v.userType() == QMetaType::Bool) return v.toBool();
    if (v.userType() == QMetaType::QString) {
        bool result = false;
        if (!TryStrToBool(v.toString(), result)) conversionFailed(v, "Boolean");
        return result;
    }
    // Any other type is true when its numeric value is nonzero, so 0.0 gives false and -1 gives
    // true.
    return variantDouble(v) != 0;
}

QDateTime variantDate(const QVariant& v) {
    if (isNullVariant(v)) conversionFailed(v, "Date");
    if (v.userType() == QMetaType::QDateTime) return v.toDateTime();
    if (v.userType() == QMetaType::QDate) return v.toDate().startOfDay(Qt::UTC);
    if (v.userType() == QMetaType::QString) {
        // A string must be ISO 8601 text; any other string raises EConvertError.
        const QDateTime parsed = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (parsed.isValid()) return parsed;
        conversionFailed(v, "Date");
    }
    // A number counts days since 30 December 1899.
    const double days = variantDouble(v);
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // A number is multiplied by milliseconds per day and rounded, so 1.5 lands at noon on the day
    // after the epoch.
    return epoch.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
}

// The value SetValue writes for a data type (see the table of conversions).
QVariant convertForDataType(const QString& dataType, const QVariant& v) {
    // Type names are matched in lower case. Plain types convert null input with an error, except
    // "string", which gives empty text. The nullable types keep null as null. The conversion
    // errors reach SetValue, which catches them.
    const QString type = dataType.toLower();
    if (type == u"string") return variantText(v);
    if (type == u"integer") return variantInt(v);
    if (type == u"double") return variantDouble(v);
    if (type == u"boolean") return variantBool(v);
    if (type == u"date") return variantDate(v);
    if (type == u"nullable<system.integer>") return isNullVariant(v) ? QVariant() : QVariant(variantInt(v));
    if (type == u"nullable<system.double>" || type == u"operatingschedule")
        return isNullVariant(v) ? QVariant() : QVariant(variantDouble(v));
    if (type == u"nullable<system.boolean>") return isNullVariant(v) ? QVariant() : QVariant(variantBool(v));
    if (type == u"nullable<system.string>") return isNullVariant(v) ? QVariant() : QVariant(variantText(v));
    // Any other type: the empty value of the property's type.
    return QVariant();
}

const orm::EntityDescriptor* targetClassOf(const QString& storedTargetType) {
    // An empty stored target counts as an area item; an unknown name gives null, and Initialize
    // skips that mapping.
    if (storedTargetType.isEmpty() || storedTargetType == u"IBF_AreaItem")
        return &TIBF_AreaItem::descriptor();
    if (storedTargetType == u"IBF_ClientInfo") return &TIBF_ClientInfo::descriptor();
    if (storedTargetType == u"IBF_BuildingInfo") return &TIBF_BuildingInfo::descriptor();
    if (storedTargetType == u"IBF_ProjectInfo") return &TIBF_ProjectInfo::descriptor();
    return nullptr;
}

} // namespace

TValueListClassMappings& valueListClassMappings = g_valueListClassMappings;
TAreaItemClassMappings& areaItemClassMappings = g_areaItemClassMappings;
TTemporaryValueListOverrides& temporaryValueListOverrides = g_temporaryValueListOverrides;

// For example "Nullable<Double>" becomes "Nullable<System.Double>": mid(9, size - 10) takes the
// text between "Nullable<" and the closing '>'. Any other name is returned unchanged.
QString PropertyTypeName(const TRttiProperty& property) {
    const QString& name = property.typeName;
    if (name.startsWith(u"Nullable<") && name.endsWith(u'>'))
        return QStringLiteral("Nullable<%1>").arg(withSystemUnit(name.mid(9, name.size() - 10)));
    return name;
}

// Nullable names get an "Orm." prefix and known scalars a "System." prefix. Other names get the
// declaring class's unit, if it has one; "TFoo" in unit "X" gives "X.TFoo".
QString QualifiedPropertyTypeName(const TRttiProperty& property) {
    const QString name = PropertyTypeName(property);
    if (name.startsWith(u"Nullable<")) return QStringLiteral("Orm.") + name;
    const QString system = withSystemUnit(name);
    if (system != name) return system;
    const QString unit = property.declaringClass ? property.declaringClass->unitName : QString();
    return unit.isEmpty() ? name : unit + u'.' + name;
}

// ---------------------------------------------------------------------------
// TAreaItemPropertyMappingAccessor

TValue TAreaItemPropertyMappingAccessor::GetValue(orm::Entity* object) const {
    if (!object || !m_property || !m_property->isReadable())
        throw EListError(QStringLiteral("The mapped property cannot be read"));
    return TValue{m_property->getter(*object)};
}

// A null object, a missing or read-only property, or a failed conversion all leave the property
// unchanged, and nothing is raised. A data type outside the conversion table writes an empty
// QVariant.
void TAreaItemPropertyMappingAccessor::SetValue(orm::Entity* object, const QVariant& value) const noexcept {
    try {
        if (!object || !m_property || !m_property->isWritable()) return;
        const QVariant converted = convertForDataType(m_dataType, value);
        m_property->setter(*object, converted);
    } catch (...) {
        // A value that does not convert leaves the property as it was.
    }
}

// Unlike the QVariant overload, this one writes the value without conversion and raises when the
// property can't be written.
void TAreaItemPropertyMappingAccessor::SetValue(orm::Entity* object, const TValue& value) const {
    if (!object || !m_property || !m_property->isWritable())
        throw EListError(QStringLiteral("The mapped property cannot be written"));
    m_property->setter(*object, value.data);
}

QStringList TAreaItemPropertyMappingAccessor::GetValueListStrings(const TIBF_Program* program,
                                                                  bool& manualEntry) const {
    // The manual-entry flag is set before any early return, so the caller always gets the
    // mapping's flag even when no value list is defined.
    manualEntry = m_manualEntry;
    if (!m_hasValueList) return {};
    // Without a program, no program-specific texts are passed to the lookup.
    if (!program) return vorn::GetValueListStrings(nullptr, m_valueListClassIdentifier, manualEntry);
    const ProgramValueListTexts texts{program->ValueListValues(), program->ValueListOverrideManualEntries()};
    return vorn::GetValueListStrings(&texts, m_valueListClassIdentifier, manualEntry);
}

// ---------------------------------------------------------------------------
// TAreaItemClassMapping

TAreaItemClassMapping::~TAreaItemClassMapping() {
    qDeleteAll(m_properties);
}

void TAreaItemClassMapping::AddProperty(const TRttiProperty* property, const QString& name, bool manualEntry,
                                        bool hasValueList, const QString& valueListClassIdentifier,
                                        const QString& displayGroup, const QString& dataType, bool readOnly,
                                        bool excludeFromHash) {
    // Accessors are keyed by the reflected property, so a second call for the same property
    // updates the existing entry. On such an update the data type changes only for a supported
    // type, but the other fields are always overwritten.
    if (!property) return;
    const bool supported = !dataType.isEmpty() && areaItemClassMappings.IsSupportedDataType(dataType);
    TAreaItemPropertyMappingAccessor* accessor = nullptr;
    for (TAreaItemPropertyMappingAccessor* existing : m_properties)
        if (existing->m_property == property) {
            accessor = existing;
            break;
        }
    if (accessor) {
        if (supported) accessor->m_dataType = dataType;
    } else {
        accessor = new TAreaItemPropertyMappingAccessor(property);
        // As called from Initialize, a supported stored type arrives empty and yields the
        // property's own type name; an unsupported one yields the qualified name.
        if (dataType.isEmpty())
            accessor->m_dataType = PropertyTypeName(*property);
        else if (supported)
            accessor->m_dataType = dataType;
        else
            accessor->m_dataType = QualifiedPropertyTypeName(*property);
        m_properties.append(accessor);
    }
    accessor->m_name = name;
    accessor->m_manualEntry = manualEntry;
    accessor->m_hasValueList = hasValueList;
    accessor->m_valueListClassIdentifier = valueListClassIdentifier;
    accessor->m_displayGroup = displayGroup;
    accessor->m_readOnly = readOnly;
    accessor->m_excludeFromHash = excludeFromHash;
}

// Splits comma-separated text into items, with optional double-quoted items in which a doubled
// quote stands for one quote. Blanks (characters up to space) around items are dropped. For
// example, `a, "b""c" ,` gives "a", `b"c` and a final empty item for the trailing comma. "a,,b"
// gives "a", "" and "b", and empty text gives an empty list.
QStringList ParseCommaText(const QString& text) {
    QStringList result;
    const qsizetype size = text.size();
    qsizetype pos = 0;
    auto skipBlanks = [&] {
        while (pos < size && text[pos] <= u' ')
            ++pos;
    };
    skipBlanks();
    while (pos < size) {
        QString item;
        // An unclosed quote takes the rest of the text as the item.
        if (text[pos] == u'"') {
            ++pos;
            while (pos < size) {
                if (text[pos] == u'"') {
                    if (pos + 1 < size && text[pos + 1] == u'"') {
                        item += u'"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                item += text[pos++];
            }
        } else {
            // An unquoted item ends at a blank or a comma.
            while (pos < size && text[pos] > u' ' && text[pos] != u',')
                item += text[pos++];
        }
        result.append(item);
        skipBlanks();
        if (pos < size && text[pos] == u',') {
            ++pos;
            skipBlanks();
            // A comma at the very end still stands for one more, empty item.
            if (pos >= size) result.append(QString());
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// TAreaItemClassMappings

TAreaItemClassMappings::TAreaItemClassMappings()
    : m_supportedDataTypes{QStringLiteral("string"), QStringLiteral("double"),
                           QStringLiteral("int32"),  QStringLiteral("boolean"),
                           QStringLiteral("date"),   QStringLiteral("OperatingSchedule")} {}

// The registry owns its mappings and frees them here.
TAreaItemClassMappings::~TAreaItemClassMappings() {
    Clear();
}

bool TAreaItemClassMappings::IsSupportedDataType(const QString& dataType) const {
    // Data type names are compared case-insensitively.
    return m_supportedDataTypes.contains(dataType, Qt::CaseInsensitive);
}

void TAreaItemClassMappings::Clear() {
    qDeleteAll(m_classMappings);
    m_classMappings.clear();
    // The key list is cleared with the map, so lookup and enumeration stay in step.
    m_keys.clear();
}

void TAreaItemClassMappings::Add(std::unique_ptr<TAreaItemClassMapping> mapping) {
    // Keys are lower-cased, so identifiers differing only in case count as duplicates. The
    // unique_ptr still owns the mapping when the duplicate check throws, so a rejected mapping is
    // freed.
    const QString key = mapping->ClassIdentifier.toLower();
    if (m_classMappings.contains(key)) throw EListError(kDuplicates);
    m_classMappings.insert(key, mapping.release());
    // m_keys keeps insertion order, which GetMappings and the module queries follow.
    m_keys.append(key);
}

void TAreaItemClassMappings::Initialize() {
    Clear();
    // The two built-in mappings are always added first, in module "Default", and carry no
    // properties. A stored mapping with either identifier then raises the duplicate error, and
    // Initialize stops with a partly filled registry.
    for (const char* builtIn : {"DefaultClientInfoMapping", "DefaultBuildingInfoMapping"}) {
        auto mapping = std::make_unique<TAreaItemClassMapping>();
        mapping->MappingModul = QStringLiteral("Default");
        mapping->ClassIdentifier = QLatin1String(builtIn);
        mapping->TargetType = mapping->ClassIdentifier == u"DefaultClientInfoMapping"
                                  ? QStringLiteral("IBF_ClientInfo")
                                  : QStringLiteral("IBF_BuildingInfo");
        Add(std::move(mapping));
    }

    TTarvickObjectManager& manager = globalObjectManager();
    for (TIBF_AreaItemClassMappingModule* module : manager.FindAll<TIBF_AreaItemClassMappingModule>()) {
        for (TIBF_AreaItemClassMapping* stored : module->ClassMappings()) {
            const QString storedTarget = stored->TargetType().ValueOrDefault();
            const orm::EntityDescriptor* target = targetClassOf(storedTarget);
            if (!target) continue;

            auto mapping = std::make_unique<TAreaItemClassMapping>();
            mapping->IsControl = stored->IsControl();
            mapping->ControllableClassIdentifiers = stored->ControllableClassIdentifiers().ValueOrDefault();
            mapping->MappingModul = module->MappingModule();
            mapping->DisplayGroups = ParseCommaText(stored->DisplayGroups());
            mapping->ClassIdentifier = stored->ClassIdentifier();
            // Mappings with an empty stored target are recorded as IBF_AreaItem, matching
            // targetClassOf.
            mapping->TargetType = storedTarget.isEmpty() ? QStringLiteral("IBF_AreaItem") : storedTarget;

            for (TIBF_MappingProperty* p : stored->Properties()) {
                const TRttiProperty* property = target->findProperty(p->ColumnName());
                // Stored properties whose column names no reflected property of the target class
                // are dropped silently.
                if (!property) continue;
                const QString dataType = IsSupportedDataType(p->DataType()) ? QString() : p->DataType();
                mapping->AddProperty(property, p->Name(), p->AllowManualVLEntries(),
                                     valueListClassMappings.GetHasMapping(p->ValueListClassType()),
                                     p->ValueListClassType(), p->DisplayGroup(), dataType,
                                     p->IsReadOnly().ValueOrDefault(),
                                     p->IsExcludeFromHash().ValueOrDefault());
            }
            Add(std::move(mapping));
        }
    }
}

TAreaItemClassMapping* TAreaItemClassMappings::GetMapping(const QString& classIdentifier) const {
    // Lookup lower-cases the identifier to match the stored keys; unknown identifiers give null.
    return m_classMappings.value(classIdentifier.toLower(), nullptr);
}

QStringList TAreaItemClassMappings::GetMappings() const {
    return m_keys;
}

QStringList TAreaItemClassMappings::GetModuleNames() const {
    QStringList result;
    for (const QString& key : m_keys) {
        const TAreaItemClassMapping* mapping = m_classMappings.value(key);
        // Only mappings that target IBF_AreaItem count, so the built-in "Default" mappings never
        // appear. Names are deduplicated case-insensitively, keeping the first spelling seen, then
        // sorted case-insensitively.
        if (mapping->TargetType != u"IBF_AreaItem") continue;
        if (!result.contains(mapping->MappingModul, Qt::CaseInsensitive))
            result.append(mapping->MappingModul);
    }
    std::sort(result.begin(), result.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return result;
}

QStringList TAreaItemClassMappings::GetListOfClassIdentifiersInModule(const QString& moduleName) const {
    QStringList result;
    for (const QString& key : m_keys)
        if (m_classMappings.value(key)->MappingModul.compare(moduleName, Qt::CaseInsensitive) == 0)
            result.append(key);
    return result;
}

QStringList
TAreaItemClassMappings::GetListOfClassIdentifiersInSameModule(const QString& classIdentifier) const {
    const TAreaItemClassMapping* mapping = GetMapping(classIdentifier);
    if (!mapping) return {};
    return GetListOfClassIdentifiersInModule(mapping->MappingModul);
}

// ---------------------------------------------------------------------------
// TAreaItemClassMappingAccessor

TAreaItemClassMappingAccessor::TAreaItemClassMappingAccessor(TBOBaseObject* object) {
    if (!object) return;
    m_mapping = areaItemClassMappings.GetMapping(object->GetClassIdentifier());
    const orm::EntityDescriptor* type = TObjectHelper::GetType(object);
    // The entity's class name must equal the mapping's target type with a "T" prefix. For example,
    // "IBF_ClientInfo" matches only "TIBF_ClientInfo". Otherwise the accessor is invalid and its
    // queries give zero, null or empty.
    m_valid = m_mapping && type && QStringLiteral("T") + m_mapping->TargetType == type->className;
}

TAreaItemClassMappingAccessor::TAreaItemClassMappingAccessor(const QString& classIdentifier) {
    m_mapping = areaItemClassMappings.GetMapping(classIdentifier);
    // Built from an identifier alone, the accessor is valid whenever a mapping exists; no entity
    // type is checked.
    m_valid = m_mapping != nullptr;
}

int TAreaItemClassMappingAccessor::PropertyCount() const {
    return m_valid ? static_cast<int>(m_mapping->Properties().size()) : 0;
}

TAreaItemPropertyMappingAccessor* TAreaItemClassMappingAccessor::GetPropertyAccessor(int index) const {
    if (!m_valid) return nullptr;
    const auto& properties = m_mapping->Properties();
    // Out-of-range indexes raise EListError instead of returning null; only an invalid accessor
    // returns null.
    if (index < 0 || index >= properties.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return properties.at(index);
}

TAreaItemPropertyMappingAccessor*
TAreaItemClassMappingAccessor::GetPropertyAccessorByString(const QString& name) const {
    if (!m_valid) return nullptr;
    for (TAreaItemPropertyMappingAccessor* accessor : m_mapping->Properties())
        if (accessor->Name().compare(name, Qt::CaseInsensitive) == 0) return accessor;
    return nullptr;
}

TAreaItemPropertyMappingAccessor*
TAreaItemClassMappingAccessor::GetPropertyAccessorByRTTIProperty(const TRttiProperty* property) const {
    if (!m_valid) return nullptr;
    for (TAreaItemPropertyMappingAccessor* accessor : m_mapping->Properties())
        if (accessor->RTTIProperty() == property) return accessor;
    return nullptr;
}

QString TAreaItemClassMappingAccessor::GetPropertyNameByColumnName(const QString& columnName) const {
    if (!m_valid) return QString();
    // Compares the reflected property's name, which Initialize matched against the stored column
    // name, case-insensitively.
    for (TAreaItemPropertyMappingAccessor* accessor : m_mapping->Properties())
        if (accessor->RTTIProperty()->name.compare(columnName, Qt::CaseInsensitive) == 0)
            return accessor->Name();
    return QString();
}

// ---------------------------------------------------------------------------
// Value lists

TValue TValueListClassMapping::GetValue(TIBF_ValueList* entry) const {
    if (!entry || !m_property || !m_property->isReadable())
        throw EListError(QStringLiteral("The value-list property cannot be read"));
    return TValue{m_property->getter(*entry)};
}

void TValueListClassMapping::SetValue(TIBF_ValueList* entry, const TValue& value) const {
    if (!entry || !m_property || !m_property->isWritable())
        throw EListError(QStringLiteral("The value-list property cannot be written"));
    m_property->setter(*entry, value.data);
}

TValueListClassMappings::TValueListClassMappings()
    : m_supportedDataTypes{QStringLiteral("string"), QStringLiteral("double"), QStringLiteral("int32")} {}

TValueListClassMappings::~TValueListClassMappings() {
    Clear();
}

void TValueListClassMappings::Clear() {
    qDeleteAll(m_classMappings);
    m_classMappings.clear();
    m_keys.clear();
}

void TValueListClassMappings::Initialize() {
    Clear();
    const orm::EntityDescriptor& valueList = TIBF_ValueList::descriptor();
    for (TIBF_ValueListMapping* stored : globalObjectManager().FindAll<TIBF_ValueListMapping>()) {
        // Mapping records whose column names no reflected value-list property are skipped.
        const TRttiProperty* property = valueList.findProperty(stored->ColumnName());
        if (!property) continue;
        const QString& storedType = stored->DataType();
        // A supported stored type is kept as stored; an empty or other type falls back to the
        // property's qualified type name.
        const QString dataType =
            !storedType.isEmpty() && m_supportedDataTypes.contains(storedType, Qt::CaseInsensitive)
                ? storedType
                : QualifiedPropertyTypeName(*property);
        const QString key = stored->ClassIdentifier();
        // Unlike area-item keys, value-list keys are case-sensitive, so "Color" and "color" are
        // separate entries. A repeat raises EListError and ends the build part-way.
        if (m_classMappings.contains(key)) throw EListError(kDuplicates);
        m_classMappings.insert(key, new TValueListClassMapping(key, property, dataType));
        m_keys.append(key);
    }
}

bool TValueListClassMappings::GetHasMapping(const QString& classIdentifier) const {
    // An empty identifier never has a mapping, even if one were stored under it.
    return !classIdentifier.isEmpty() && m_classMappings.contains(classIdentifier);
}

TValueListClassMapping* TValueListClassMappings::GetMapping(const QString& classIdentifier) const {
    return m_classMappings.value(classIdentifier, nullptr);
}

QStringList TValueListClassMappings::GetMappings() const {
    return m_keys;
}

void TTemporaryValueListOverrides::AddOverride(const QString& valueListName, const QStringList& values) {
    // A repeated name replaces its values but keeps its first position in the name list.
    if (!m_overrides.contains(valueListName)) m_names.append(valueListName);
    m_overrides.insert(valueListName, values);
}

std::unique_ptr<QStringList> TTemporaryValueListOverrides::GetOverride(const QString& valueListName) const {
    auto it = m_overrides.constFind(valueListName);
    if (it == m_overrides.cend()) return nullptr;
    // The caller gets its own copy of the values, or null when no override has that name.
    return std::make_unique<QStringList>(*it);
}

QStringList TTemporaryValueListOverrides::GetValueListNames() const {
    return m_names;
}

void TTemporaryValueListOverrides::Clear() {
    m_overrides.clear();
    m_names.clear();
}

} // namespace vorn
