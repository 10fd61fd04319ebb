// The window's own store connection and the settings record it makes sure of.

#include "ide/window_store.h"

#include "domain/store/local_database.h"
#include "domain/store/settings.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

// Uses a fresh temporary directory, so the first store opens a file that does not exist yet.
TEST(WindowStore, FirstStartStoresASettingsRecordLaterStartsFindIt) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("VORNIDE.sdb"));
    QString appId;
    {
        // The inner scope destroys this store before the second store opens the same file.
        WindowStore store(file);
        EXPECT_FALSE(store.userAndPasswordCorrect()); // nothing read yet
        // On a new file EnsureQOSettings creates the record, with a braced uppercase GUID as AppID
        // and non-null sync-state and user-data parts.
        TQOSettings* settings = store.EnsureQOSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(settings->AppID().HasValue());
        appId = settings->AppID().Value();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"))
                        .match(appId)
                        .hasMatch())
            << appId.toStdString();
        EXPECT_FALSE(store.userAndPasswordCorrect());
        EXPECT_NE(settings->SyncState(), nullptr);
        EXPECT_NE(settings->UserData(), nullptr);
    }
    // A second store on the same file must find the stored AppID rather than create a new one.
    WindowStore again(file);
    TQOSettings* settings = again.EnsureQOSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->AppID().Value(), appId);
    EXPECT_NE(settings->SyncState(), nullptr);
    EXPECT_NE(settings->UserData(), nullptr);
}

} // namespace
} // namespace vorn::ide
