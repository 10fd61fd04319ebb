#pragma once

// The application object: exceptions never leave an event handler through
// Qt's event loop; one that reaches here is shown as an error message and
// the program goes on.

#include <QApplication>

namespace vorn {

class IdeApplication : public QApplication {
public:
    IdeApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace vorn
