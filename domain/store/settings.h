#pragma once

// The settings record of this machine (account, service address, flags), the
// synchronisation's progress, the user's profile, per-file local state and the
// table-hash record. Their setters only assign the field.

#include "domain/entities/entity_support.h"
#include "domain/store/secret_text.h"

namespace vorn {

class TQOFileState;
class TQOSyncState;
class TQOUserData;

class TQOSettings : public TBOBaseObject {
    VORN_ENTITY(TQOSettings)
public:
    TQOSettings();
    ~TQOSettings() override;

    QUuid ID;

    // The password lives in the member `IBLITE_Password`; the store file holds it encrypted.
    const QString& Password() const { return FIBLITE_Password.text; }
    void SetIBLITE_Password(const QString& value) { FIBLITE_Password = value; }
    void SetPassword(const QString& value) { FIBLITE_Password = value; }
    // The stored password cannot be read (its key file is gone or another
    // one): Password() is empty, and saving keeps the stored value until a
    // new password is set.
    bool PasswordUnreadable() const { return FIBLITE_Password.IsUnreadable(); }

    VORN_STORED_PROPERTY(QString, PortalURL)
    VORN_STORED_PROPERTY(QString, VORNDir)
    VORN_STORED_PROPERTY(qint32, VORNVersion)
    VORN_STORED_PROPERTY(QString, IsMultiInspectorMode)
    VORN_STORED_PROPERTY(QString, IsMultiInstallerMode)
    VORN_STORED_PROPERTY(QString, Username)

public:
    bool IsPicklistLibraryDownloadCompleted() const { return FIsPicklistLibraryDownloaded; }
    void SetIsPicklistLibraryDownloadCompleted(bool value) { FIsPicklistLibraryDownloaded = value; }

    VORN_STORED_PROPERTY(QString, CurrentPicklistLibraryClass)
    VORN_STORED_PROPERTY(bool, IsLODownloadCompleted)
    VORN_STORED_PROPERTY(bool, IsAnchorDownloadCompleted)
    VORN_STORED_PROPERTY(bool, UpdateLibraryRequested)

public:
    const QString& PortalLibraryVersion() const { return FLibraryVersion; }
    void SetPortalLibraryVersion(const QString& value) { FLibraryVersion = value; }

    VORN_STORED_PROPERTY(bool, IsPortalVersionKnown)
    VORN_STORED_PROPERTY(QString, Company)
    VORN_STORED_PROPERTY(bool, IsUserAndPasswordCorrect)
    VORN_STORED_PROPERTY(QDateTime, LastSync)
    VORN_STORED_PROPERTY(Nullable<QUuid>, PortalOid)
    VORN_LIST(TQOFileState, FileStates)
    VORN_STORED_PROPERTY(qint32, UsageCounter)
    VORN_STORED_PROPERTY(QString, DefaultURL)
    VORN_STORED_PROPERTY(Nullable<QString>, AppID)
    VORN_STORED_PROPERTY(Nullable<bool>, IsDeviceRegistered)
    VORN_STORED_PROPERTY(Nullable<bool>, AccountLocked)
    VORN_REFERENCE(TQOSyncState, SyncState)
    VORN_STORED_PROPERTY(Nullable<qint32>, CameraIndex)
    VORN_STORED_PROPERTY(Nullable<QString>, UserID)
    VORN_STORED_PROPERTY(Nullable<QString>, FullName)
    VORN_STORED_PROPERTY(Nullable<qint32>, ApplyPriceMethod)
    VORN_REFERENCE(TQOUserData, UserData)
    VORN_STORED_PROPERTY(Nullable<QString>, LastSyncLog)
    VORN_STORED_PROPERTY(Nullable<bool>, IsVKAutoShowModeEnabledOnWindows)
    VORN_STORED_PROPERTY(Nullable<qint32>, SiteAssessmentDaysFromNow)
    VORN_STORED_PROPERTY(Nullable<QString>, LocalNotes)
    VORN_STORED_PROPERTY(Nullable<QString>, LocalProjectInfoNotes)
    VORN_STORED_PROPERTY(Nullable<QString>, LocalBuildingInfoNotes)
    VORN_STORED_PROPERTY(Nullable<QString>, LocalClientInfoNotes)

public:
    QList<TQOFileState*>& GetFileStates() { return FileStates(); }
    TQOSyncState* GetSyncState() { return SyncState(); }
    TQOUserData* GetUserData() { return UserData(); }
    // Sets the identity to the empty GUID.
    void ClearID() { ID = QUuid(); }

private:
    SecretText FIBLITE_Password;
    bool FIsPicklistLibraryDownloaded = false;
    QString FLibraryVersion;
};

class TQOSyncState : public TBOBaseObject {
    VORN_ENTITY(TQOSyncState)
public:
    QUuid ID;

