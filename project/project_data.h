#pragma once

// Fills a project's property dictionaries from audit data of the local store:
// a whole audit file with its client and building info, utilities, areas and
// items, the program's lookup tables and value lists, one chosen item, or an
// empty item of a class identifier. Every value becomes a TResult under the
// dotted key scripts pass to the host object. Main thread only; the entities
// must stay alive during a call and the project keeps none of them.

#include "project/project.h"

#include <QString>

namespace vorn {

class TBOBaseObject;
class TIBF_Area;
class TIBF_File;
class TIBF_Program;
namespace orm {
class PropertyDescriptor;
class Entity;
} // namespace orm

// An import asked for without an audit file.
VORN_DECLARE_EXCEPTION(EProjectImportError, Exception);

class TProjectData {
public:
    explicit TProjectData(TProject& project) : m_project(project) {}

    // Rebuilds the project from one audit file. A duplicate area CompareID or
    // item ID ends the import with EListError "Duplicates not allowed"; the
    // project keeps what was added up to then. A missing client info,
    // building info or program contributes empty texts and no tables.
    void ImportFromFile(TIBF_File* theFile, const QString& comment);
    // Fills the lookup tables and value lists from the program's JSON texts.
    void ImportProgram(TIBF_Program* program);
    // Fills an item dictionary from an area item.
    void SetupItemData(TResultDictionary& areaItemData, TBOBaseObject* theAreaItem,
                       const QString& buildingType, const QString& zip, bool isExisting,
                       const QString& prefix);
    // Fills an item dictionary for a new item of a class identifier.
    void NewItemDataFromClassIdentifier(TResultDictionary& areaItemData, const QString& classIdentifier,
                                        const QString& prefix);

private:
    void SetupCompleteData(TIBF_File* file);
    void SetupMinimalData(TIBF_File* file);
    void SetupFileData(TIBF_File* file);
    void SetupAreaData(TResultDictionary& areaData, TIBF_Area* area);
    // One property of `object` (none: the type's empty value) under prefix + name;
    // types without a script value add nothing.
    void AddProperty(TResultDictionary& dict, const orm::PropertyDescriptor& property, const QString& name,
                     orm::Entity* object, const QString& prefix);
    void AddMappedProperties(TResultDictionary& dict, TBOBaseObject* object, const QString& prefix);
    void AddString(TResultDictionary& dict, const QString& key, const QString& value);
    void AddDouble(TResultDictionary& dict, const QString& key, double value);
    void AddBoolean(TResultDictionary& dict, const QString& key, bool value);

    TProject& m_project;
};

} // namespace vorn
