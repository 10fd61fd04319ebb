#pragma once

// The saved window layout and last project ("configuration.json"): read at
// window creation (a damaged file never stops start-up), applied at first
// show, written at close.

#include "domain/json/configuration.h"

#include <QRect>
#include <QString>

#include <optional>

namespace vorn::ide {

// The windows whose bounds the configuration keeps.
enum class SavedWindow { Main, ClassMapping, ProjectView, SelectItem, ValueList, ViewExpressions, Options };

// A stored rectangle is applied only when it is wider and higher than 64
// pixels; anything smaller (an empty file's zeros included), or larger than a
// window can be, keeps the design size.
std::optional<QRect> RestorableRect(const shapes::WindowRect& rect);
shapes::WindowRect ToWindowRect(const QRect& rect);

class LayoutStore {
public:
    // Reads `path`; a missing file gives defaults, a damaged one defaults
    // and its fault in loadError().
    explicit LayoutStore(QString path);

    const shapes::TConfiguration& configuration() const { return m_configuration; }
    const QString& loadError() const { return m_loadError; }
    const QString& path() const { return m_path; }

    QString lastProjectPath() const { return m_configuration.lastProjectPath; }
    void setLastProjectPath(const QString& path) { m_configuration.lastProjectPath = path; }

    std::optional<QRect> rect(SavedWindow window) const;
    void setRect(SavedWindow window, const QRect& rect);
    // Only the four dialogs with a visibility field have one; others answer none.
    std::optional<bool> visible(SavedWindow window) const;
    void setVisible(SavedWindow window, bool visible);

    // Writes the file; raises EConfigurationError when it cannot be written.
    void save() const;

private:
    shapes::WindowRect& slot(SavedWindow window);
    bool* visibility(SavedWindow window);

    QString m_path;
    QString m_loadError;
    shapes::TConfiguration m_configuration;
};

} // namespace vorn::ide
