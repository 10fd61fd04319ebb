/*
 * Checks LayoutStore and RestorableRect. RestorableRect decides whether a saved window rectangle
 * is used at all; a LayoutStore bound to a JSON file path reads rectangles, visibility flags and
 * the last project path when built, and writes them on save(). A file that cannot be parsed leaves
 * every default in place and a non-empty loadError().
 */
#include "ide/layout_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

TEST(LayoutStore, RectanglesOfSixtyFourPixelsOrLessAreIgnored) {
    struct Case {
        shapes::WindowRect rect;
        bool applied;
    };
    // Each rectangle reads left, top, right, bottom; a width or height of right minus left, or
    // bottom minus top, up to 64 is refused, so 10 to 74 fails and 10 to 75 passes.
    const Case cases[] = {
        {{0, 0, 0, 0}, false},         // an empty configuration
        {{10, 10, 74, 200}, false},    // 64 wide
        {{10, 10, 200, 74}, false},    // 64 high
        {{10, 10, 75, 75}, true},      // 65 x 65
        {{-20, 5, 1060, 1017}, true},  // partly off screen
        {{300, 300, 100, 400}, false}, // right of left
        // Wider or higher than a window can be: the numbers come from a file.
        {{INT32_MIN, 0, INT32_MAX, 100}, false},
        {{0, INT32_MIN, 100, INT32_MAX}, false},
    };
    for (const Case& c : cases) {
        const auto rect = RestorableRect(c.rect);
        EXPECT_EQ(rect.has_value(), c.applied) << c.rect.left << "," << c.rect.right;
        if (rect) {
            // A kept rectangle converts back with the same right edge, so it is not clipped on the
            // way.
            EXPECT_EQ(ToWindowRect(*rect).right, c.rect.right);
        }
    }
}

TEST(LayoutStore, WritesAndReadsTheLayoutAndLastProject) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("configuration.json"));
    {
        LayoutStore store(path);
        EXPECT_TRUE(store.loadError().isEmpty());
        // A store over a missing file starts with no main window rectangle and no load error.
        EXPECT_FALSE(store.rect(SavedWindow::Main));
        store.setRect(SavedWindow::Main, QRect(20, 30, 800, 600));
        store.setRect(SavedWindow::ProjectView, QRect(5, 6, 300, 200));
        store.setVisible(SavedWindow::ProjectView, true);
        // Options has no visibility field, so this call leaves nothing behind and visible() reads
        // back as no value.
        store.setVisible(SavedWindow::Options, true); // has no visibility field
        store.setLastProjectPath(QStringLiteral("/tmp/a.vornproj"));
        store.save();
    }
    LayoutStore again(path);
    EXPECT_EQ(again.rect(SavedWindow::Main), QRect(20, 30, 800, 600));
    EXPECT_EQ(again.rect(SavedWindow::ProjectView), QRect(5, 6, 300, 200));
    EXPECT_EQ(again.visible(SavedWindow::ProjectView), true);
    // A window with a visibility field that was never set reads back as false, not as no value.
    EXPECT_EQ(again.visible(SavedWindow::ClassMapping), false);
    EXPECT_FALSE(again.visible(SavedWindow::Options).has_value());
    EXPECT_FALSE(again.configuration().visibleOptions);
    EXPECT_EQ(again.lastProjectPath(), QStringLiteral("/tmp/a.vornproj"));
}

TEST(LayoutStore, DamagedFileGivesDefaultsAndItsFault) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("configuration.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The JSON is cut off inside an object, so parsing fails.
    file.write("{\"posMain\": {\"left\": ");
    file.close();
    LayoutStore store(path);
    EXPECT_FALSE(store.loadError().isEmpty());
    EXPECT_FALSE(store.rect(SavedWindow::Main));
    EXPECT_TRUE(store.lastProjectPath().isEmpty());
}

} // namespace
} // namespace vorn::ide
