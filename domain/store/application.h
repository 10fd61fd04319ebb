#pragma once

// The application object: owner of the shared local store and of the start-up
// object, which holds the settings record and the anchor of the user's local
// data and runs the start-up steps.

#include "domain/base_object.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace vorn {

class TIBF_File;
class TQOSettings;
class TLocalDatabase;

class TStartupObject : public TBOBaseObject {
public:
    TStartupObject() = default;
    ~TStartupObject() override;

    // The settings record in use, or none; it belongs to the shared store's object manager.
    TQOSettings* Settings() const { return m_settings; }
    // The anchor entity, or none; likewise owned by the object manager.
    orm::Entity* anchorObject = nullptr;

    // Makes sure a settings record with an application id exists and, for a
    // signed-in user whose first synchronisation is done, loads the anchor's
    // graph and builds the class-mapping registries.
    void StartWorkingAction();
    // Loads the first settings record and links missing sync-state and
    // user-data records (in memory); false when no record is stored.
    bool CheckSettings();
    // Stores a first settings record; never raises. A failure is logged,
    // kept in settingsProblem and answered false.
    bool InitializeSettings();
    QString settingsProblem;
    // Finds (or stores) the anchor object and loads its whole graph.
    bool CheckAnchorObject();
    // Takes the first stored settings record (none when there is none).
    void ReloadSettings();
    // Forgets the settings record and the anchor (nothing is deleted).
    void ClearForAccountChange();

private:
    // Keeps an entity created here that no object manager owns yet, so that it
    // is released at the end if it never got stored.
    template <class T> T* track(std::unique_ptr<T> entity);
    void releaseUnstored();

    TQOSettings* m_settings = nullptr;
    struct Pending {
        orm::Entity* entity;
        quint64 generation;
    };
    QList<Pending> m_pending;
};

class TQOApplication {
public:
    // Opens the shared local store (objectStore) and creates the start-up
    // object; does not run the start-up steps. A store another program holds
    // leaves objectStore unset: the program runs without it, StoreProblem
    // says why and the start-up steps do nothing.
    TQOApplication();
    // Releases the start-up object, then the shared store.
    ~TQOApplication();
    TQOApplication(const TQOApplication&) = delete;
    TQOApplication& operator=(const TQOApplication&) = delete;

    TStartupObject* StartupObject() const { return m_startup.get(); }
    // An audit file the synchronisation has just downloaded; not owned.
    TIBF_File* currentFile = nullptr;

    // What the user must be told after start-up: a store held by another
    // program, every store moved aside by this process (the main window's
    // own opening included), a settings record that could not be saved.
    QStringList StartupMessages() const;
    // Why the program runs without its store; empty when the store is open.
    const QString& StoreProblem() const { return m_storeProblem; }
    QString GetUserID() const;
    QString GetUserFullname() const;
    // Saves the settings record and the anchor object, then flushes.
    void SaveAnchor();
    // Nothing to do here: item hashes are computed when items are saved.
    void RehashFiles() {}

private:
    std::unique_ptr<TStartupObject> m_startup;
    QString m_storeProblem;
};

// The one application object, set by its creator; none before.
extern TQOApplication* GApplication;

// Why no store is open: the application object's store problem, or a plain
// "The local database is not open".
QString LocalStoreUnavailable();

// Fetches every lazily loaded reference and list of an entity graph, each
// object once.
class TObjectLoader {
public:
    explicit TObjectLoader(orm::Entity* entity);
    void LoadObject(orm::Entity* entity);

private:
    QSet<orm::Entity*> m_visited; // a set: anchor graphs reach tens of thousands of objects
};

} // namespace vorn
