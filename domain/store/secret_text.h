#pragma once

// Secrets kept in the local store (the account password): the store file holds
// them encrypted under a per-user key kept outside the data folder, so that a
// copied or synchronised Documents folder does not carry them in clear.

#include "platform/orm/value_traits.h"
#include "platform/rtl/exception.h"

#include <QByteArray>
#include <QString>

namespace vorn {

// The secret key cannot be read or created.
VORN_DECLARE_EXCEPTION(ESecretKeyError, Exception);

// A text member stored encrypted; in memory and through reflection it is plain text.
struct SecretText {
    QString text;
    // The stored value when it could not be read (its key file is gone or
    // another one): the text is empty then, and storing the member writes
    // this value back unchanged, so that saving a record does not wipe the
    // secret. Setting a new text drops it.
    QString unreadable;
    SecretText() = default;
    SecretText(QString value) : text(std::move(value)) {}
    static SecretText Unreadable(QString stored) {
        SecretText secret;
        secret.unreadable = std::move(stored);
        return secret;
    }
    bool IsUnreadable() const { return !unreadable.isEmpty(); }
    bool operator==(const SecretText& other) const {
        return text == other.text && unreadable == other.unreadable;
    }
};

namespace secrets {
// The key file: "credentials.key" in the folder "VORNIDE" of the user's
// configuration location, readable by the owner only; created on first use.
QString KeyFilePath();
// "enc1:" and Base64 of nonce, cipher text and tag. Raises ESecretKeyError
// when the key cannot be had.
QString Protect(const QString& plain);
// The plain text of a protected value. A value without the prefix (written
// before secrets were protected) is taken as it stands; one that does not
// verify under the key (another machine's, or tampered) gives the empty text.
QString Unprotect(const QString& stored);
// The same, false instead for a protected value that cannot be read: no key
// file (reading never makes one), a damaged one, or a value that does not
// verify under the key.
bool TryUnprotect(const QString& stored, QString& plain);
// Whether a stored value is empty or protected, that is, holds no secret in clear.
bool IsProtected(const QString& stored);
} // namespace secrets

} // namespace vorn

namespace vorn::orm {

template <> struct ColumnTraits<vorn::SecretText> {
    static constexpr ColumnType type = ColumnType::Text;
    static constexpr const char* typeName = "string";
    static void bind(sqlite3_stmt* s, int i, const vorn::SecretText& v) {
        sql::bindText(s, i,
                      !v.text.isEmpty()  ? vorn::secrets::Protect(v.text)
                      : v.IsUnreadable() ? v.unreadable
                                         : QString());
    }
    static vorn::SecretText read(sqlite3_stmt* s, int c) {
        const QString stored = sql::readText(s, c);
        QString plain;
        if (vorn::secrets::TryUnprotect(stored, plain)) return vorn::SecretText(std::move(plain));
        return vorn::SecretText::Unreadable(stored);
    }
    static void state(RowStateWriter& w, const vorn::SecretText& v) {
        // An unreadable value apart from every text: replacing it by any text is a change.
        if (v.IsUnreadable()) w.null();
        w.text(v.IsUnreadable() ? v.unreadable : v.text);
    }
    static QVariant toVariant(const vorn::SecretText& v) { return QVariant(v.text); }
    static vorn::SecretText fromVariant(const QVariant& v) { return vorn::SecretText(v.toString()); }
};

} // namespace vorn::orm
