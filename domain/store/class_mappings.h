#pragma once

// In-memory look-up tables of the class mappings: for each item class
// identifier the mapped properties in stored order, each bound to the entity
// property (a generic slot or a named member) that holds its value; and the
// binding of each value-list type to a property of the value-list entry.

#include "domain/reflection.h"
#include "platform/rtl/sys_errors.h"
#include "platform/rtl/exception.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace vorn {

class TBOBaseObject;
class TIBF_Program;
class TIBF_ValueList;

// Adding a key that a registry already holds raises EListError.

// A run-time typed value: written through a property without conversion.
struct TValue {
    QVariant data;
};

class TAreaItemPropertyMappingAccessor {
public:
    TAreaItemPropertyMappingAccessor(const TRttiProperty* property) : m_property(property) {}

    const QString& Name() const { return m_name; }
    bool IsValueListManualEntry() const { return m_manualEntry; }
    const QString& DataType() const { return m_dataType; }
    bool HasValueList() const { return m_hasValueList; }
    const QString& DisplayGroup() const { return m_displayGroup; }
    const QString& ValueListClassIdentifier() const { return m_valueListClassIdentifier; }
    const TRttiProperty* RTTIProperty() const { return m_property; }
    bool IsReadOnly() const { return m_readOnly; }
    bool IsExcludeFromHash() const { return m_excludeFromHash; }

    // The current value of the bound property of the object.
    TValue GetValue(orm::Entity* object) const;
    // Converts by DataType and writes; never raises (a failed conversion or
    // write leaves the property as it was).
    void SetValue(orm::Entity* object, const QVariant& value) const noexcept;
    // Writes without conversion; failures reach the caller.
    void SetValue(orm::Entity* object, const TValue& value) const;
    // The entries of the property's value list in the program (an empty list
    // without one); `manualEntry` starts as IsValueListManualEntry.
    QStringList GetValueListStrings(const TIBF_Program* program, bool& manualEntry) const;

private:
    friend class TAreaItemClassMapping;
    const TRttiProperty* m_property;
    QString m_name;
    bool m_manualEntry = false;
    QString m_dataType;
    bool m_hasValueList = false;
    QString m_displayGroup;
    QString m_valueListClassIdentifier;
    bool m_readOnly = false;
    bool m_excludeFromHash = false;
};

class TAreaItemClassMapping {
public:
    TAreaItemClassMapping() = default;
    ~TAreaItemClassMapping();
    TAreaItemClassMapping(const TAreaItemClassMapping&) = delete;
    TAreaItemClassMapping& operator=(const TAreaItemClassMapping&) = delete;

    // The accessors in stored order, owned by the mapping; handed out as the
    // list itself, so sorting it reorders the mapping.
    QList<TAreaItemPropertyMappingAccessor*>& Properties() { return m_properties; }
    bool IsControl = false;
    QString MappingModul;
    QStringList DisplayGroups;
    QString ClassIdentifier;
    QString TargetType; // class name without its leading "T"
    QString ControllableClassIdentifiers;

    // Adds an accessor bound to `property`, or updates the one already bound
    // to it in place; nothing happens without a property.
    void AddProperty(const TRttiProperty* property, const QString& name, bool manualEntry, bool hasValueList,
                     const QString& valueListClassIdentifier, const QString& displayGroup,
                     const QString& dataType, bool readOnly, bool excludeFromHash);

private:
    QList<TAreaItemPropertyMappingAccessor*> m_properties;
};

// Splits comma text: items separated by commas and blanks; double quotes
// enclose an item that contains either (a doubled quote inside is one quote).
QStringList ParseCommaText(const QString& text);

class TAreaItemClassMappings {
public:
    TAreaItemClassMappings();
    ~TAreaItemClassMappings();
    TAreaItemClassMappings(const TAreaItemClassMappings&) = delete;
    TAreaItemClassMappings& operator=(const TAreaItemClassMappings&) = delete;

    // Rebuilds the registry from the global local store: two built-in
    // mappings, then every stored class mapping of an accepted target type.
    // A class identifier met twice (ignoring case) raises EListError
    // "Duplicates not allowed"; the mappings added before remain.
    void Initialize();
    void Clear();
    // Adds a mapping under its lower-cased identifier and takes it over.
    void Add(std::unique_ptr<TAreaItemClassMapping> mapping);

