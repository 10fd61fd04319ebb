#pragma once

// The notes of an audit file, kept as JSON text in the file's note members:
// photo notes that point to a photo, and text notes, both tied to an item by
// its hash. The helper parses such a text, writes it back, and adds, finds,
// moves and deletes notes.

#include "domain/json/json_mapping.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

namespace vorn::sync {

struct TAreaItemPhotoNote {
    QString id;
    QString hash;
    QString text;
    QString photoPath;
    QString userid;
    QDateTime lastChangedDateTime;
    bool isReadOnly = false;
    bool isRecommendation = false;
    QString measureID;
    QString transformationID;
    QString areaCompareID;
    double longitude = 0;
    double latitude = 0;
    double altitude = 0;
    bool hasLocation = false;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        v.field("hash", self.hash);
        v.field("text", self.text);
        v.field("photoPath", self.photoPath);
        v.field("userid", self.userid);
        v.field("lastChangedDateTime", self.lastChangedDateTime);
        v.field("isReadOnly", self.isReadOnly);
        v.field("isRecommendation", self.isRecommendation);
        v.field("measureID", self.measureID);
        v.field("transformationID", self.transformationID);
        v.field("areaCompareID", self.areaCompareID);
        v.field("longitude", self.longitude);
        v.field("latitude", self.latitude);
        v.field("altitude", self.altitude);
        v.field("hasLocation", self.hasLocation);
    }
};

struct TAreaItemTextNote {
    QString id;
    QString hash;
    QString text;
    QDateTime lastChangedDateTime;
    QString userID;
    QString userName;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        v.field("hash", self.hash);
        v.field("text", self.text);
        v.field("lastChangedDateTime", self.lastChangedDateTime);
        v.field("userID", self.userID);
        v.field("userName", self.userName);
    }
};

// Look-up results point into these arrays: adding or deleting a note ends them.
struct TAreaItemNotes {
    std::vector<TAreaItemPhotoNote> photoNotes;
    std::vector<TAreaItemTextNote> textNotes;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("photoNotes", self.photoNotes);
        v.field("textNotes", self.textNotes);
    }
};

class TAreaItemNoteHelper {
public:
    TAreaItemNoteHelper() = default;
    virtual ~TAreaItemNoteHelper() = default;

    // Replaces the model by the notes of `json`: "null" (any case) and the
    // empty text give an empty model. A text that does not parse as it stands
    // but holds backslash-quote pairs is JSON stored inside JSON: it is
    // unescaped once and parsed again. A text that is not a notes object raises.
    void FromJson(const QString& json);
    // The model as JSON text (an empty model is created first when there is none).
    QString ToJson();

    // Each appends a new note and answers its id.
    QString AddPhotoNote(const QString& hash, const QString& photoPath, const QString& text);
    QString AddPhotoNoteForRecommendation(const QString& measureID, const QString& transformationID,
                                          const QString& areaCompareID, const QString& photoPath,
                                          const QString& text);
    QString AddTextNote(const QString& hash, const QString& text);

    void DeletePhotoNote(const QString& id);
    void DeleteTextNote(const QString& id);
    TAreaItemPhotoNote* GetPhotoNoteByID(const QString& id) const;
    TAreaItemTextNote* GetTextNoteByID(const QString& id) const;
    std::vector<TAreaItemPhotoNote*> GetPhotoNotes() const;
    std::vector<TAreaItemTextNote*> GetTextNotes() const;
    // Photo notes of the item that are not recommendation photos.
    std::vector<TAreaItemPhotoNote*> GetPhotoNotesForHash(const QString& hash) const;
    std::vector<TAreaItemTextNote*> GetTextNotesForHash(const QString& hash) const;
    std::vector<TAreaItemPhotoNote*> GetPhotoNotesForRecommendation(const QString& measureID,
                                                                    const QString& transformationID,
                                                                    const QString& areaCompareID) const;
    void ChangeNotesHash(const QString& oldHash, const QString& newHash);

    // The local file of a photo address ("mobile://a.jpg", "portal://://a.jpg")
    // in the photo folder. Raises EInvalidFileName when what remains of the
    // address would leave the folder.
    QString GetPhotoPath(const QString& uri) const;
    static bool IsMobile(const QString& uri);

    std::unique_ptr<TAreaItemNotes> Notes;

private:
    TAreaItemNotes& model();
};

} // namespace vorn::sync
