/*
 * Tests how the secret text fields of TQOSettings and TQOUserData are stored. Each test opens the
 * local store in a temporary home and saves or changes objects through the object manager. It then
 * reads the raw column text over a separate SQLite connection and rereads the objects after
 * clearing the manager's cache. The cases cover the enc1: prefix on stored values, where the key
 * file lives and its permissions, and old clear values that are read and encrypted when the store
 * opens. They also cover tampered values reading as empty, unreadable secrets kept on save, a
 * fresh nonce per protection, and empty or short key files.
 */
#include "domain/store/settings.h"
#include "tests/domain/store_test_support.h"
#include "tests/json/qt_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vorn {
namespace {

class StoredSecrets : public domaintest::LocalStoreTest {
protected:
    // A connection of its own reads the text as it lies in the file, with no decryption. Only the
    // first row is read, and "<no row>" marks an empty table so it is never mistaken for an empty
    // value.
    QString rawColumn(const QString& table, const QString& column) {
        orm::TSQLiteNativeConnectionAdapter connection(storeFile());
        orm::Statement stmt =
            connection.prepare(QStringLiteral("SELECT \"%1\" FROM \"%2\"").arg(column, table));
        return stmt.step() ? orm::sql::readText(stmt.handle(), 0) : QStringLiteral("<no row>");
    }
    // Clearing the object manager forces Find to load from the file again, so the value passes
    // through decryption instead of coming from a cached object; the result is null when no
    // settings row exists.
    TQOSettings* rereadSettings() {
        store().ClearObjectManager();
        return manager().Find<TQOSettings>().Take(1).UniqueResult();
    }
};

TEST_F(StoredSecrets, PasswordsAreEncryptedInTheFileAndPlainInMemory) {
    openStore();
    auto* settings = new TQOSettings;
    settings->SetPassword(QStringLiteral("pa55wörd"));
    settings->SetUserData(new TQOUserData);
    settings->UserData()->SetexternalSystemUserPWD(QStringLiteral("ext-secret"));
    manager().Save(settings);

    const QString raw = rawColumn(QStringLiteral("QOSETTINGS"), QStringLiteral("IBLITE_PASSWORD"));
    // The stored text starts with enc1: and holds no part of the plain password; on failure the
    // raw value is printed.
    EXPECT_TRUE(raw.startsWith(QStringLiteral("enc1:"))) << raw.toStdString();
    EXPECT_FALSE(raw.contains(QStringLiteral("pa55")));
    const QString rawExt =
        rawColumn(QStringLiteral("QOUSER_DATA"), QStringLiteral("EXTERNAL_SYSTEM_USER_PWD"));
    EXPECT_TRUE(rawExt.startsWith(QStringLiteral("enc1:"))) << rawExt.toStdString();

    // The key sits outside the data folder, readable by its owner only.
    const QFileInfo key(secrets::KeyFilePath());
    EXPECT_TRUE(key.isFile());
    // The key path must not lie under the data folder.
    EXPECT_FALSE(key.absoluteFilePath().startsWith(dataFolder()));
    // Of the owner, group and other read and write bits, only owner read and write may be set.
    EXPECT_EQ(QFile::permissions(key.absoluteFilePath()) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther |
                   QFile::ReadUser | QFile::WriteUser),
              QFile::ReadUser | QFile::WriteUser);

    TQOSettings* reread = rereadSettings();
    ASSERT_NE(reread, nullptr);
    // After rereading, both secrets match what was set, including the non-ASCII character.
    EXPECT_EQ(reread->Password(), QStringLiteral("pa55wörd"));
    EXPECT_EQ(reread->UserData()->externalSystemUserPWD(), Nullable<QString>(QStringLiteral("ext-secret")));
    // Through reflection the value is the plain text as well.
    EXPECT_EQ(TQOSettings::descriptor().findProperty(QStringLiteral("password"))->getter(*reread).toString(),
              QStringLiteral("pa55wörd"));
}

