/*
 * Opens its own local database and finds or creates the settings record in it. Entities created
 * here go through keep, which records each pointer before handing it out. The destructor then
 * deletes every recorded entity that the store's object manager does not map, and leaves mapped
 * ones to the manager. EnsureQOSettings must run before settings() or userAndPasswordCorrect() can
 * see a record; until then both report none or false.
 */
#include "ide/window_store.h"

#include "domain/store/local_database.h"
#include "domain/store/settings.h"

#include <QUuid>

namespace vorn::ide {

WindowStore::WindowStore(const QString& fileName)
    : m_store(fileName.isEmpty() ? std::make_unique<TLocalDatabase>()
                                 : std::make_unique<TLocalDatabase>(fileName)) {}

WindowStore::~WindowStore() {
    // Only entities the manager has not mapped are deleted here, so nothing is deleted twice.
    for (orm::Entity* entity : m_unsaved)
        if (!m_store->ObjectManager().IsMapped(entity)) delete entity;
}

template <class T> T* WindowStore::keep(std::unique_ptr<T> entity) {
    m_unsaved.push_back(entity.get());
    // The pointer is recorded before release, so an entity never saved is still freed by the
    // destructor.
    return entity.release();
}

TQOSettings* WindowStore::EnsureQOSettings() {
    TTarvickObjectManager& manager = m_store->ObjectManager();
    m_settings = manager.Find<TQOSettings>().Take(1).UniqueResult();
    if (!m_settings) {
        auto created = std::make_unique<TQOSettings>();
        created->SetIsPicklistLibraryDownloadCompleted(false);
        created->SetIsLODownloadCompleted(false);
        created->SetIsAnchorDownloadCompleted(false);
        created->SetUpdateLibraryRequested(false);
        created->SetCurrentPicklistLibraryClass(QString());
        created->SetAppID(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
        created->SetIsUserAndPasswordCorrect(false);
        created->SetSyncState(keep(std::make_unique<TQOSyncState>()));
        created->SetUserData(keep(std::make_unique<TQOUserData>()));
        m_settings = keep(std::move(created));
        manager.SaveOrUpdate(m_settings);
        manager.Flush();
    }
    // A record found in the store may lack either part; those attached here stay unsaved until the
    // record is next saved.
    if (!m_settings->SyncState()) m_settings->SetSyncState(keep(std::make_unique<TQOSyncState>()));
    if (!m_settings->UserData()) m_settings->SetUserData(keep(std::make_unique<TQOUserData>()));
    return m_settings;
}

bool WindowStore::userAndPasswordCorrect() const {
    return m_settings && m_settings->IsUserAndPasswordCorrect();
}

} // namespace vorn::ide
