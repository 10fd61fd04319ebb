#pragma once

// Where windows and dialogs open and where their keyboard focus starts. The
// sizes the windows are built with are defaults: on a screen too small for
// one, the whole window, its frame included, is shrunk to the screen's
// available area. A window without a place of its own (never moved, none
// restored from the layout) opens centred over the window it belongs to (the
// main window centred on its screen), not where the window system puts new
// windows.

#include <QObject>

class QWidget;

namespace vorn::ide {

// Shrinks `window` to the available area of its screen (the screen of
// `owner` when there is one) and keeps it, frame included, inside that area.
// Without a place of its own it is first centred over `owner`, or without
// one on its screen. Never makes a window larger.
void FitWindowToScreen(QWidget& window, const QWidget* owner = nullptr);

// Gives the keyboard focus to the first widget of the window's tab order
// that takes the focus by Tab.
void FocusFirstField(QWidget& window);

// Watches every window and dialog of the program as it opens: each is
// fitted to its screen and, at its first opening, centred over the window
// that opens it (its parent's window, else `mainWindow`). The program's own
// dialogs and tool windows also open with the focus in the first field of
// their tab order, every time they open; Qt's message, file and input
// dialogs choose their focus themselves. `mainWindow` itself is left alone:
// it fits itself where it restores its layout.
class WindowPlacement : public QObject {
public:
    explicit WindowPlacement(QWidget* mainWindow);
    ~WindowPlacement() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_mainWindow;
};

} // namespace vorn::ide
