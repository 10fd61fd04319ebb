// The download stages of a synchronisation: user record, definitions,
// value lists, catalog, programs, audit files, photos and logos.

#include "sync/zqx_sync_thread.h"

#include "domain/app_log.h"
#include "domain/case_helpers.h"
#include "domain/entities/anchor.h"
#include "domain/entities/building_file.h"
#include "domain/entities/class_mapping.h"
#include "domain/entities/program.h"
#include "domain/json/signable_documents.h"
#include "domain/paths.h"
#include "domain/store/application.h"
#include "domain/store/class_mappings.h"
#include "domain/store/local_database.h"
#include "domain/store/settings.h"
#include "platform/json/json_helpers.h"
#include "platform/json/json_reader.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/whole_file.h"
#include "sync/area_item_notes.h"
#include "sync/entity_graph_reader.h"
#include "sync/logo_helper.h"
#include "sync/sync_store.h"
#include "sync/zqx_definitions.h"
#include "sync/zqx_programs_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QTimeZone>

namespace vorn::sync {

using namespace syncstore;

namespace {

// Writes bytes to a file of a data folder, replacing it; a name that would
// leave the folder is logged and refused.
bool writeDataFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    // A refused name makes the caller skip the file without failing the stage. Only a failed write
    // stops the stage, by throwing EDataFolderError.
    if (!IsPlainFileName(name)) {
        Log(TLogType::ltExcept, QStringLiteral("File name from the service refused: \"%1\"").arg(name));
        return false;
    }
    const QString path = FileInFolder(folder, name);
    QString error;
    if (!ReplaceWholeFile(path, bytes, &error))
        throw EDataFolderError(QStringLiteral("Cannot write \"%1\": %2").arg(path, error));
    return true;
}

// The text of a value-list entry under the mapping's column.
QString valueListLine(const QString& columnName, const TZQXModel_ValueListItem& item) {
    if (columnName == u"StringValue") return item.StringValue;
    // A missing number is written as 0, so an entry without a value still gives a line.
    if (columnName == u"FloatValue") return FloatToStr(item.FloatValue.value_or(0));
    if (columnName == u"IntegerValue") return QString::number(item.IntegerValue.value_or(0));
    return item.StringValue; // a column of no known kind: the text form
}

void appendUnique(QStringList& list, const QString& name) {
    if (name.isEmpty()) return; // a note without a photo names nothing
    if (!IsPlainFileName(name)) {
        Log(TLogType::ltExcept, QStringLiteral("Photo name refused: \"%1\"").arg(name));
        return;
    }
    // The list keeps names in the order they are first seen; a repeat is dropped.
    if (!list.contains(name)) list.append(name);
}

} // namespace

QString PhotoNameOf(const QString& address) {
    // The photo helper's name is used first. Only when it yields nothing is the scheme stripped
    // here.
    QString name = TPhotosEncodeDecode::PhotoFileName(address);
    if (!name.isEmpty()) return name;
    // The photo's file name is what follows the address's scheme.
    name = address;
    for (const QString& scheme : {QStringLiteral("mobile://"), QStringLiteral("portal://")})
        while (name.startsWith(scheme, Qt::CaseInsensitive))
            name = name.mid(scheme.size());
    // A bare "://" left at the front, as in "://a.jpg", is removed too.
    while (name.startsWith(QStringLiteral("://")))
        name = name.mid(3);
    return name.trimmed();
}

// --- User --------------------------------------------------------------------

