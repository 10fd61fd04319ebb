/*
 * Converts window bounds between the configuration's stored rectangles, whose right and bottom are
 * exclusive, and QRect, and gives per-window access to the fields of one loaded configuration. The
 * constructor loads the file once and keeps any fault text; rect and visible read m_configuration,
 * setRect and setVisible write into it, and nothing goes to disk until save.
 */
#include "ide/layout_store.h"

#include <limits>

namespace vorn::ide {

std::optional<QRect> RestorableRect(const shapes::WindowRect& rect) {
    // A stored rectangle's right and bottom are exclusive: the width is right - left.
    const qint64 width = qint64(rect.right) - rect.left;
    const qint64 height = qint64(rect.bottom) - rect.top;
    // The test is strict: a width of 64 is refused and 65 accepted; {0, 0, 800, 600} becomes
    // QRect(0, 0, 800, 600).
    if (width <= 64 || height <= 64) return std::nullopt;
    // A size beyond what a window can have comes from a damaged or hand-made file.
    if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
        return std::nullopt;
    return QRect(rect.left, rect.top, int(width), int(height));
}

shapes::WindowRect ToWindowRect(const QRect& rect) {
    // The inverse of RestorableRect: QRect(10, 20, 300, 200) is stored as {10, 20, 310, 220}.
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

LayoutStore::LayoutStore(QString path) : m_path(std::move(path)) {
    // A fault in reading is kept as text in m_loadError instead of being thrown.
    m_configuration = shapes::TConfiguration::LoadFromFileOrDefault(m_path, &m_loadError);
}

shapes::WindowRect& LayoutStore::slot(SavedWindow window) {
    switch (window) {
    case SavedWindow::Main:
        return m_configuration.posMain;
    case SavedWindow::ClassMapping:
        return m_configuration.posClassMapping;
    case SavedWindow::ProjectView:
        return m_configuration.posProjectView;
    case SavedWindow::SelectItem:
        return m_configuration.posSelectItem;
    case SavedWindow::ValueList:
        return m_configuration.posValueList;
    case SavedWindow::ViewExpressions:
        return m_configuration.posViewExpressions;
    case SavedWindow::Options:
        break;
    }
    // Options, and any value outside the enum, fall through to the Options slot.
    return m_configuration.posOptions;
}

bool* LayoutStore::visibility(SavedWindow window) {
    switch (window) {
    case SavedWindow::ClassMapping:
        return &m_configuration.visibleClassMapping;
    case SavedWindow::ProjectView:
        return &m_configuration.visibleProjectView;
    case SavedWindow::SelectItem:
        return &m_configuration.visibleSelectItem;
    case SavedWindow::ValueList:
        return &m_configuration.visibleValueList;
    case SavedWindow::ViewExpressions:
        return &m_configuration.visibleViewExpressions;
    case SavedWindow::Main:
    case SavedWindow::Options: // "visibleOptions" is neither written nor read
        break;
    }
    // Main and Options have no visibility field, so they answer null.
    return nullptr;
}

std::optional<QRect> LayoutStore::rect(SavedWindow window) const {
    // slot is non-const, so this const reader goes through const_cast; it only reads the slot.
    return RestorableRect(const_cast<LayoutStore*>(this)->slot(window));
}

void LayoutStore::setRect(SavedWindow window, const QRect& rect) {
    slot(window) = ToWindowRect(rect);
}

std::optional<bool> LayoutStore::visible(SavedWindow window) const {
    const bool* flag = const_cast<LayoutStore*>(this)->visibility(window);
    return flag ? std::optional<bool>(*flag) : std::nullopt;
}

void LayoutStore::setVisible(SavedWindow window, bool visible) {
    // Windows without a visibility field ignore the call.
    if (bool* flag = visibility(window)) *flag = visible;
}

void LayoutStore::save() const {
    // Writes the whole configuration, last project path included.
    m_configuration.SaveToFile(m_path);
}

} // namespace vorn::ide
