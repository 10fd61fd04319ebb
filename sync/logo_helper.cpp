/*
 * Keeps the utility-to-logo-file map of TLogoHelper in step with "associations.json" in the logo
 * folder and with the logo lists stored on programs. Initialize reads the file into the map, Save
 * writes the map back, and IntegrateProgramAndFileLogos merges every program's list into the map,
 * saves, and reports the named files not yet on disk. Lookups go through logoFileOf, which answers
 * a path only for a file that exists and is not empty.
 */
#include "sync/logo_helper.h"

#include "domain/app_log.h"
#include "domain/entities/program.h"
#include "domain/json/program_shapes.h"
#include "domain/paths.h"
#include "domain/store/local_database.h"
#include "platform/json/json_error.h"
#include "platform/rtl/whole_file.h"
#include "sync/sync_store.h"

#include <QFile>
#include <QFileInfo>

namespace vorn::sync {

namespace {

// An empty file holds no logo: it counts as missing and is fetched again.
bool logoExists(const QString& name) {
    // Checked before the path is built, so a name carrying folder parts never reaches a file
    // outside the logo folder.
    if (!IsPlainFileName(name)) return false;
    const QFileInfo file(FileInFolder(GetLogoPath(), name));
    return file.isFile() && file.size() > 0;
}

void writeText(const QString& path, const QString& text) {
    QString error;
    // The file is replaced as a whole; a failure raises with the path and the reason given by
    // ReplaceWholeFile.
    if (!ReplaceWholeFile(path, text.toUtf8(), &error))
        throw EDataFolderError(QStringLiteral("Cannot write \"%1\": %2").arg(path, error));
}

} // namespace

QString TLogoHelper::AssociationsFile() {
    return FileInFolder(GetLogoPath(), QStringLiteral("associations.json"));
}

void TLogoHelper::Initialize() {
    // Cleared first, so a reload drops pairs from an earlier call, also on the early returns
    // below.
    associations.clear();
    const QString path = AssociationsFile();
    if (!QFileInfo::exists(path)) {
        // A missing file is created holding an empty list, and the map stays empty.
        writeText(path, shapes::toJsonText(shapes::JSONProgramLogos{}));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EDataFolderError(QStringLiteral("Cannot read \"%1\"").arg(path));
    std::unique_ptr<shapes::JSONProgramLogos> logos;
    try {
        logos = shapes::fromJsonText<shapes::JSONProgramLogos>(QString::fromUtf8(file.readAll()));
    } catch (const json::EJsonError& e) {
        // Named, so that the author knows which file the run stumbled over.
        throw shapes::EJsonConversionError(QStringLiteral("\"%1\": %2").arg(path, e.message()));
    }
    if (!logos) return;
    for (const shapes::JSONProgramLogo& item : logos->items) {
        // Pairs whose file is gone are dropped here, so the duplicate check below only sees pairs
        // with a file on disk.
        if (!logoExists(item.logoFilename)) continue;
        if (associations.contains(item.utilityName))
            throw shapes::EJsonConversionError(
                QStringLiteral("The utility \"%1\" has two logos in associations.json")
                    .arg(item.utilityName));
        associations.insert(item.utilityName, item.logoFilename);
    }
}

void TLogoHelper::Save() {
    shapes::JSONProgramLogos logos;
    // QHash iterates in no fixed order, so the order of items in the written file can differ from
    // one save to the next.
    for (auto it = associations.cbegin(); it != associations.cend(); ++it)
        logos.items.push_back(shapes::JSONProgramLogo{it.key(), it.value()});
    writeText(AssociationsFile(), shapes::toJsonText(logos));
}

QStringList TLogoHelper::IntegrateProgramAndFileLogos() {
    // insert replaces an earlier pair, so for one utility the program that comes last in FindAll
    // wins, over pairs loaded by Initialize too.
    for (TIBF_Program* program : syncstore::manager().FindAll<TIBF_Program>()) {
        const QString text = program->Logos().ValueOrDefault();
        if (text.isEmpty()) continue;
        std::unique_ptr<shapes::JSONProgramLogos> logos;
        try {
            logos = shapes::fromJsonText<shapes::JSONProgramLogos>(text);
        } catch (const json::EJsonError& e) {
            Log(TLogType::ltExcept,
                QStringLiteral("Logos of program \"%1\" skipped: %2").arg(program->Title(), e.message()));
            continue;
        }
        if (!logos) continue;
        for (const shapes::JSONProgramLogo& item : logos->items) {
            if (!IsPlainFileName(item.logoFilename)) {
                Log(TLogType::ltExcept,
                    QStringLiteral("Logo file name refused: \"%1\"").arg(item.logoFilename));
                continue;
            }
            // Stored whether or not the file exists yet; the missing list below is built from
            // exactly these pairs.
            associations.insert(item.utilityName, item.logoFilename);
        }
    }
    // Saved before the check, so the file also names the logos still to be fetched.
    Save();
    QStringList missing;
    for (auto it = associations.cbegin(); it != associations.cend(); ++it)
        if (!logoExists(it.value())) missing.append(it.value());
    return missing;
}

QString TLogoHelper::logoFileOf(const QString& utilityName) const {
    const QString name = associations.value(utilityName);
    // Existence is checked again on every lookup, so a logo file deleted after Initialize gives
    // the empty path.
    return logoExists(name) ? FileInFolder(GetLogoPath(), name) : QString();
}

QByteArray TLogoHelper::GetLogoData(const QString& utilityName) const {
    const QString path = logoFileOf(utilityName);
    if (path.isEmpty()) return {};
    QFile file(path);
    // A file that cannot be opened gives empty bytes, the same answer as for an unknown utility.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage TLogoHelper::GetLogoBitmap(const QString& utilityName) const {
    const QString path = logoFileOf(utilityName);
    return path.isEmpty() ? QImage() : QImage(path);
}

} // namespace vorn::sync
