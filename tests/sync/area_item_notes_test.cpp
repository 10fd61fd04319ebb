// Where the photo of a note lies on disk.

#include "sync/area_item_notes.h"

#include "domain/paths.h"
#include "tests/domain/temp_home.h"

namespace vorn::sync {
namespace {

using AreaItemNotePhotos = testing::TempHome;

// Every address, whatever its scheme prefix, its case, a doubled prefix or spaces around it, must
// resolve to the same file directly inside the folder that GetPhotoPath() returns; a bare file
// name is taken as it is.
TEST_F(AreaItemNotePhotos, APhotoAddressNamesAFileInThePhotoFolder) {
    const struct {
        const char* address;
        const char* file;
    } cases[] = {
        {"mobile://a.jpg", "a.jpg"},
        {"MOBILE://a.jpg", "a.jpg"},
        {"portal://a.jpg", "a.jpg"},
        {"mobile://://a.jpg", "a.jpg"},
        {"portal://://a.jpg", "a.jpg"},
        {" mobile:// a.jpg ", "a.jpg"},
        {"a.jpg", "a.jpg"},
    };
    TAreaItemNoteHelper helper;
    for (const auto& c : cases)
        EXPECT_EQ(helper.GetPhotoPath(QString::fromUtf8(c.address)),
                  FileInFolder(GetPhotoPath(), QString::fromUtf8(c.file)))
            << c.address;

    // After FromJson with empty text, a photo note added with a file name stores a photo path that
    // resolves back to that name in the photo folder.
    helper.FromJson(QString());
    const QString id = helper.AddPhotoNote(QStringLiteral("H"), QStringLiteral("b.jpg"), QString());
    EXPECT_EQ(helper.GetPhotoPath(helper.GetPhotoNoteByID(id)->photoPath),
              FileInFolder(GetPhotoPath(), QStringLiteral("b.jpg")));
}

TEST_F(AreaItemNotePhotos, AnAddressLeavingThePhotoFolderIsRefused) {
    // A parent step, an empty name and a subfolder each raise EInvalidFileName instead of giving a
    // path.
    TAreaItemNoteHelper helper;
    for (const char* address : {"mobile://../a.jpg", "portal://", "mobile://sub/a.jpg"})
        EXPECT_THROW(helper.GetPhotoPath(QString::fromUtf8(address)), EInvalidFileName) << address;
}

} // namespace
} // namespace vorn::sync