void TZQXSyncThread::DoGetUser() {
    DoConnect();
    errorString.clear();
    int status = 0;
    isSuccess = tokenObj->GetUser(status, errorString);
    // Settings are reloaded whether or not the request worked. So the user-loaded flag is written
    // as true or false whenever the record and its sync state exist.
    TQOSettings* record = reloadSettings();
    if (record) {
        if (TQOSyncState* state = record->GetSyncState()) state->SetIsUserLoaded(isSuccess);
        if (isSuccess) {
            // User fields are copied only on success; a failed request leaves the stored user as
            // it was.
            record->SetUserID(tokenObj->UserOID());
            record->SetFullName(tokenObj->FullName());
            const TZQXModel_User* user = tokenObj->User();
            TQOUserData* data = record->GetUserData();
            if (user && data) {
                data->SetFullName(user->fullName);
                data->Setaddress(user->address);
                data->Setzip(user->zip);
                data->Setemail(user->email);
                data->Setphone1(user->phone1);
                data->Setphone2(user->phone2);
                data->Setfax(user->fax);
                data->Setorganization(user->organization);
                data->Setcity(user->city);
                data->Setstate(user->state);
                data->SetorganizationID(user->organizationID);
                data->Setrole(user->role);
                data->SetappContainer(user->appContainer);
                // The external-system user id is taken from the service only while
                // isExternalSystemUserIDUpdated is not true. Once it is set, the stored id is
                // kept.
                if (!data->isExternalSystemUserIDUpdated().ValueOrDefault())
                    data->SetexternalSystemUserID(user->ExternalSystemUserID);
            }
        }
    }
    // Progress is reported only on failure, but the settings are saved either way.
    if (!isSuccess) StageProgress(currentStage, errorString, false);
    saveSettings(record);
}

// --- Definitions --------------------------------------------------------------

void TZQXSyncThread::DoGetDefinitions() {
    TTarvickObjectManager& om = manager();
    errorString.clear();
    int status = 0;
    TZQXValueListTypes valueListTypes(*tokenObj);
    isSuccess = valueListTypes.GetValueListTypes(status, errorString);
    if (isSuccess) {
        // The old value-list mappings are removed and the new ones saved in one transaction, which
        // is committed after the flush.
        StoreTransaction tx;
        for (TIBF_ValueListMapping* old : om.FindAll<TIBF_ValueListMapping>())
            om.Remove(old);
        // An empty list from the service leaves no value-list mappings at all.
        for (const TZQXModel_ValueListMapping& m : valueListTypes.data) {
            auto mapping = std::make_unique<TIBF_ValueListMapping>();
            mapping->SetClassIdentifier(m.ClassIdentifier);
            mapping->SetColumnName(m.ColumnName);
            mapping->SetDataType(m.DataType);
            om.Save(mapping.get());
            // Released only after Save, so an exception in Save still frees the object.
            mapping.release(); // the object manager owns it now
        }
        om.Flush();
        tx.Commit();

        errorString.clear();
        TZQXAreaItemTypes areaItemTypes(*tokenObj);
        // Area-item types are requested only after the value-list mappings are stored. A failure
        // here leaves those new mappings committed.
        isSuccess = areaItemTypes.GetAreaItemTypes(status, errorString);
        if (isSuccess) {
            // A separate transaction replaces the old modules with the new modules, their class
            // mappings and their properties together.
            StoreTransaction modules;
            for (TIBF_AreaItemClassMappingModule* old : om.FindAll<TIBF_AreaItemClassMappingModule>())
                om.Remove(old);
            for (const TZQXModel_AreaItemClassMappingModule& m : areaItemTypes.data) {
                auto module = std::make_unique<TIBF_AreaItemClassMappingModule>();
                module->SetMappingModule(m.MappingModule);
                for (const TZQXModel_AreaItemClassMapping& c : m.ClassMappings) {
                    // Each child is appended to its parent's list before its fields are set. The
                    // whole tree is then saved through its module by SaveGraph.
                    auto* mapping = new TIBF_AreaItemClassMapping();
                    module->ClassMappings().append(mapping);
                    mapping->SetTargetType(c.TargetType);
                    mapping->SetClassIdentifier(c.ClassIdentifier);
                    mapping->SetDisplayGroups(c.DisplayGroups);
                    mapping->SetIsControl(c.IsControl);
                    for (const TZQXModel_MappingProperty& p : c.Properties) {
                        auto* property = new TIBF_MappingProperty();
                        mapping->Properties().append(property);
                        property->SetName(p.Name);
                        property->SetColumnName(p.ColumnName);
                        property->SetDataType(p.DataType);
                        property->SetDisplayGroup(p.DisplayGroup);
                        property->SetValueListClassType(p.ValueListClassType);
                        property->SetAllowManualVLEntries(p.AllowManualVLEntries);
                        property->SetIsReadOnly(p.IsReadOnly);
                    }
                }
                SaveGraph(module);
            }
            om.Flush();
            modules.Commit();
        }
    }
    // isSuccess holds the value-list result when that request failed, and otherwise the area-item
    // result.
    if (!isSuccess) StageProgress(currentStage, errorString, false);
    TQOSettings* record = reloadSettings();
    if (record && record->GetSyncState()) record->GetSyncState()->SetIsClassMappingsLoaded(isSuccess);
    saveSettings(record);
    // Both mapping tables are initialised again whatever the outcome, after the store has changed.
    valueListClassMappings.Initialize();
    areaItemClassMappings.Initialize();
}

