/*
 * Runs the program's start-up against the shared local store and keeps the state that start-up
 * produces. The application object opens the store and owns the start-up object.
 * StartWorkingAction finds or creates the settings record, then for a signed-in, first-synced user
 * it finds or stores the anchor entity, walks the anchor's graph with TObjectLoader and builds
 * both class-mapping registries. Entities created here before the object manager owns them are
 * tracked with the manager generation current at creation. Tracked entities the current manager
 * never mapped are deleted when the start-up object is destroyed.
 */
#include "domain/store/application.h"

#include "domain/app_log.h"
#include "domain/entities/anchor.h"
#include "domain/reflection.h"
#include "domain/store/class_mappings.h"
#include "domain/store/local_database.h"
#include "domain/store/settings.h"

#include <QUuid>

namespace vorn {

// Stays null until its creator sets it; LocalStoreUnavailable and StartWorkingAction check it
// before use.
TQOApplication* GApplication = nullptr;

QString LocalStoreUnavailable() {
    if (GApplication && !GApplication->StoreProblem().isEmpty()) return GApplication->StoreProblem();
    return QStringLiteral("The local database is not open");
}

namespace {

// Every store call in this file goes through here, so a missing store raises ELocalDatabaseError
// carrying the application's stored reason rather than a generic one.
TTarvickObjectManager& manager() {
    if (!objectStore) throw ELocalDatabaseError(LocalStoreUnavailable());
    return objectStore->ObjectManager();
}

// A fresh random GUID in its braced, upper-case text form.
QString newAppId() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

} // namespace

// ---------------------------------------------------------------------------
// TStartupObject

TStartupObject::~TStartupObject() {
    releaseUnstored();
}

// Gives up ownership and records the manager generation, or 0 with no store, so that
// releaseUnstored can later tell which manager the entity was created under.
template <class T> T* TStartupObject::track(std::unique_ptr<T> entity) {
    T* raw = entity.release();
    m_pending.append(Pending{raw, objectStore ? objectStore->managerGeneration() : 0});
    return raw;
}

void TStartupObject::releaseUnstored() {
    // An entity the current manager now holds belongs to it; one that a
    // replaced manager may have held and destroyed cannot be told apart, so it
    // is left alone.
    for (const Pending& p : m_pending)
        if (objectStore && p.generation == objectStore->managerGeneration() &&
            !objectStore->ObjectManager().IsMapped(p.entity))
            delete p.entity;
    m_pending.clear();
}

// Each step runs only if the previous one passed, so a later call can resume where an earlier call
// stopped.
void TStartupObject::StartWorkingAction() {
    if (!objectStore) return; // running without the store: the user has been told why
    const bool hasSettings = CheckSettings();
    // An existing record without an application id gets one and is stored at once.
    if (hasSettings && m_settings->AppID().IsNull()) {
        m_settings->SetAppID(newAppId());
        manager().SaveOrUpdate(m_settings);
        manager().Flush();
    }
    // A new record is only created here; the anchor and mapping steps wait for a later call.
    if (!hasSettings) {
        InitializeSettings();
        return;
    }
    if (!m_settings->IsUserAndPasswordCorrect()) return;
    TQOSyncState* syncState = m_settings->SyncState();
    if (!syncState || !syncState->IsFirstSyncDone()) return;
    if (!CheckAnchorObject()) return;
    // The value-list registry must be built first, because building the area-item registry calls
    // valueListClassMappings.GetHasMapping.
    valueListClassMappings.Initialize();
    areaItemClassMappings.Initialize();
    if (GApplication) GApplication->RehashFiles();
}

bool TStartupObject::CheckSettings() {
    // Queries the store only when no record is held yet, so repeated calls reuse the cached
    // pointer.
    if (!m_settings) m_settings = manager().Find<TQOSettings>().Take(1).UniqueResult();
    if (!m_settings) return false;
    // The new related records are tracked because the manager does not own them until the settings
    // record is saved; if that never happens, releaseUnstored deletes them.
    if (!m_settings->SyncState()) m_settings->SetSyncState(track(std::make_unique<TQOSyncState>()));
    if (!m_settings->UserData()) m_settings->SetUserData(track(std::make_unique<TQOUserData>()));
    return true;
}

bool TStartupObject::InitializeSettings() {
    if (m_settings) return true;
    try {
        // Once SaveOrUpdate succeeds, the manager maps this record, so releaseUnstored leaves it
        // alone.
        m_settings = track(std::make_unique<TQOSettings>());
        m_settings->SetIsPicklistLibraryDownloadCompleted(false);
        m_settings->SetIsLODownloadCompleted(false);
        m_settings->SetIsAnchorDownloadCompleted(false);
        m_settings->SetUpdateLibraryRequested(false);
        m_settings->SetCurrentPicklistLibraryClass(QString());
        m_settings->SetAppID(newAppId());
        m_settings->SetIsUserAndPasswordCorrect(false);
        m_settings->SetSyncState(track(std::make_unique<TQOSyncState>()));
        m_settings->SetUserData(track(std::make_unique<TQOUserData>()));
        manager().SaveOrUpdate(m_settings);
        manager().Flush();
        return true;
    } catch (const Exception& e) {
        // The record stays held in memory, but nothing was stored: say so.
        settingsProblem = QStringLiteral("The settings record could not be saved: ") + e.message();
        Log(TLogType::ltExcept, settingsProblem);
        return false;
    }
}

bool TStartupObject::CheckAnchorObject() {
    const orm::EntityDescriptor* anchorClass = GetAnchorClass();
    orm::Entity* anchor = nullptr;
    if (anchorClass) anchor = manager().CreateCriteria(*anchorClass).Take(1).UniqueResult();
    if (!anchor) {
        // Ownership passes to the manager only after Save returns; if Save throws, the unique_ptr
        // deletes the new entity.
        auto created = std::make_unique<TIBF_UserExtension>();
        manager().Save(created.get());
        anchor = created.release(); // the object manager owns it now
        manager().Flush();
    }
    anchorObject = anchor;
    // The loader does its work in its constructor and is used for nothing else.
    TObjectLoader loader(anchorObject);
    return true;
}

void TStartupObject::ReloadSettings() {
    m_settings = manager().Find<TQOSettings>().Take(1).UniqueResult();
}

// Tracked entities stay in the pending list and are still checked at destruction.
void TStartupObject::ClearForAccountChange() {
    m_settings = nullptr;
    anchorObject = nullptr;
}

// ---------------------------------------------------------------------------
// TQOApplication

TQOApplication::TQOApplication() {
    // Only ELocalDatabaseInUse is caught; any other failure to open the store propagates out of
    // the constructor.
    try {
        objectStore = new TLocalDatabase();
    } catch (const ELocalDatabaseInUse& e) {
        // Waiting longer would keep the window from opening; moving the file
        // aside would take it from under the other program.
        m_storeProblem = QStringLiteral("%1.\n\nThe file is in use by another program. VORN IDE runs "
                                        "without its local database: close the other program and "
                                        "restart VORN IDE.")
                             .arg(e.message());
    }
    // The start-up object is created even without a store; its StartWorkingAction then returns at
    // once.
    m_startup = std::make_unique<TStartupObject>();
}

TQOApplication::~TQOApplication() {
    // The start-up object goes first: its destructor reads objectStore and its manager, which must
    // still exist at that point.
    m_startup.reset();
    delete objectStore;
    objectStore = nullptr;
    // Clears the global only if it points at this object, so a global that names a different
    // instance is left as it is.
    if (GApplication == this) GApplication = nullptr;
}

QStringList TQOApplication::StartupMessages() const {
    QStringList messages;
    if (!m_storeProblem.isEmpty()) messages << m_storeProblem;
    messages << TLocalDatabase::RebuildNotices();
    if (m_startup && !m_startup->settingsProblem.isEmpty()) messages << m_startup->settingsProblem;
    return messages;
}

QString TQOApplication::GetUserID() const {
    const TQOSettings* settings = m_startup ? m_startup->Settings() : nullptr;
    return settings ? settings->UserID().ValueOrDefault() : QString();
}

QString TQOApplication::GetUserFullname() const {
    const TQOSettings* settings = m_startup ? m_startup->Settings() : nullptr;
    return settings ? settings->FullName().ValueOrDefault() : QString();
}

void TQOApplication::SaveAnchor() {
    TStartupObject* startup = m_startup.get();
    if (!startup->Settings() || !startup->anchorObject)
        throw ELocalDatabaseError(QStringLiteral("No settings record or anchor object is held"));
    // The settings record is written first, then the anchor, and one Flush commits both.
    manager().SaveOrUpdate(startup->Settings());
    manager().SaveOrUpdate(startup->anchorObject);
    manager().Flush();
}

// ---------------------------------------------------------------------------
// TObjectLoader

TObjectLoader::TObjectLoader(orm::Entity* entity) {
    LoadObject(entity);
}

// Each entity is marked visited before its properties are read, so cycles and shared objects are
// walked once. Recursion depth grows with the longest chain of references.
void TObjectLoader::LoadObject(orm::Entity* entity) {
    if (!entity) return;
    m_visited.insert(entity);
    const TRttiType* type = TObjectHelper::GetType(entity);
    if (!type) return;
    for (const TRttiProperty* p : type->allProperties()) {
        if (!p->isReadable()) continue;
        if (TRttiTypeHelper::IsGenericTList(p->typeName)) {
            // Reading each value through its getter is what fetches it; unreadable properties are
            // skipped.
            const QVariant value = p->getter(*entity);
            auto* list = value.value<orm::ListProxyBase*>();
            if (!list) continue;
            for (qsizetype i = 0; i < list->entityCount(); ++i) {
                orm::Entity* element = list->entityAt(i);
                if (element && !m_visited.contains(element)) LoadObject(element);
            }
        } else if (p->memberKind == orm::MemberKind::Reference) {
            orm::Entity* target = p->getter(*entity).value<orm::Entity*>();
            if (target && !m_visited.contains(target)) LoadObject(target);
        }
    }
}

} // namespace vorn
