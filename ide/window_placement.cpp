#include "ide/window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vorn::ide {

namespace {

// The frame the window system draws around a window; before a window is
// first mapped its frame is unknown, and a title bar and border of this size
// are assumed.
QSize decorationOf(const QWidget& window) {
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    return {std::max(frame.width(), 8), std::max(frame.height(), 32)};
}

bool decorationUnknown(const QWidget& window) {
    return window.frameGeometry().size() == window.geometry().size();
}

bool isTopLevelWindow(const QWidget& widget) {
    const Qt::WindowType type = widget.windowType();
    return widget.isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

// Qt's standard dialogs put their focus on their own default button or field.
bool choosesItsOwnFocus(const QWidget& window) {
    return qobject_cast<const QMessageBox*>(&window) || qobject_cast<const QFileDialog*>(&window) ||
           qobject_cast<const QInputDialog*>(&window);
}

} // namespace

void FitWindowToScreen(QWidget& window, const QWidget* owner) {
    const QWidget* placedBy = owner ? owner : &window;
    const QScreen* screen = placedBy->screen() ? placedBy->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QSize decoration = decorationOf(window);
    const QSize fitted = window.size().boundedTo(available.size() - decoration);
    if (fitted != window.size()) window.resize(fitted);
    // The frame's top left corner, as move() takes it.
    QPoint place = window.pos();
    if (!window.testAttribute(Qt::WA_Moved)) {
        const QRect over = owner ? owner->frameGeometry() : available;
        place = over.center() - QPoint((window.width() + decoration.width()) / 2,
                                       (window.height() + decoration.height()) / 2);
    }
    const QRect frame(place, window.size() + decoration);
    if (frame.topLeft() == window.pos() && available.contains(frame)) return;
    place.setX(std::clamp(frame.left(), available.left(),
                          std::max(available.left(), available.right() + 1 - frame.width())));
    place.setY(std::clamp(frame.top(), available.top(),
                          std::max(available.top(), available.bottom() + 1 - frame.height())));
    window.move(place);
    // A window whose frame is not known yet (not mapped) but that has its
    // native window already may take the place for its client area: the
    // window system is told that the place is the frame's.
    if (QWindow* handle = window.windowHandle(); handle && decorationUnknown(window))
        handle->setFramePosition(place);
}

void FocusFirstField(QWidget& window) {
    for (QWidget* widget = window.nextInFocusChain(); widget && widget != &window;
         widget = widget->nextInFocusChain()) {
        // A widget that hands its focus on to another is passed over: the
        // other has its own place in the order (as Tab passes it over too).
        if (widget->window() != &window || !widget->isVisible() || !widget->isEnabled() ||
            !(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy())
            continue;
        widget->setFocus(Qt::TabFocusReason);
        return;
    }
}

WindowPlacement::WindowPlacement(QWidget* mainWindow) : QObject(mainWindow), m_mainWindow(mainWindow) {
    qApp->installEventFilter(this);
}

WindowPlacement::~WindowPlacement() {
    qApp->removeEventFilter(this);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    // Before the window's own show handling and before it is mapped: it
    // appears in its place and size, and a dialog's own centring finds it
    // placed already.
    if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto& window = *static_cast<QWidget*>(watched);
    if (&window == m_mainWindow || !isTopLevelWindow(window)) return QObject::eventFilter(watched, event);
    const QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : m_mainWindow;
    FitWindowToScreen(window, owner);
    if (!choosesItsOwnFocus(window)) FocusFirstField(window);
    return QObject::eventFilter(watched, event);
}

} // namespace vorn::ide
