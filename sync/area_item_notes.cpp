/*
 * Keeps an audit file's notes as a lazily built model behind one helper and moves them to and from
 * JSON text. FromJson builds a fresh model and swaps it in, the Add methods stamp each note with a
 * new id, the current user and the UTC time, and the look-ups answer pointers straight into the
 * model's vectors. The mutators work on the same Notes member, so any add or delete can leave
 * earlier look-up results dangling. Methods other than the Add methods and ToJson create no model:
 * on a null Notes they answer nothing or do nothing.
 */
#include "sync/area_item_notes.h"

#include "domain/paths.h"
#include "domain/store/application.h"
#include "platform/json/json_error.h"

#include <QUuid>

namespace vorn::sync {

namespace {

// A fresh braced GUID in upper case, so every new note gets an id unlikely to clash with notes
// from other devices.
QString newNoteId() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// Without an application object the note is stored with an empty user id rather than failing.
QString userId() {
    return GApplication ? GApplication->GetUserID() : QString();
}

// The result points into `notes`, so it stays valid only until that vector is next resized or
// erased from.
template <class T> std::vector<T*> select(std::vector<T>& notes, auto&& keep) {
    std::vector<T*> result;
    for (T& note : notes)
        if (keep(note)) result.push_back(&note);
    return result;
}

template <class T> T* findById(std::vector<T>& notes, const QString& id) {
    for (T& note : notes)
        if (note.id == id) return &note;
    return nullptr;
}

// Only the first note with the id is removed; a duplicate id would survive one call.
template <class T> void eraseById(std::vector<T>& notes, const QString& id) {
    for (auto it = notes.begin(); it != notes.end(); ++it)
        if (it->id == id) {
            notes.erase(it);
            return;
        }
}

} // namespace

TAreaItemNotes& TAreaItemNoteHelper::model() {
    // Created on first use so that adding to, or writing, a helper that never read any JSON still
    // works.
    if (!Notes) Notes = std::make_unique<TAreaItemNotes>();
    return *Notes;
}

void TAreaItemNoteHelper::FromJson(const QString& json) {
    // Whitespace-only text also counts as empty, through the trimmed check below.
    QString text = json.toLower() == u"null" ? QString() : json;
    // Parsing fills a separate model, so a throw anywhere leaves the previous Notes untouched.
    auto notes = std::make_unique<TAreaItemNotes>();
    if (!text.trimmed().isEmpty()) {
        json::Value value;
        try {
            value = shapes::parseJsonText(text);
        } catch (const json::EJsonError&) {
            // Notes stored as an escaped string inside other JSON: unescape once.
            if (!text.contains(QStringLiteral("\\\""))) throw;
            // Every backslash-quote pair becomes a plain quote, one level only: text escaped twice
            // still fails on the second parse and raises.
            text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
            value = shapes::parseJsonText(text);
        }
        if (!value.isObject())
            throw shapes::EJsonConversionError(QStringLiteral("The notes text is not a JSON object"));
        shapes::readJsonObject(value, *notes);
    }
    Notes = std::move(notes);
}

QString TAreaItemNoteHelper::ToJson() {
    return shapes::toJsonText(model());
}

QString TAreaItemNoteHelper::AddPhotoNote(const QString& hash, const QString& photoPath,
                                          const QString& text) {
    TAreaItemPhotoNote note;
    note.id = newNoteId();
    note.hash = hash;
    note.text = text;
    // The prefix marks the photo as taken on this device; IsMobile checks for it and GetPhotoPath
    // strips it again.
    note.photoPath = QStringLiteral("mobile://") + photoPath;
    note.userid = userId();
    note.lastChangedDateTime = QDateTime::currentDateTimeUtc();
    model().photoNotes.push_back(std::move(note));
    return model().photoNotes.back().id;
}

QString TAreaItemNoteHelper::AddPhotoNoteForRecommendation(const QString& measureID,
                                                           const QString& transformationID,
                                                           const QString& areaCompareID,
                                                           const QString& photoPath, const QString& text) {
    TAreaItemPhotoNote note;
    note.id = newNoteId();
    note.text = text;
    note.photoPath = QStringLiteral("mobile://") + photoPath;
    note.userid = userId();
    note.lastChangedDateTime = QDateTime::currentDateTimeUtc();
    // Recommendation photos carry no hash, so the hash look-ups and ChangeNotesHash pass them
    // over.
    note.isRecommendation = true;
    note.measureID = measureID;
    note.transformationID = transformationID;
    note.areaCompareID = areaCompareID;
    model().photoNotes.push_back(std::move(note));
    return model().photoNotes.back().id;
}

QString TAreaItemNoteHelper::AddTextNote(const QString& hash, const QString& text) {
    TAreaItemTextNote note;
    note.id = newNoteId();
    note.hash = hash;
    note.text = text;
    note.userID = userId();
    // Only text notes keep the user's full name; photo notes keep the id alone.
    note.userName = GApplication ? GApplication->GetUserFullname() : QString();
    note.lastChangedDateTime = QDateTime::currentDateTimeUtc();
    model().textNotes.push_back(std::move(note));
    return model().textNotes.back().id;
}

void TAreaItemNoteHelper::DeletePhotoNote(const QString& id) {
    // With no model there is nothing to delete, and no empty model is created.
    if (Notes) eraseById(Notes->photoNotes, id);
}

void TAreaItemNoteHelper::DeleteTextNote(const QString& id) {
    if (Notes) eraseById(Notes->textNotes, id);
}

TAreaItemPhotoNote* TAreaItemNoteHelper::GetPhotoNoteByID(const QString& id) const {
    return Notes ? findById(Notes->photoNotes, id) : nullptr;
}

TAreaItemTextNote* TAreaItemNoteHelper::GetTextNoteByID(const QString& id) const {
    return Notes ? findById(Notes->textNotes, id) : nullptr;
}

std::vector<TAreaItemPhotoNote*> TAreaItemNoteHelper::GetPhotoNotes() const {
    if (!Notes) return {};
    return select(Notes->photoNotes, [](const TAreaItemPhotoNote&) { return true; });
}

std::vector<TAreaItemTextNote*> TAreaItemNoteHelper::GetTextNotes() const {
    if (!Notes) return {};
    return select(Notes->textNotes, [](const TAreaItemTextNote&) { return true; });
}

std::vector<TAreaItemPhotoNote*> TAreaItemNoteHelper::GetPhotoNotesForHash(const QString& hash) const {
    if (!Notes) return {};
    return select(Notes->photoNotes,
                  [&](const TAreaItemPhotoNote& n) { return !n.isRecommendation && n.hash == hash; });
}

std::vector<TAreaItemTextNote*> TAreaItemNoteHelper::GetTextNotesForHash(const QString& hash) const {
    if (!Notes) return {};
    return select(Notes->textNotes, [&](const TAreaItemTextNote& n) { return n.hash == hash; });
}

std::vector<TAreaItemPhotoNote*>
TAreaItemNoteHelper::GetPhotoNotesForRecommendation(const QString& measureID, const QString& transformationID,
                                                    const QString& areaCompareID) const {
    if (!Notes) return {};
    return select(Notes->photoNotes, [&](const TAreaItemPhotoNote& n) {
        return n.isRecommendation && n.measureID == measureID && n.transformationID == transformationID &&
               n.areaCompareID == areaCompareID;
    });
}

// Recommendation photos are skipped, so after a move of "h1" to "h2" they keep whatever hash they
// had.
void TAreaItemNoteHelper::ChangeNotesHash(const QString& oldHash, const QString& newHash) {
    if (!Notes) return;
    for (TAreaItemTextNote& n : Notes->textNotes)
        if (n.hash == oldHash) n.hash = newHash;
    for (TAreaItemPhotoNote& n : Notes->photoNotes)
        if (!n.isRecommendation && n.hash == oldHash) n.hash = newHash;
}

QString TAreaItemNoteHelper::GetPhotoPath(const QString& uri) const {
    QString name = uri;
    name.remove(QStringLiteral("mobile://://"));
    name.remove(QStringLiteral("portal://://"));
    name = name.trimmed();
    // Notes made here, and those the service sends, name the photo as
    // "mobile://" or "portal://" and the file name: the photo lies in the
    // folder under that file name, where the synchronisation stores it.
    for (const QString& scheme : {QStringLiteral("mobile://"), QStringLiteral("portal://")})
        if (name.startsWith(scheme, Qt::CaseInsensitive)) name = name.mid(scheme.size()).trimmed();
    return FileInFolder(vorn::GetPhotoPath(), name);
}

// Case-insensitive; portal addresses and bare file names answer false.
bool TAreaItemNoteHelper::IsMobile(const QString& uri) {
    return uri.startsWith(QStringLiteral("mobile://"), Qt::CaseInsensitive);
}

} // namespace vorn::sync
