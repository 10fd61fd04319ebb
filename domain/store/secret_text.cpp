#include "domain/store/secret_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace vorn::secrets {

namespace {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 16;
constexpr int kTagSize = 32;
const QLatin1String kPrefix("enc1:");

QByteArray randomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + size));
    return bytes;
}

QByteArray hmac(const QByteArray& key, const QByteArray& data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

// The master key, read from the key file or, when `create` is set, created
// there (owner-only access); without `create` an empty key when there is none.
QByteArray masterKey(bool create) {
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    const QString path = KeyFilePath();
    QFile existing(path);
    // An empty key file is what a failed first write (a full disk) left behind;
    // no value can have been protected with it, so it is made anew.
    if (existing.exists() && existing.size() == 0) {
        if (!create) return QByteArray();
        existing.remove();
    }
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw ESecretKeyError(QStringLiteral("Cannot read the key file \"%1\"").arg(path));
        const QByteArray key = existing.readAll();
        if (key.size() != kKeySize)
            throw ESecretKeyError(QStringLiteral("The key file \"%1\" is damaged").arg(path));
        return key;
    }
    if (!create) return QByteArray();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw ESecretKeyError(QStringLiteral("Cannot create the folder of \"%1\"").arg(path));
    const QByteArray key = randomBytes(kKeySize);
    // Created with owner-only access from the start; never replaces a file.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw ESecretKeyError(QStringLiteral("Cannot write the key file \"%1\"").arg(path));
    if (file.write(key) != kKeySize || !file.flush()) {
        // A partly written key would be refused as damaged from then on.
        file.remove();
        throw ESecretKeyError(QStringLiteral("Cannot write the key file \"%1\"").arg(path));
    }
    return key;
}

// Stream cipher from HMAC-SHA256 in counter mode; encrypt-then-MAC with a
// separate key. Both keys derive from the master key.
QByteArray keystreamXor(const QByteArray& key, const QByteArray& nonce, const QByteArray& data) {
    QByteArray out = data;
    const QByteArray encKey = hmac(key, QByteArrayLiteral("vorn-secret-enc"));
    for (qsizetype offset = 0, block = 0; offset < out.size(); offset += 32, ++block) {
        QByteArray counter = nonce;
        for (int shift = 24; shift >= 0; shift -= 8)
            counter.append(static_cast<char>((block >> shift) & 0xFF));
        const QByteArray stream = hmac(encKey, counter);
        for (qsizetype i = 0; i < 32 && offset + i < out.size(); ++i)
            out[offset + i] = static_cast<char>(out[offset + i] ^ stream[i]);
    }
    return out;
}

QByteArray tagOf(const QByteArray& key, const QByteArray& nonce, const QByteArray& cipher) {
    return hmac(hmac(key, QByteArrayLiteral("vorn-secret-mac")), kPrefix.latin1() + nonce + cipher);
}

bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString KeyFilePath() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(base).filePath(QStringLiteral("VORNIDE/credentials.key"));
}

QString Protect(const QString& plain) {
    const QByteArray key = masterKey(true);
    const QByteArray nonce = randomBytes(kNonceSize);
    const QByteArray cipher = keystreamXor(key, nonce, plain.toUtf8());
    return kPrefix + QString::fromLatin1((nonce + cipher + tagOf(key, nonce, cipher)).toBase64());
}

bool IsProtected(const QString& stored) {
    return stored.isEmpty() || stored.startsWith(kPrefix);
}

QString Unprotect(const QString& stored) {
    QString plain;
    return TryUnprotect(stored, plain) ? plain : QString();
}

bool TryUnprotect(const QString& stored, QString& plain) {
    plain.clear();
    if (!stored.startsWith(kPrefix)) {
        plain = stored;
        return true;
    }
    try {
        const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize) return false;
        const QByteArray& bytes = decoded.decoded;
        const QByteArray nonce = bytes.left(kNonceSize);
        const QByteArray cipher = bytes.mid(kNonceSize, bytes.size() - kNonceSize - kTagSize);
        // A key made now could not read a value stored before.
        const QByteArray key = masterKey(false);
        if (key.isEmpty() || !sameBytes(tagOf(key, nonce, cipher), bytes.right(kTagSize))) return false;
        plain = QString::fromUtf8(keystreamXor(key, nonce, cipher));
        return true;
    } catch (const ESecretKeyError&) {
        return false;
    }
}

} // namespace vorn::secrets
