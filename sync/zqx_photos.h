#pragma once

// The small resource classes: photos (download, upload, ZIP upload), file
// activities (a file was downloaded or uploaded) and e-mail, with their
// service data objects. None reports the HTTP status to its caller.

#include "domain/json/json_mapping.h"
#include "sync/zqx_token.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace vorn::sync {

// Base64 text with a line break (CR LF) after every 76 characters.
QString ToBase64Lines(const QByteArray& bytes);

struct TZQXModel_Photo {
    QString name; // the photo's URI
    QString data; // the bytes in Base64
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("name", self.name);
        v.field("data", self.data);
    }
};

// What happened to an audit file.
enum class TZQXFileActivity : qint32 { Downloaded = 0, Uploaded = 1 };

struct TZQXModel_ActivityDto {
    QString ID;
    QString userID;
    QString fileID;
    QDateTime ActivityDateTime; // UTC
    qint32 activity = 0;
    QString fileType;
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("ID", self.ID);
        v.field("userID", self.userID);
        v.field("fileID", self.fileID);
        v.field("ActivityDateTime", self.ActivityDateTime);
        v.field("activity", self.activity);
        v.field("fileType", self.fileType);
    }
};

struct TZQXModel_EmailAttachment {
    QString attachment;
    QString attachmentType;
    QString attachmentFilename;
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("attachment", self.attachment);
        v.field("attachmentType", self.attachmentType);
        v.field("attachmentFilename", self.attachmentFilename);
    }
};

struct TZQXModel_Email {
    QString sendTo;
    QString subject;
    QString body;
    std::vector<TZQXModel_EmailAttachment> attachments;

    void AddAttachment(const QString& attachmentType, const QString& attachmentFilename,
                       const QString& attachment) {
        attachments.push_back({attachment, attachmentType, attachmentFilename});
    }
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("sendTo", self.sendTo);
        v.field("subject", self.subject);
        v.field("body", self.body);
        v.field("attachments", self.attachments);
    }
};

class TZQXPhotos {
public:
    explicit TZQXPhotos(TZQXToken& connection) : m_connection(connection) {}
    // GET "Photos/Photo": the photo's bytes. Data that is no Base64 text fails without text.
    bool GetPhoto(const QString& photoURI, QString& errorText, QByteArray& bytes);
    // PUT "Photos/Photo": the bytes under the URI; a 409 counts as success.
    bool PutPhoto(const QString& photoURI, QString& errorText, const QByteArray& bytes);
    // PUT "Photos/PhotoZip": the named ZIP file as the form part "file".
    bool PutPhotoZip(const QString& zipFileName, QString& errorText);

private:
    TZQXToken& m_connection;
};

class TZQXFileActivities {
public:
    explicit TZQXFileActivities(TZQXToken& connection) : m_connection(connection) {}
    // PUT "FileActivities/Activity" for the current moment. A failure to
    // reach the service is a failure: the activity was not recorded.
    bool PutActivity(const QString& fileID, const QString& fileType, TZQXFileActivity activity,
                     QString& errorText);

private:
    TZQXToken& m_connection;
};

class TZQXEmails {
public:
    explicit TZQXEmails(TZQXToken& connection) : m_connection(connection) {}
    // PUT "Email": asks the service to send the message.
    bool PutEmail(const TZQXModel_Email& email, QString& errorText);

private:
    TZQXToken& m_connection;
};

} // namespace vorn::sync
