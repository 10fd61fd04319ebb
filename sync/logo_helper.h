#pragma once

// The association of utility names with their logo files, kept in
// "associations.json" in the logo folder and merged from the logo lists of the
// stored programs; tells which logo files are still missing on disk.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

namespace vorn::sync {

class TLogoHelper {
public:
    TLogoHelper() = default;
    virtual ~TLogoHelper() = default;

    // Reloads the associations from the file (created empty when missing),
    // keeping only those whose logo file exists. A utility named twice raises.
    void Initialize();
    // Writes the associations to the file, replacing it.
    void Save();
    // Merges the logo lists of every stored program (a later program wins for
    // the same utility), saves, and answers the logo files missing on disk.
    // A program whose list is not JSON, and a logo name that would leave the
    // logo folder, are logged and skipped.
    QStringList IntegrateProgramAndFileLogos();
    // The bytes of the utility's logo file, or none.
    QByteArray GetLogoData(const QString& utilityName) const;
    // A new image loaded from the utility's logo file, found as GetLogoData
    // finds it; a null image when there is none or it is no readable image.
    QImage GetLogoBitmap(const QString& utilityName) const;

    // The path of "associations.json".
    static QString AssociationsFile();

    QHash<QString, QString> associations;

private:
    QString logoFileOf(const QString& utilityName) const;
};

} // namespace vorn::sync
