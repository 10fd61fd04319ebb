#pragma once

// Keyboard use of a dialog without a window system: the focus events Tab
// sends while it moves over a widget, and a Return key press, both delivered
// as the application delivers them (an ignored key goes on to the parents).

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

inline void pressReturn(QWidget& widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

} // namespace vorn::ide