TEST_F(StoredSecrets, OldClearValuesAreReadAndTamperedOnesGiveNothing) {
    openStore();
    manager().Save(new TQOSettings);
    struct Case {
        QString stored;
        QString expected;
    };
    // A value protected with the current key, and a copy with one character near the end changed:
    // A becomes B and anything else becomes A, so the copy always differs.
    const QString good = secrets::Protect(QStringLiteral("abc"));
    QString tampered = good;
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == u'A' ? u'B' : u'A';
    // Text without the enc1: prefix is read as is; the good value decrypts; tampered, malformed
    // and too-short values all read as an empty string.
    const Case cases[] = {
        {QStringLiteral("clear-from-before"), QStringLiteral("clear-from-before")},
        {good, QStringLiteral("abc")},
        {tampered, QString()},
        {QStringLiteral("enc1:%%%"), QString()},
        {QStringLiteral("enc1:AAAA"), QString()},
    };
    for (const Case& c : cases) {
        // Each case writes the column directly, bound as a parameter, and then rereads the
        // settings from the file.
        store().SQLiteAdapter().Execute(QStringLiteral("UPDATE QOSETTINGS SET IBLITE_PASSWORD = ?"),
                                        {c.stored});
        TQOSettings* reread = rereadSettings();
        ASSERT_NE(reread, nullptr);
        EXPECT_EQ(reread->Password(), c.expected) << c.stored.toStdString();
    }
    // An empty password stays empty in the file.
    TQOSettings* settings = rereadSettings();
    // A non-empty value is flushed first, so the next flush really changes stored text to an empty
    // password.
    settings->SetPassword(QStringLiteral("x"));
    manager().Flush();
    settings->SetPassword(QString());
    manager().Flush();
    EXPECT_EQ(rawColumn(QStringLiteral("QOSETTINGS"), QStringLiteral("IBLITE_PASSWORD")), QString());
}

// A key file gone or replaced leaves the stored secrets unreadable: they read
// as empty and say so, saving the record keeps them as stored (the right key
// brought back reads them again), and only a new value replaces them.
TEST_F(StoredSecrets, SecretsThatCannotBeReadAreKeptUntilNewOnesAreSet) {
    const QString keyFile = secrets::KeyFilePath();
    struct Case {
        const char* name;
        QByteArray key; // what the key file holds while the secret cannot be read; none: gone
    };
    // In one case the key file is missing, in the other it holds 32 bytes that differ from the key
    // the values were protected with.
    const Case cases[] = {{"key file gone", QByteArray()}, {"another key", QByteArray(32, 'k')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no key file when the store opens, the save below creates the key file read back
        // just after; emptying both tables keeps the new row the only one.
        QFile::remove(keyFile);
        openStore();
        execute(storeFile(), QStringLiteral("DELETE FROM QOSETTINGS; DELETE FROM QOUSER_DATA"));
        auto* settings = new TQOSettings;
        settings->SetPassword(QStringLiteral("pa55"));
        settings->SetUserData(new TQOUserData);
        settings->UserData()->SetexternalSystemUserPWD(QStringLiteral("ext"));
        manager().Save(settings);
        // The encrypted text is kept so it can be compared after the flush and written back in the
        // inner loop.
        const QString stored = rawColumn(QStringLiteral("QOSETTINGS"), QStringLiteral("IBLITE_PASSWORD"));
        QFile original(keyFile);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // The right key bytes are kept so they can be restored later in the test.
        const QByteArray key = original.readAll();
        original.close();
        QFile::remove(keyFile);
        if (!c.key.isEmpty()) {
            QFile other(keyFile);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write(c.key);
        }

        TQOSettings* reread = rereadSettings();
        ASSERT_NE(reread, nullptr);
        EXPECT_EQ(reread->Password(), QString());
        // The password reads as empty, and PasswordUnreadable tells this apart from a password
        // that really is empty.
        EXPECT_TRUE(reread->PasswordUnreadable());
        // The user-data secret reads as empty text, not as null.
        EXPECT_EQ(reread->UserData()->externalSystemUserPWD(), Nullable<QString>(QString()));
        // Reading makes no key: one made now could never read what is stored.
        EXPECT_EQ(QFile::exists(keyFile), !c.key.isEmpty());
        // Saved with other changes, the secrets stay as they were stored.
        reread->SetUsername(QStringLiteral("ann"));
        reread->UserData()->Setcity(QStringLiteral("Bern"));
        manager().Flush();
        // The stored encrypted text is unchanged, even though the record was flushed with other
        // changes.
        EXPECT_EQ(rawColumn(QStringLiteral("QOSETTINGS"), QStringLiteral("IBLITE_PASSWORD")), stored);

        QFile::remove(keyFile);
        QFile back(keyFile);
        ASSERT_TRUE(back.open(QIODevice::WriteOnly));
        back.write(key);
        back.close();
        reread = rereadSettings();
        EXPECT_EQ(reread->Password(), QStringLiteral("pa55"));
        EXPECT_FALSE(reread->PasswordUnreadable());
        EXPECT_EQ(reread->UserData()->externalSystemUserPWD(), Nullable<QString>(QStringLiteral("ext")));
        // The username saved while the key was missing is kept, so the other changes were written.
        EXPECT_EQ(reread->Username(), QStringLiteral("ann"));

        // Unreadable again, a new password (even an empty one) replaces the stored one.
        QFile::remove(keyFile);
        // After each new value, the key is removed and the old encrypted text is written back, so
        // the next pass starts unreadable again.
        for (const QString& entered : {QStringLiteral("new-pw"), QString()}) {
            reread = rereadSettings();
            ASSERT_TRUE(reread->PasswordUnreadable());
            reread->SetPassword(entered);
            manager().Flush();
            EXPECT_EQ(rereadSettings()->Password(), entered);
            EXPECT_FALSE(rereadSettings()->PasswordUnreadable());
            QFile::remove(keyFile);
            execute(storeFile(), QStringLiteral("UPDATE QOSETTINGS SET IBLITE_PASSWORD = '%1'").arg(stored));
        }
        // Closing the store lets the next case open it again after removing the key file.
        closeStore();
    }
}

TEST_F(StoredSecrets, ClearPasswordsFromBeforeAreEncryptedWhenTheStoreOpens) {
    openStore();
    auto* settings = new TQOSettings;
    settings->SetUserData(new TQOUserData);
    manager().Save(settings);
    closeStore();
    // Clear text is written while the store is closed, which skips encryption; reopening must
    // encrypt both columns.
    execute(storeFile(), QStringLiteral("UPDATE QOSETTINGS SET IBLITE_PASSWORD = 'clear-pw';"
                                        "UPDATE QOUSER_DATA SET EXTERNAL_SYSTEM_USER_PWD = 'clear-ext'"));

    openStore();
    for (const auto& [table, column] :
         {std::pair(QStringLiteral("QOSETTINGS"), QStringLiteral("IBLITE_PASSWORD")),
          std::pair(QStringLiteral("QOUSER_DATA"), QStringLiteral("EXTERNAL_SYSTEM_USER_PWD"))}) {
        const QString raw = rawColumn(table, column);
        EXPECT_TRUE(raw.startsWith(QStringLiteral("enc1:"))) << raw.toStdString();
    }
    TQOSettings* reread = manager().Find<TQOSettings>().Take(1).UniqueResult();
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->Password(), QStringLiteral("clear-pw"));
    EXPECT_EQ(reread->UserData()->externalSystemUserPWD(), Nullable<QString>(QStringLiteral("clear-ext")));
}

