#pragma once

// Keyboard use of a dialog without a window system: the focus events Tab
// sends while it moves over a widget, key presses (Return, arrows) and typed
// text, all delivered as the application delivers them (an ignored key goes
// on to the parents).

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

namespace vorn::ide {

inline void passFocusOver(QWidget& widget) {
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&widget, &in);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&widget, &out);
}

inline void pressKey(QWidget& widget, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &release);
}

inline void pressReturn(QWidget& widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

// Each character as a key press carrying it as text.
inline void typeText(QWidget& widget, const QString& text) {
    for (QChar c : text)
        pressKey(widget, c.toUpper().unicode(), QString(c));
}

} // namespace vorn::ide