// --- Value lists ----------------------------------------------------------------

void TZQXSyncThread::DoGetValueListItems() {
    // Starts true and turns false only on a failed download; refused names do not count as
    // failures.
    isSuccess = true;
    const QList<TIBF_ValueListMapping*> mappings = manager().FindAll<TIBF_ValueListMapping>();
    // For the second of five mappings, one named "Colors", the progress text reads "Colors (2 of
    // 5)".
    const qsizetype n = mappings.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QString classIdentifier = mappings[k]->ClassIdentifier();
        const QString columnName = mappings[k]->ColumnName();
        // One pass: markers such as "%2" in the service's identifier stay as they are.
        StageProgress(
            currentStage,
            QStringLiteral("%1 (%2 of %3)").arg(classIdentifier, QString::number(k + 1), QString::number(n)),
            isSuccess);
        // The identifier becomes a CSV file name below. A name that is not a plain file name, or
        // that is "searchIndex" in any letter case, is logged and skipped.
        if (!IsPlainFileName(classIdentifier) ||
            classIdentifier.compare(QStringLiteral("searchIndex"), Qt::CaseInsensitive) == 0) {
            Log(TLogType::ltExcept, QStringLiteral("Value-list name refused: \"%1\"").arg(classIdentifier));
            continue;
        }
        errorString.clear();
        int status = 0;
        TZQXValueListItems items(*tokenObj);
        // The first failed download is reported and ends the loop. CSV files already written for
        // earlier mappings stay.
        if (!items.GetAllValueListItems(classIdentifier, status, errorString)) {
            StageProgress(currentStage, errorString, isSuccess);
            isSuccess = false;
            break;
        }
        // Each file starts with the UTF-8 byte-order mark, followed by one CR LF-ended line per
        // entry in the service's order.
        QByteArray text("\xEF\xBB\xBF");
        for (const TZQXModel_ValueListItem& item : items.data)
            text += valueListLine(columnName, item).toUtf8() + "\r\n";
        const QString path = GetCSVFileName(classIdentifier);
        QString error;
        // The file is replaced whole. A write failure throws and ends the stage instead of setting
        // isSuccess.
        if (!ReplaceWholeFile(path, text, &error))
            throw EDataFolderError(QStringLiteral("Cannot write \"%1\": %2").arg(path, error));
    }
    TQOSettings* record = reloadSettings();
    if (record && record->GetSyncState()) record->GetSyncState()->SetIsValueListsDownloaded(isSuccess);
    saveSettings(record);
}

void TZQXSyncThread::DoUpdateValueLists() {
    DoGetValueListItems();
}

// --- Catalog ------------------------------------------------------------------

