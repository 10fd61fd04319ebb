/*
 * Maps the account settings of the local store and the records that hang off it to their tables.
 * These are the sync progress, the user's profile, the per-file states and the per-class table
 * hashes. Each describe method gives its class the shared settings markers, an id column of its
 * own, and its columns under their stored names. Members shown in the Options view also get their
 * group, display name and required rule. RegisterSettingsEntities registers the five classes with
 * the mapping layer in one call.
 */
#include "domain/store/settings.h"

namespace vorn {

using orm::CascadeOwned;

namespace {

// The settings records' class markers beyond those of every entity.
template <class C> void describeSettingsClass(orm::EntityBuilder<C>& b) {
    // Every settings class starts in the "VORNSettings" unit; TBOTableHash calls unit again after
    // this helper with its own name.
    b.unit(QStringLiteral("VORNSettings"));
    b.template attr<StandAlonePersistenceAttribute>();
    // Joined tables: a subclass keeps its own columns in its own table, joined to the base table
    // by id.
    b.template attr<orm::InheritanceAttribute>(orm::TInheritanceStrategy::JoinedTables);
    b.directSetters();
}

// An account member of the Options view: detail view, "Account" group, its
// display name and the required-field rule.
template <class M> void account(M&& m, const char* displayName, bool required = true) {
    // Account members appear in the detail view under the "Account" group. They are required
    // fields unless the caller passes false, as PortalOid does.
    m.template attr<VisibleInDetailViewAttribute>(true);
    m.template attr<DisplayGroupAttribute>(QStringLiteral("Account"), QStringLiteral("64_0042_icon"));
    m.template attr<DisplayNameAttribute>(QString::fromUtf8(displayName));
    if (required)
        m.template attr<RuleRequiredFieldAttribute>(QString(), TRuleResultType::rrtError, QString());
}

// Status members share a group but stay hidden from the detail view. The group is still named so
// they sort there if made visible.
template <class M> void status(M&& m, const char* displayName) {
    m.template attr<VisibleInDetailViewAttribute>(false);
    m.template attr<DisplayGroupAttribute>(QStringLiteral("Status"), QStringLiteral("64_0015_icon"));
    m.template attr<DisplayNameAttribute>(QString::fromUtf8(displayName));
}

} // namespace

TQOSettings::TQOSettings() {
    // A new settings record starts on the first camera and with site assessments two days ahead.
    FCameraIndex = 0;
    FSiteAssessmentDaysFromNow = 2;
}

TQOSettings::~TQOSettings() = default;

VORN_DEFINE_LIST(TQOSettings, TQOFileState, FileStates)
VORN_DEFINE_STORED_REFERENCE(TQOSettings, TQOSyncState, SyncState)
VORN_DEFINE_STORED_REFERENCE(TQOSettings, TQOUserData, UserData)

void TQOSettings::describe(orm::EntityBuilder<TQOSettings>& b) {
    using C = TQOSettings;
    describeSettingsClass(b);
    b.attr<DisplayNameAttribute>(QStringLiteral("Account"));
    b.attr<DisplayGroupOrderAttribute>(QStringLiteral("Account~~##~~Connection"));
    b.id(&C::ID, QStringLiteral("VORNSettings_ID"));

    // The stored column "IBLITE_Password" keeps its field name but is reached through the property
    // "Password". Lookups by property name and SQL by column name therefore use different names
    // for one value.
    auto password = b.column(QStringLiteral("IBLITE_Password"), &C::FIBLITE_Password);
    password.fieldName(QStringLiteral("FIBLITE_Password")).propertyName(QStringLiteral("Password"));
    // PasswordAttribute is what marks the member for masked display; the Account group and
    // required rule come from the account helper below.
    password.attr<PasswordAttribute>();
    account(password, "Password");
    account(b.column(QStringLiteral("PortalURL"), &C::FPortalURL), "Portal URL");
    account(b.column(QStringLiteral("VORNDir"), &C::FVORNDir), "VORN Dir");
    account(b.column(QStringLiteral("VORNVersion"), &C::FVORNVersion), "VORN Version");
    account(b.column(QStringLiteral("IsMultiInspectorMode"), &C::FIsMultiInspectorMode),
            "Mult-User Inspection Mode");
    account(b.column(QStringLiteral("IsMultiInstallerMode"), &C::FIsMultiInstallerMode),
            "Mult-User Inspection Mode");
    account(b.column(QStringLiteral("Username"), &C::FUsername), "Username");
    // The column and the property have different names: the property is
    // IsPicklistLibraryDownloadCompleted, the stored column IsPicklistLibraryDownloaded.
    b.column(QStringLiteral("IsPicklistLibraryDownloaded"), &C::FIsPicklistLibraryDownloaded)
        .propertyName(QStringLiteral("IsPicklistLibraryDownloadCompleted"));
    b.column(QStringLiteral("CurrentPicklistLibraryClass"), &C::FCurrentPicklistLibraryClass);
    b.column(QStringLiteral("IsLODownloadCompleted"), &C::FIsLODownloadCompleted);
    b.column(QStringLiteral("IsAnchorDownloadCompleted"), &C::FIsAnchorDownloadCompleted);
    b.column(QStringLiteral("UpdateLibraryRequested"), &C::FUpdateLibraryRequested);
    // The "LibraryVersion" column is exposed as PortalLibraryVersion and listed under Status, not
    // Account.
    status(b.column(QStringLiteral("LibraryVersion"), &C::FLibraryVersion)
               .propertyName(QStringLiteral("PortalLibraryVersion")),
           "Portal Library Version");
    b.column(QStringLiteral("IsPortalVersionKnown"), &C::FIsPortalVersionKnown);
    account(b.column(QStringLiteral("Company"), &C::FCompany), "Company");
    b.column(QStringLiteral("IsUserAndPasswordCorrect"), &C::FIsUserAndPasswordCorrect);
    b.column(QStringLiteral("LastSync"), &C::FLastSync);
    // The portal id is masked like the password but, unlike the other account members, is not a
    // required field.
    auto portalOid = b.column(QStringLiteral("PortalOid"), &C::FPortalOid);
    portalOid.attr<PasswordAttribute>();
    account(portalOid, "Portal Oid", false);
    // File states belong to the settings record and are cascaded with it. The foreign column sits
    // on each file-state row, and the list is loaded together with the settings. The detail view
    // shows it as a list named "Suggested Measures".
    b.manyValuedAssociation(QStringLiteral("FileStates"), &C::FFileStates)
            .cascade(CascadeOwned)
            .foreignJoinColumn(QStringLiteral("LIST_QO_FileState_States_ID"))
            .eager()
        << Meta().detail().list().name("Suggested Measures");
    b.column(QStringLiteral("UsageCounter"), &C::FUsageCounter);
    account(b.column(QStringLiteral("DefaultURL"), &C::FDefaultURL), "Default URL");
    status(b.column(QStringLiteral("AppID"), &C::FAppID), "App ID");
    b.column(QStringLiteral("IsDeviceRegistered"), &C::FIsDeviceRegistered);
    b.column(QStringLiteral("AccountLocked"), &C::FAccountLocked);
    // The sync state is owned by the settings record and cascaded with it. Its id is held in the
    // settings row's IBF_SyncState_ID column.
    b.association(QStringLiteral("SyncState"), &C::FSyncState)
        .cascade(CascadeOwned)
        .joinColumn(QStringLiteral("IBF_SyncState_ID"));
    b.column(QStringLiteral("CameraIndex"), &C::FCameraIndex);
    b.column(QStringLiteral("UserID"), &C::FUserID);
    b.column(QStringLiteral("FullName"), &C::FFullName);
    b.column(QStringLiteral("ApplyPriceMethod"), &C::FApplyPriceMethod);
    // The user data is owned in the same way, through the IBF_UserData_ID column of the settings
    // row.
    b.association(QStringLiteral("UserData"), &C::FUserData)
        .cascade(CascadeOwned)
        .joinColumn(QStringLiteral("IBF_UserData_ID"));
    b.column(QStringLiteral("LastSyncLog"), &C::FLastSyncLog);
    b.column(QStringLiteral("IsVKAutoShowModeEnabledOnWindows"), &C::FIsVKAutoShowModeEnabledOnWindows);
    b.column(QStringLiteral("SiteAssessmentDaysFromNow"), &C::FSiteAssessmentDaysFromNow);
    b.column(QStringLiteral("LocalNotes"), &C::FLocalNotes);
    b.column(QStringLiteral("LocalProjectInfoNotes"), &C::FLocalProjectInfoNotes);
    b.column(QStringLiteral("LocalBuildingInfoNotes"), &C::FLocalBuildingInfoNotes);
    b.column(QStringLiteral("LocalClientInfoNotes"), &C::FLocalClientInfoNotes);
}

void TQOSyncState::describe(orm::EntityBuilder<TQOSyncState>& b) {
    using C = TQOSyncState;
    describeSettingsClass(b);
    // Each settings class names its own id column, so the joined tables do not share an id column
    // name.
    b.id(&C::ID, QStringLiteral("QOSyncState_ID"));
    b.column(QStringLiteral("IsProgramsDownloaded"), &C::FIsProgramsDownloaded);
    b.column(QStringLiteral("IsClassMappingsLoaded"), &C::FIsClassMappingsLoaded);
    b.column(QStringLiteral("LastAreaItemClassIdentifier"), &C::FLastAreaItemClassIdentifier);
    b.column(QStringLiteral("IsAreaItemsDownloaded"), &C::FIsAreaItemsDownloaded);
    b.column(QStringLiteral("IsFirstSyncDone"), &C::FIsFirstSyncDone);
    b.column(QStringLiteral("IsUpdateInProgress"), &C::FIsUpdateInProgress);
    b.column(QStringLiteral("IsValueListsDownloaded"), &C::FIsValueListsDownloaded);
    b.column(QStringLiteral("IsPhotosDownloaded"), &C::FIsPhotosDownloaded);
    b.column(QStringLiteral("IsFilesDownloaded"), &C::FIsFilesDownloaded);
    b.column(QStringLiteral("IsUserLoaded"), &C::FIsUserLoaded);
    b.column(QStringLiteral("IsLogosDownloaded"), &C::FIsLogosDownloaded);
}

void TQOUserData::describe(orm::EntityBuilder<TQOUserData>& b) {
    using C = TQOUserData;
    describeSettingsClass(b);
    b.id(&C::ID, QStringLiteral("QOUserData_ID"));
    b.column(QStringLiteral("FullName"), &C::FFullName);
    b.column(QStringLiteral("organizationID"), &C::ForganizationID);
    b.column(QStringLiteral("email"), &C::Femail);
    b.column(QStringLiteral("fax"), &C::Ffax);
    b.column(QStringLiteral("phone2"), &C::Fphone2);
    b.column(QStringLiteral("phone1"), &C::Fphone1);
    b.column(QStringLiteral("state"), &C::Fstate);
    b.column(QStringLiteral("zip"), &C::Fzip);
    b.column(QStringLiteral("role"), &C::Frole);
    b.column(QStringLiteral("organization"), &C::Forganization);
    b.column(QStringLiteral("city"), &C::Fcity);
    b.column(QStringLiteral("address"), &C::Faddress);
    b.column(QStringLiteral("appContainer"), &C::FappContainer);
    b.column(QStringLiteral("externalSystemUserPWD"), &C::FexternalSystemUserPWD);
    b.column(QStringLiteral("externalSystemUserID"), &C::FexternalSystemUserID);
    b.column(QStringLiteral("isExternalSystemUserIDUpdated"), &C::FisExternalSystemUserIDUpdated);
}

void TQOFileState::describe(orm::EntityBuilder<TQOFileState>& b) {
    using C = TQOFileState;
    describeSettingsClass(b);
    b.attr<DisplayNameAttribute>(QStringLiteral("File State"));
    // An empty group order keeps the file state from taking any account group order.
    b.attr<DisplayGroupOrderAttribute>(QString());
    b.id(&C::ID, QStringLiteral("QOFileState_ID"));
    // The operator adds display metadata on top of the column mapping; here it is only a readable
    // name.
    b.column(QStringLiteral("FileOid"), &C::FFileOid) << Meta().name("File Oid");
    b.column(QStringLiteral("MarkedAsDone"), &C::FMarkedAsDone) << Meta().name("Marked as Done");
    b.column(QStringLiteral("IsNewAndLocal"), &C::FIsNewAndLocal);
    b.column(QStringLiteral("InstallationCheckListState"), &C::FInstallationCheckListState);
    b.column(QStringLiteral("IsModified"), &C::FIsModified);
    b.column(QStringLiteral("DynamicUIConfiguration"), &C::FDynamicUIConfiguration);
}

void TBOTableHash::describe(orm::EntityBuilder<TBOTableHash>& b) {
    using C = TBOTableHash;
    describeSettingsClass(b);
    // This overrides the "VORNSettings" unit set by describeSettingsClass, so the table-hash class
    // lives in a unit of its own.
    b.unit(QStringLiteral("BOTableHash"));
    // The display group order repeats the account one, so the table hashes show in the same groups
    // as the settings.
    b.attr<DisplayNameAttribute>(QStringLiteral("Tabel Hashes"));
    b.attr<DisplayGroupOrderAttribute>(QStringLiteral("Account~~##~~Connection"));
    b.id(&C::ID, QStringLiteral("BOTableHash_ID"));
    b.column(QStringLiteral("TypeName"), &C::FTypeName);
    b.column(QStringLiteral("Hash"), &C::FHash);
}

VORN_DEFINE_ENTITY(TQOSettings)
VORN_DEFINE_ENTITY(TQOSyncState)
VORN_DEFINE_ENTITY(TQOUserData)
VORN_DEFINE_ENTITY(TQOFileState)
VORN_DEFINE_ENTITY(TBOTableHash)

void RegisterSettingsEntities() {
    // Each class is described once and one instance made and released, as
    // every entity module does at start.
    std::make_unique<TQOSettings>();
    std::make_unique<TQOFileState>();
    std::make_unique<TBOTableHash>();
    // All five classes are registered in one call, including the sync state and user data that are
    // reached only as references of the settings record.
    orm::registerEntityClasses<TQOSettings, TQOSyncState, TQOUserData, TQOFileState, TBOTableHash>();
}

} // namespace vorn
