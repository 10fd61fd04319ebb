#pragma once

// The folders and files of the program's data under the user's Documents folder: the data
// folder "VORNIDE" with its sub-folders, and "VORN Logs" beside it. Every getter answers a full
// path and creates the folder it names (or the folder holding the file it names) when missing;
// a folder that cannot be created raises EDataFolderError.

#include "platform/rtl/exception.h"

#include <QString>

namespace vorn {

VORN_DECLARE_EXCEPTION(EDataFolderError, Exception);
// A name from outside (a catalog class identifier, a value-list type, a file name) that would
// leave its folder: empty, "." or "..", with "/", a backslash or a NUL character.
VORN_DECLARE_EXCEPTION(EInvalidFileName, Exception);

QString GetVornDataPath();                   // Documents/VORNIDE
QString GetConfigurationPath();              // VORNIDE/configuration.json
QString GetProjectPath();                    // VORNIDE/PROJECTS
QString GetCSVPath();                        // VORNIDE/CSV
QString GetSearchIndexFilename();            // VORNIDE/CSV/searchIndex.csv
QString GetCSVFileName(const QString& name); // VORNIDE/CSV/<name>.csv
QString GetPhotoPath();                      // VORNIDE/PHOTOS
QString GetLogoPath();                       // VORNIDE/LOGOS
QString GetLogFolderPath();                  // Documents/VORN Logs

// Whether `name` can name a file directly inside a folder without leaving it.
bool IsPlainFileName(const QString& name);
// `folder` joined with `name`; raises EInvalidFileName when `name` is not a plain file name.
QString FileInFolder(const QString& folder, const QString& name);
// As FileInFolder, but when no file of that exact name exists, the first file of `folder` (in
// name order) whose name equals `name` ignoring letter case: catalog files arrive from systems
// where names ignore case. With neither, FileInFolder's path.
QString FileInFolderIgnoringCase(const QString& folder, const QString& name);
// The catalog file to read for `name`: GetCSVFileName's, or when that does not exist a file
// of the catalog folder whose name differs from it only in letter case.
QString FindCSVFile(const QString& name);

} // namespace vorn
