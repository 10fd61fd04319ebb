#pragma once

// The main window's own connection to the local store, beside the shared one
// of the application object, and the settings record read through it. Kept
// free of engine headers (see item_class_names.cpp).

#include <QString>

#include <memory>
#include <vector>

namespace vorn {
class TLocalDatabase;
class TQOSettings;
namespace orm {
class Entity;
}
} // namespace vorn

namespace vorn::ide {

class WindowStore {
public:
    // Opens the store file (the data folder's when `fileName` is empty).
    // Errors of opening reach the caller.
    explicit WindowStore(const QString& fileName = QString());
    ~WindowStore();
    WindowStore(const WindowStore&) = delete;
    WindowStore& operator=(const WindowStore&) = delete;

    // Finds the first settings record or stores a new one (new braced
    // upper-case application id, every flag false); attaches a sync state
    // and user data where missing, unsaved (they are saved with the
    // record's next save).
    TQOSettings* EnsureQOSettings();
    TQOSettings* settings() const { return m_settings; }
    // Whether the stored account has been confirmed by the service.
    bool userAndPasswordCorrect() const;
    TLocalDatabase& database() { return *m_store; }

private:
    template <class T> T* keep(std::unique_ptr<T> entity);

    std::unique_ptr<TLocalDatabase> m_store;
    TQOSettings* m_settings = nullptr;
    // Attached here and owned here until the store's object manager holds them.
    std::vector<orm::Entity*> m_unsaved;
};

} // namespace vorn::ide
