/*
 * Implements the photo, file-activity and e-mail calls over a shared TZQXToken connection. Each
 * upload begins a request on a resource that carries the token in its query, attaches a JSON body
 * or a form part, and runs ExecuteRequest before the status is judged. Photos travel as Base64
 * text in a TZQXModel_Photo. ToBase64Lines encodes uploads, and GetPhoto drops line breaks and
 * rejects text that does not decode.
 */
#include "sync/zqx_photos.h"

#include <QFile>
#include <QFileInfo>

namespace vorn::sync {

namespace {

// PUT of a JSON body to the resource with the token in its query; no header.
bool putJson(TZQXToken& connection, const QString& resource, const json::Value& body, QString& errorText) {
    errorText.clear();
    // The request is begun before the body is set, and both happen before ExecuteRequest, because
    // each step works on the request in progress on the shared connection.
    connection.BeginRequest("PUT", connection.ResourceWithToken(resource));
    connection.SetJsonBody(body);
    return connection.ExecuteRequest(errorText, true);
}

} // namespace

QString ToBase64Lines(const QByteArray& bytes) {
    const QByteArray plain = bytes.toBase64();
    QByteArray lines;
    // Reserves room for the text plus two bytes per full 76-character line. For 100 input bytes
    // the text is 136 characters, so the reserve is 136 + 1 * 2 = 138.
    lines.reserve(plain.size() + plain.size() / 76 * 2);
    for (qsizetype at = 0; at < plain.size(); at += 76) {
        // A break goes between lines but never after the last one. So 136 characters become a
        // 76-character line, then CR LF, then 60 characters.
        if (at > 0) lines += "\r\n";
        lines += plain.mid(at, 76);
    }
    return QString::fromLatin1(lines);
}

bool TZQXPhotos::GetPhoto(const QString& photoURI, QString& errorText, QByteArray& bytes) {
    bytes.clear();
    if (!m_connection.AuthorizedGet(QStringLiteral("Photos/Photo"), {{QStringLiteral("photoURI"), photoURI}},
                                    errorText, true))
        return false;
    if (!m_connection.EvaluateReply(TZQXReplyKind::Object, errorText)) return false;
    TZQXModel_Photo photo;
    shapes::readJsonObject(m_connection.ResponseJson(), photo);
    // Line breaks inside the Base64 text are skipped; any other character
    // outside the alphabet means damaged data, which would be stored as the
    // photo and, present from then on, never fetched again.
    const QString damaged = m_connection.ReplyFailureText(QStringLiteral("the photo data is not Base64"));
    QByteArray text;
    text.reserve(photo.data.size());
    for (QChar c : photo.data) {
        // Only CR, LF, space and tab are skipped. Other ASCII characters are kept and left to the
        // strict decoder below.
        if (c == u'\r' || c == u'\n' || c == u' ' || c == u'\t') continue;
        // A character above 0x7f cannot be narrowed to one byte without changing it, so it fails
        // at once with the same text as a decoding error.
        if (c.unicode() > 0x7f) {
            errorText = damaged;
            return false;
        }
        text += static_cast<char>(c.unicode());
    }
    // AbortOnBase64DecodingErrors makes any character outside the alphabet fail the decode instead
    // of being dropped.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        errorText = damaged;
        return false;
    }
    bytes = std::move(*decoded);
    return true;
}

bool TZQXPhotos::PutPhoto(const QString& photoURI, QString& errorText, const QByteArray& bytes) {
    const TZQXModel_Photo photo{photoURI, ToBase64Lines(bytes)};
    if (!putJson(m_connection, QStringLiteral("Photos/Photo"), shapes::toJsonValue(photo), errorText))
        return false;
    // Checked before EvaluateStatus, so a 409 reply returns true without being judged by it.
    if (m_connection.Response().statusCode == 409) return true;
    return m_connection.EvaluateStatus(errorText);
}

bool TZQXPhotos::PutPhotoZip(const QString& zipFileName, QString& errorText) {
    errorText.clear();
    QFile file(zipFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        errorText = QStringLiteral("Cannot read \"%1\": %2").arg(zipFileName, file.errorString());
        return false;
    }
    m_connection.BeginRequest("PUT", m_connection.ResourceWithToken(QStringLiteral("Photos/PhotoZip")));
    // Only the base name goes in the part, so "/data/out/photos.zip" is sent as "photos.zip". The
    // whole file is read into memory for the body.
    m_connection.AddFilePart("file", QFileInfo(zipFileName).fileName().toUtf8(), "application/zip",
                             file.readAll());
    if (!m_connection.ExecuteRequest(errorText, true)) return false;
    if (m_connection.Response().statusCode == 409) return true;
    return m_connection.EvaluateStatus(errorText);
}

bool TZQXFileActivities::PutActivity(const QString& fileID, const QString& fileType,
                                     TZQXFileActivity activity, QString& errorText) {
    TZQXModel_ActivityDto dto;
    dto.userID = m_connection.UserOID();
    dto.fileID = fileID;
    dto.ActivityDateTime = QDateTime::currentDateTimeUtc();
    // The enum goes on the wire as its number: Downloaded is 0 and Uploaded is 1. ID is left
    // empty.
    dto.activity = static_cast<qint32>(activity);
    dto.fileType = fileType;
    if (!putJson(m_connection, QStringLiteral("FileActivities/Activity"), shapes::toJsonValue(dto),
                 errorText))
        return false;
    // A 404 reply fails with the text given here instead of the connection's default text.
    return m_connection.EvaluateStatus(errorText, {{404, QStringLiteral("File not on core!")}});
}

bool TZQXEmails::PutEmail(const TZQXModel_Email& email, QString& errorText) {
    if (!putJson(m_connection, QStringLiteral("Email"), shapes::toJsonValue(email), errorText)) return false;
    return m_connection.EvaluateStatus(errorText);
}

} // namespace vorn::sync