void TZQXSyncThread::DoGetAreaItems() {
    isSuccess = true;
    errorString.clear();
    TZQXAreaItems areaItems(*tokenObj);
    QStringList valueLists;
    // The value-list CSV names are passed to SetKeptFiles before the ZIP download; the mapping
    // "Colors" gives "Colors.csv".
    for (const TIBF_ValueListMapping* mapping : manager().FindAll<TIBF_ValueListMapping>())
        valueLists << mapping->ClassIdentifier() + QStringLiteral(".csv");
    areaItems.SetKeptFiles(valueLists);
    if (!areaItems.AreaItemsForUserAsZIP(errorString)) {
        isSuccess = false;
        // Each failed attempt says why; the flag stays as it was.
        StageProgress(currentStage, errorString, false);
        return;
    }
    TQOSettings* record = reloadSettings();
    // The flag is only ever set to true here; a failure returns above without touching it.
    if (record && record->GetSyncState()) record->GetSyncState()->SetIsAreaItemsDownloaded(true);
    saveSettings(record);
}

void TZQXSyncThread::DoUpdateAreaItems() {
    DoGetAreaItems();
}

// --- Programs -----------------------------------------------------------------

namespace {

// List and object members are stored as JSON text and scalars as they are. The program's ID is not
// set here; the caller sets it.
void fillProgram(TIBF_Program& p, const shapes::TZQXModel_Program& m) {
    using shapes::toJsonText;
    p.SetTitle(m.title);
    p.SetDescription(m.description);
    p.SetModulePermissions(toJsonText(m.permissions));
    p.SetValueListValues(toJsonText(m.valueListValues));
    p.SetValueListOverrideManualEntries(toJsonText(m.valueListOverrideManualEntries));
    p.SetMeasureLibrary(toJsonText(m.measures));
    p.SetIsMultiFamily(m.isMultiFamily);
    p.SetFundingSources(toJsonText(m.fundingSources));
    p.SetReports(toJsonText(m.reports));
    p.SetClassIdentifiers(toJsonText(m.classIdentifiers));
    p.SetUsesRecommendations(m.UsesRecommendations);
    p.SetUseFundingSourceFilteringForExistingItems(m.useFundingSourceFilteringForExistingItems);
    p.SetIsMultiInstallerMode(m.IsMultiInstallerMode);
    p.SetBuildingInfoClassIDForNewFiles(m.BuildingInfoClassIDForNewFiles);
    p.SetSExpressionsBuildingInfoForNewFiles1(m.SExpressionsBuildingInfoForNewFiles1);
    p.SetSExpressionsBuildingInfoForNewFiles2(m.SExpressionsBuildingInfoForNewFiles2);
    p.SetSExpressionsBuildingInfoForNewFiles3(m.SExpressionsBuildingInfoForNewFiles3);
    p.SetSExpressionsBuildingInfoForNewFiles4(m.SExpressionsBuildingInfoForNewFiles4);
    p.SetSExpressionsBuildingInfoForNewFiles5(m.SExpressionsBuildingInfoForNewFiles5);
    p.SetClientInfoClassIDForNewFiles(m.ClientInfoClassIDForNewFiles);
    p.SetSExpressionsClientInfoForNewFiles1(m.SExpressionsClientInfoForNewFiles1);
    p.SetSExpressionsClientInfoForNewFiles2(m.SExpressionsClientInfoForNewFiles2);
    p.SetSExpressionsClientInfoForNewFiles3(m.SExpressionsClientInfoForNewFiles3);
    p.SetSExpressionsClientInfoForNewFiles4(m.SExpressionsClientInfoForNewFiles4);
    p.SetSExpressionsClientInfoForNewFiles5(m.SExpressionsClientInfoForNewFiles5);
    p.SetFilterColumn(m.FilterColumn);
    p.SetTaxInstallationExpression(m.TaxInstallationExpression);
    p.SetTaxMaterialExpression(m.TaxMaterialExpression);
    p.SetAllowedActionList(m.AllowedActionList);
    p.SetProgramOptions(m.ProgramOptions);
    p.SetEnergySavingParameters(m.EnergySavingParameters);
    p.SetBuildingInfoFlags(m.BuildingInfoFlags);
    p.SetProgramLookupTables(m.ProgramLookupTables);
    p.SetTaxInstallation(m.TaxInstallation);
    p.SetTaxMaterial(m.TaxMaterial);
    p.SetIsHideOperatingScheduleFunctionality(m.IsHideOperatingScheduleFunctionality);
    p.SetLogos(toJsonText(m.Logos));
    p.SetAuditScriptItems(toJsonText(m.AuditScriptItems));
    p.SetClientInfoScripts(toJsonText(m.ClientInfoScripts));
    p.SetBuildingInfoScripts(toJsonText(m.BuildingInfoScripts));
    p.SetAreaItemScripts(toJsonText(m.AreaItemScripts));
    p.SetProjectInfoScripts(toJsonText(m.ProjectInfoScripts));
}

} // namespace