TEST_F(StoredSecrets, EachProtectionUsesAFreshNonce) {
    // Protecting the same text twice gives different results, so equal secrets never show as equal
    // stored values; a 300-character value also survives a round trip.
    EXPECT_NE(secrets::Protect(QStringLiteral("same")), secrets::Protect(QStringLiteral("same")));
    EXPECT_EQ(secrets::Unprotect(secrets::Protect(QString(300, u'x'))), QString(300, u'x'));
}

TEST_F(StoredSecrets, AnEmptyKeyFileIsMadeAnewAndAShortOneIsRefusedUntouched) {
    // An empty file is what a first write on a full disk leaves; a short one
    // may hold a key that values were protected with.
    struct Case {
        QByteArray onDisk;
        // protects tells whether Protect must succeed with this file on disk.
        bool protects;
    };
    // An empty file is replaced by a new 32-byte key; a 5-byte file makes Protect throw
    // ESecretKeyError and is left at its size.
    const Case cases[] = {{QByteArray(), true}, {QByteArray("short"), false}};
    for (const Case& c : cases) {
        const QString path = secrets::KeyFilePath();
        QFile::remove(path);
        // The key's folder may not exist yet in the temporary home, so it is created before the
        // file is written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.onDisk);
        file.close();
        if (c.protects) {
            EXPECT_EQ(secrets::Unprotect(secrets::Protect(QStringLiteral("pw"))), QStringLiteral("pw"));
            // The new key file holds 32 bytes.
            EXPECT_EQ(QFileInfo(path).size(), 32);
        } else {
            EXPECT_THROW(secrets::Protect(QStringLiteral("pw")), ESecretKeyError);
            EXPECT_EQ(QFileInfo(path).size(), c.onDisk.size());
        }
    }
}

} // namespace
} // namespace vorn
