/*
 * Dispatches each event through QApplication::notify inside a try block; an Exception or
 * std::exception thrown by a handler becomes a critical message box over the active window, and
 * notify then returns false.
 */
#include "app/ide_application.h"

#include "platform/rtl/exception.h"

#include <QMessageBox>

namespace vorn {

IdeApplication::IdeApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("VORN IDE"));
}

bool IdeApplication::notify(QObject* receiver, QEvent* event) {
    QString problem;
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        problem = e.message();
    } catch (const std::exception& e) {
        problem = QString::fromLocal8Bit(e.what());
    }
    QMessageBox::critical(activeWindow(), applicationName(), problem);
    return false;
}

} // namespace vorn