void TZQXSyncThread::DoGetPrograms() {
    isSuccess = true;
    errorString.clear();
    int status = 0;
    TZQXPrograms programs(*tokenObj);
    // A failed list leaves isSuccess false, so the stored programs are not touched below.
    if (!programs.GetAssignedPrograms(status, errorString)) {
        isSuccess = false;
        StageProgress(currentStage, errorString, false);
    } else {
        for (const TZQXModel_ProgramDescriptor& d : programs.programDescriptors) {
            errorString.clear();
            // Each definition is appended in descriptor order. The first failure stops the loop
            // and, through isSuccess, also stops the replacement.
            if (!programs.GetProgram(d.id, status, errorString)) {
                StageProgress(currentStage, errorString, true);
                isSuccess = false;
                break;
            }
        }
    }
    // The stored programs are replaced only by a complete new list, in one
    // transaction: a failed or retried stage keeps the old ones.
    if (isSuccess) {
        TTarvickObjectManager& om = manager();
        // Declared before the transaction, so it is destroyed only after the transaction object is
        // gone.
        ForeignKeysSuspended keepFileLinks; // files keep their program links across the replacement
        StoreTransaction tx;
        for (TIBF_Program* old : om.FindAll<TIBF_Program>())
            om.Remove(old);
        // Bounded by both lists. After a complete fetch they have the same length, and programs[i]
        // is the definition of programDescriptors[i].
        for (std::size_t i = 0; i < programs.programs.size() && i < programs.programDescriptors.size(); ++i) {
            // A program stored under an id of its own would differ on every run
            // and lose the files' links to it: one without a GUID is refused.
            const QString& idText = programs.programDescriptors[i].id;
            const std::optional<QUuid> id = json::parseGuid(idText);
            if (!id || id->isNull()) {
                Log(TLogType::ltExcept,
                    QStringLiteral("Program refused: its id \"%1\" from the service is not a GUID")
                        .arg(idText));
                // A refused program is left out without failing the stage; the others are still
                // stored.
                continue;
            }
            auto program = std::make_unique<TIBF_Program>();
            fillProgram(*program, *programs.programs[i]);
            // The descriptor's GUID becomes the stored ID and TarvickSaveWithID keeps it, so a
            // program has the same ID on every run.
            program->ID = *id;
            om.TarvickSaveWithID(program.get());
            program.release(); // the object manager owns it now
        }
        om.Flush();
        tx.Commit();
    }
    TQOSettings* record = reloadSettings();
    if (record && record->GetSyncState()) record->GetSyncState()->SetIsProgramsDownloaded(isSuccess);
    saveSettings(record);
}

// --- Audit files --------------------------------------------------------------

void TZQXSyncThread::DoFindObject(const orm::EntityDescriptor* objectClass, const QString& objectID,
                                  orm::Entity*& foundObject) {
    foundObject = FindOrStoreObject(objectClass, objectID);
}

