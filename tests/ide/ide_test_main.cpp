// The suite's main: a QApplication for the widget tests, the data folders
// under a temporary home, fixed number formats, the engine started once.

#include "engine/scripting/scripter_startup.h"
#include "platform/rtl/format_settings.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vorn::setFormatSettings(vorn::FormatSettings::fromLocale(QLocale::c()));
    vorn::StartScriptEngine();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
