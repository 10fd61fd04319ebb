#include "domain/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace vorn {

namespace {

QString documentsPath() {
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty()) path = QDir::home().filePath(QStringLiteral("Documents"));
    return path;
}

QString ensureFolder(const QString& path) {
    if (!QDir().mkpath(path))
        throw EDataFolderError(
            QStringLiteral("Cannot create the folder \"%1\"").arg(QDir::toNativeSeparators(path)));
    return path;
}

// The plain name under the folder, joined by hand: QDir::filePath takes a name
// beginning with ":" for an absolute resource path and returns it alone.
QString joinedPath(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString subFolder(const QString& name) {
    return ensureFolder(QDir(GetVornDataPath()).filePath(name));
}

} // namespace

QString GetVornDataPath() {
    return ensureFolder(QDir(documentsPath()).filePath(QStringLiteral("VORNIDE")));
}

QString GetConfigurationPath() {
    return QDir(GetVornDataPath()).filePath(QStringLiteral("configuration.json"));
}

QString GetProjectPath() {
    return subFolder(QStringLiteral("PROJECTS"));
}

QString GetCSVPath() {
    return subFolder(QStringLiteral("CSV"));
}

QString GetSearchIndexFilename() {
    return GetCSVFileName(QStringLiteral("searchIndex"));
}

QString GetCSVFileName(const QString& name) {
    // Check before the folder is created: a refused name leaves no trace.
    if (!IsPlainFileName(name))
        throw EInvalidFileName(
            QStringLiteral("\"%1\" is not allowed as a catalog or value-list name").arg(name));
    return FileInFolder(GetCSVPath(), name + QStringLiteral(".csv"));
}

QString FindCSVFile(const QString& name) {
    const QString exact = GetCSVFileName(name);
    return QFileInfo::exists(exact) ? exact
                                    : FileInFolderIgnoringCase(GetCSVPath(), name + QStringLiteral(".csv"));
}

QString GetPhotoPath() {
    return subFolder(QStringLiteral("PHOTOS"));
}

QString GetLogoPath() {
    return subFolder(QStringLiteral("LOGOS"));
}

QString GetLogFolderPath() {
    return ensureFolder(QDir(documentsPath()).filePath(QStringLiteral("VORN Logs")));
}

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    // A backslash is refused too, so a name written for Windows ("..\x", "C:\x") cannot
    // climb out either.
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u'\0') return false;
    // Longer than a file system keeps a name (255 bytes): no file can have
    // it, and a write would fail on every later run instead of being refused.
    constexpr qsizetype kMaxNameBytes = 255;
    return QFile::encodeName(name).size() <= kMaxNameBytes;
}

QString FileInFolder(const QString& folder, const QString& name) {
    if (!IsPlainFileName(name))
        throw EInvalidFileName(QStringLiteral("\"%1\" is not allowed as a file name in \"%2\"")
                                   .arg(name, QDir::toNativeSeparators(folder)));
    return joinedPath(folder, name);
}

QString FileInFolderIgnoringCase(const QString& folder, const QString& name) {
    const QString exact = FileInFolder(folder, name);
    if (QFileInfo::exists(exact)) return exact;
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return joinedPath(folder, entry);
    return exact;
}

} // namespace vorn