bool TZQXSyncThread::downloadFiles(const QString& onlyId) {
    isSuccess = true;
    // The id and type lists are emptied here and refilled as each file is stored. This also clears
    // the id that DoGetSpecificFile passed in.
    fileIDs.clear();
    fileTypes.clear();
    errorString.clear();
    int status = 0;
    TZQXFiles files(*tokenObj);
    // Only open files are listed.
    if (!files.GetAssignedFiles(true, status, errorString)) {
        isSuccess = false;
        StageProgress(currentStage, errorString, false);
        return false;
    }
    reloadSettings();
    orm::Entity* anchor = startupObject().anchorObject;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime scaleDay1000(QDate(1902, 9, 26), QTime(0, 0), QTimeZone::utc());
    for (const TZQXModel_FileDescriptor& d : files.fileDescriptors) {
        // When an id is given, only the descriptor with that id counts, compared without letter
        // case.
        if (!onlyId.isEmpty() && d.id.toLower() != onlyId.toLower()) continue;
        // The date filter applies only when FDaysAfterToday is positive; otherwise every listed
        // file is fetched.
        if (static_cast<qint64>(FDaysAfterToday) > 0) {
            const QDateTime date = QDateTime::fromString(d.fileInfo.SiteAssessmentDate, Qt::ISODateWithMs);
            // A file is skipped when its date does not parse, falls before the fixed earliest date
            // above, or lies more than FDaysAfterToday days ahead; past dates pass. With 7 days, a
            // date eight days from now is skipped.
            if (!date.isValid() || date < scaleDay1000 ||
                now.msecsTo(date) > static_cast<qint64>(FDaysAfterToday * 86400000.0))
                continue;
        }
        errorString.clear();
        // Cleared each time so that value(0) below is this file's reply.
        files.files.clear(); // one file's text at a time
        if (!files.GetFile(d.id, d.fileInfo.fileType, status, errorString)) {
            isSuccess = false;
            StageProgress(currentStage, errorString, false);
            // The first failed download stops the loop; files stored before it stay.
            break;
        }
        // value(0) gives an empty text if the list holds nothing.
        TIBF_File* file = StoreFileGraph(files.files.value(0), anchor);
        // Only a single-file download sets the application's current file.
        if (file && !onlyId.isEmpty() && GApplication) GApplication->currentFile = file;
        // The id and type are recorded even when StoreFileGraph returns null.
        fileIDs.append(d.id);
        fileTypes.append(d.fileInfo.fileType);
    }
    return isSuccess;
}

void TZQXSyncThread::DoGetFiles() {
    downloadFiles(QString());
    TQOSettings* record = reloadSettings();
    if (record && record->GetSyncState()) record->GetSyncState()->SetIsFilesDownloaded(isSuccess);
    saveSettings(record);
}

void TZQXSyncThread::DoGetSpecificFile() {
    isSuccess = true;
    // This stage needs exactly one id in fileIDs, set by its caller. With no id or several ids it
    // fails at once.
    if (fileIDs.size() != 1) {
        isSuccess = false;
        errorString = QStringLiteral("Missing fileid during GetSpecificFile");
        StageProgress(currentStage, errorString, false);
        return;
    }
    // Taken out before calling downloadFiles, which empties fileIDs.
    const QString id = fileIDs.first();
    downloadFiles(id);
    TQOSettings* record = reloadSettings();
    if (record && record->GetSyncState()) record->GetSyncState()->SetIsFilesDownloaded(isSuccess);
    saveSettings(record);
}

// --- Photos -------------------------------------------------------------------

QStringList GetFilesPhotoList() {
    // Files in the Done state are left out of the photo list.
    return PhotoNamesOfFiles(manager().FindAll<TIBF_File>(), true);
}