    TAreaItemClassMapping* GetMapping(const QString& classIdentifier) const;
    // The keys (lower-cased identifiers), in the order they were added.
    QStringList GetMappings() const;
    // Sorted module names of the item mappings (target "IBF_AreaItem"), no duplicates ignoring case.
    QStringList GetModuleNames() const;
    QStringList GetListOfClassIdentifiersInModule(const QString& moduleName) const;
    QStringList GetListOfClassIdentifiersInSameModule(const QString& classIdentifier) const;

    const QStringList& supportedDataTypes() const { return m_supportedDataTypes; }
    bool IsSupportedDataType(const QString& dataType) const;

private:
    QHash<QString, TAreaItemClassMapping*> m_classMappings;
    QStringList m_keys;
    QStringList m_supportedDataTypes;
};

// A view of the mapping that applies to one object or class identifier; it
// must not outlive the registry's next Initialize.
class TAreaItemClassMappingAccessor {
public:
    // Valid when the object's class identifier has a mapping whose target class
    // is exactly the object's class.
    explicit TAreaItemClassMappingAccessor(TBOBaseObject* object);
    // Valid whenever the identifier has a mapping.
    explicit TAreaItemClassMappingAccessor(const QString& classIdentifier);

    bool IsValidMapping() const { return m_valid; }
    TAreaItemClassMapping* Mapping() const { return m_mapping; }
    int PropertyCount() const;
    // None when not valid; an index out of range raises EListError.
    TAreaItemPropertyMappingAccessor* GetPropertyAccessor(int index) const;
    TAreaItemPropertyMappingAccessor* GetPropertyAccessorByString(const QString& name) const;
    TAreaItemPropertyMappingAccessor* GetPropertyAccessorByRTTIProperty(const TRttiProperty* property) const;
    QString GetPropertyNameByColumnName(const QString& columnName) const;

private:
    bool m_valid = false;
    TAreaItemClassMapping* m_mapping = nullptr;
};

class TValueListClassMapping {
public:
    TValueListClassMapping(QString classIdentifier, const TRttiProperty* property, QString dataType)
        : ClassIdentifier(std::move(classIdentifier)), DataType(std::move(dataType)), m_property(property) {}

    QString ClassIdentifier;
    QString DataType;

    TValue GetValue(TIBF_ValueList* entry) const;
    void SetValue(TIBF_ValueList* entry, const TValue& value) const;

private:
    const TRttiProperty* m_property;
};

class TValueListClassMappings {
public:
    TValueListClassMappings();
    ~TValueListClassMappings();
    TValueListClassMappings(const TValueListClassMappings&) = delete;
    TValueListClassMappings& operator=(const TValueListClassMappings&) = delete;

    // Rebuilds the registry from every stored value-list mapping.
    void Initialize();
    void Clear();
    bool GetHasMapping(const QString& classIdentifier) const;
    TValueListClassMapping* GetMapping(const QString& classIdentifier) const;
    QStringList GetMappings() const;

private:
    QHash<QString, TValueListClassMapping*> m_classMappings;
    QStringList m_keys;
    QStringList m_supportedDataTypes;
};

// Value lists replaced for the current run, by value-list name.
class TTemporaryValueListOverrides {
public:
    void AddOverride(const QString& valueListName, const QStringList& values);
    // A copy of the stored list, or none.
    std::unique_ptr<QStringList> GetOverride(const QString& valueListName) const;
    QStringList GetValueListNames() const;
    void Clear();

private:
    QHash<QString, QStringList> m_overrides;
    QStringList m_names;
};

// The three registries of the run (created on first use, value lists first).
extern TValueListClassMappings& valueListClassMappings;
extern TAreaItemClassMappings& areaItemClassMappings;
extern TTemporaryValueListOverrides& temporaryValueListOverrides;

// The type name the mapping gives a bound property ("Nullable<System.Double>",
// "string", ...) and its qualified form ("System.string").
QString PropertyTypeName(const TRttiProperty& property);
QString QualifiedPropertyTypeName(const TRttiProperty& property);

} // namespace vorn