    VORN_STORED_PROPERTY(bool, IsProgramsDownloaded)
    VORN_STORED_PROPERTY(bool, IsClassMappingsLoaded)
    VORN_STORED_PROPERTY(QString, LastAreaItemClassIdentifier)
    VORN_STORED_PROPERTY(bool, IsAreaItemsDownloaded)
    VORN_STORED_PROPERTY(bool, IsFirstSyncDone)
    VORN_STORED_PROPERTY(bool, IsUpdateInProgress)
    VORN_STORED_PROPERTY(bool, IsValueListsDownloaded)
    VORN_STORED_PROPERTY(bool, IsPhotosDownloaded)
    VORN_STORED_PROPERTY(bool, IsFilesDownloaded)
    VORN_STORED_PROPERTY(Nullable<bool>, IsUserLoaded)
    VORN_STORED_PROPERTY(Nullable<bool>, IsLogosDownloaded)
};

class TQOUserData : public TBOBaseObject {
    VORN_ENTITY(TQOUserData)
public:
    QUuid ID;

    VORN_STORED_PROPERTY(QString, FullName)
    VORN_STORED_PROPERTY(QString, organizationID)
    VORN_STORED_PROPERTY(QString, email)
    VORN_STORED_PROPERTY(QString, fax)
    VORN_STORED_PROPERTY(QString, phone2)
    VORN_STORED_PROPERTY(QString, phone1)
    VORN_STORED_PROPERTY(QString, state)
    VORN_STORED_PROPERTY(QString, zip)
    VORN_STORED_PROPERTY(QString, role)
    VORN_STORED_PROPERTY(QString, organization)
    VORN_STORED_PROPERTY(QString, city)
    VORN_STORED_PROPERTY(QString, address)
    VORN_STORED_PROPERTY(QString, appContainer)
public:
    // Stored encrypted like the account password.
    Nullable<QString> externalSystemUserPWD() const {
        return FexternalSystemUserPWD.IsNull() ? Nullable<QString>()
                                               : Nullable<QString>(FexternalSystemUserPWD.Value().text);
    }
    void SetexternalSystemUserPWD(const Nullable<QString>& value) {
        FexternalSystemUserPWD =
            value.IsNull() ? Nullable<SecretText>() : Nullable<SecretText>(value.Value());
    }

private:
    Nullable<SecretText> FexternalSystemUserPWD;

public:
    VORN_STORED_PROPERTY(Nullable<QString>, externalSystemUserID)
    VORN_STORED_PROPERTY(Nullable<bool>, isExternalSystemUserIDUpdated)
};

// Local state of one audit file; the rows belong to the settings record's list.
class TQOFileState : public TBOBaseObject {
    VORN_ENTITY(TQOFileState)
public:
    QUuid ID;

    VORN_STORED_PROPERTY(Nullable<QUuid>, FileOid)
    VORN_STORED_PROPERTY(bool, MarkedAsDone)
    VORN_STORED_PROPERTY(Nullable<bool>, IsNewAndLocal)
    VORN_STORED_PROPERTY(Nullable<QString>, InstallationCheckListState)
    VORN_STORED_PROPERTY(Nullable<bool>, IsModified)
    VORN_STORED_PROPERTY(Nullable<QString>, DynamicUIConfiguration)
};

// Nothing reads or writes these rows; the clearing of local data keeps them.
class TBOTableHash : public TBOBaseObject {
    VORN_ENTITY(TBOTableHash)
public:
    QUuid ID;

    VORN_STORED_PROPERTY(QString, TypeName)
    VORN_STORED_PROPERTY(QString, Hash)
};

// Makes the settings classes known to the mapping layer (idempotent); the
// store calls it before it builds or checks the schema.
void RegisterSettingsEntities();

} // namespace vorn