QStringList PhotoNamesOfFiles(const QList<TIBF_File*>& files, bool skipDone) {
    QStringList names;
    for (TIBF_File* file : files) {
        if (skipDone && file->FileState() == TEnumFileState::Done) continue;
        // Photo notes are read from the area-item notes, file notes and area notes alike; an unset
        // field reads as its default.
        for (const Nullable<QString>* notes :
             {&file->AreaItemNotes(), &file->FileNotes(), &file->AreaNotes()}) {
            TAreaItemNoteHelper helper;
            helper.FromJson(notes->ValueOrDefault());
            for (const TAreaItemPhotoNote* note : helper.GetPhotoNotes())
                appendUnique(names, PhotoNameOf(note->photoPath));
        }
        const QString documents = file->SignableDocuments().ValueOrDefault();
        if (documents.isEmpty()) continue;
        // Text that does not parse as signable documents is skipped for this file.
        const auto signable = shapes::fromJsonText<shapes::TSignableDocuments>(documents);
        if (!signable) continue;
        // Only the pages of documents stored as photos or as PDF name photos.
        for (const shapes::TSignableDocument& document : signable->documents)
            if (document.isStoredAsPhotos || document.isPDF)
                for (const QString& page : document.pages)
                    appendUnique(names, PhotoNameOf(page));
    }
    return names;
}

void TZQXSyncThread::DoGetPhotos() {
    isSuccess = true;
    QStringList list = GetFilesPhotoList();
    // Names already present in this folder with a size above zero are dropped from the list next.
    const QString folder = GetPhotoPath();
    // An empty file holds no photo: it is fetched again.
    for (const QFileInfo& present : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (present.size() > 0) list.removeOne(present.fileName());
    TZQXPhotos photos(*tokenObj);
    const qsizetype m = list.size();
    // The cancel flag is checked before each photo; photos written before the cancel stay.
    for (qsizetype i = 0; i < m && !FCancelled; ++i) {
        // For the third of ten missing photos the progress text reads "(3 of 10)".
        StageProgress(currentStage, QStringLiteral("(%1 of %2)").arg(i + 1).arg(m), isSuccess);
        // A failed download is not reported and does not clear isSuccess. The file stays missing
        // and is requested again on the next run.
        errorString.clear();
        QByteArray bytes;
        // A reply without bytes is no photo; an empty file would keep a later run from asking again.
        if (photos.GetPhoto(QStringLiteral("portal://") + list[i], errorString, bytes) && !bytes.isEmpty())
            writeDataFile(folder, list[i], bytes);
    }
    // A cancelled run returns before the flag is set, so the flag stays as it was.
    if (endedByCancel()) return;
    TQOSettings* record = reloadSettings();
    // Set to true even when some photos failed.
    if (record && record->GetSyncState()) record->GetSyncState()->SetIsPhotosDownloaded(true);
    saveSettings(record);
}

// --- Logos --------------------------------------------------------------------

void TZQXSyncThread::DoGetMissingLogos() {
    isSuccess = true;
    TLogoHelper logos;
    logos.Initialize();
    // The names returned are the logos to fetch; an empty list skips the downloads.
    const QStringList missing = logos.IntegrateProgramAndFileLogos();
    if (!missing.isEmpty()) {
        TZQXPhotos photos(*tokenObj);
        for (const QString& name : missing) {
            if (FCancelled) break;
            // Each logo has its own try block, so one that throws is logged and the rest are still
            // fetched.
            try {
                errorString.clear();
                QByteArray bytes;
                if (photos.GetPhoto(QStringLiteral("portal://") + name, errorString, bytes) &&
                    !bytes.isEmpty())
                    writeDataFile(GetLogoPath(), name, bytes);
            } catch (const Exception& e) {
                Log(TLogType::ltExcept, QStringLiteral("Logo \"%1\" not loaded: %2").arg(name, e.message()));
            }
        }
        // Initialised again after the downloads, once the new logo files are written.
        logos.Initialize();
    }
    if (endedByCancel()) return;
    TQOSettings* record = reloadSettings();
    // Set to true even when some logos failed to load.
    if (record && record->GetSyncState()) record->GetSyncState()->SetIsLogosDownloaded(true);
    saveSettings(record);
}

} // namespace vorn::sync
