// The "Debug Environment" panes without widgets: what the grids show for a
// project, edits typed into the property grid, script writes and the item
// taken over from the item selection.

#include "ide/debug_panes.h"

#include <functional>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

// Builds a result holding only a number; the data type is left at whatever TResult starts with,
// unlike text and flag below.
TResultRef number(double v) {
    auto r = std::make_shared<TResult>();
    r->valueDouble = v;
    return r;
}
TResultRef text(const QString& v) {
    auto r = std::make_shared<TResult>();
    r->dataType = TResultDatatype::rdtString;
    r->valueString = v;
    return r;
}
TResultRef flag(bool v) {
    auto r = std::make_shared<TResult>();
    r->dataType = TResultDatatype::rdtBoolean;
    r->valueBoolean = v;
    return r;
}

// Flattens the grid into "key=value" strings, so a whole pane is compared in one expectation and a
// failure prints every row.
QStringList lines(const KeyValueRows& rows) {
    QStringList out;
    for (const KeyValueRow& row : rows)
        out << row.key + u'=' + row.value;
    return out;
}

// The project carries one key in each data block. Two S-expression keys differ only in case. The
// globals are given out of order, and the log and error reports are collected so the tests can
// count them.
class DebugPanesTest : public ::testing::Test {
protected:
    DebugPanesTest() {
        project.areaItemData.add("Wattage", number(12.5));
        project.areaItemData.add("Internal.Sexpressions1", text("(+ 1 2)"));
        project.areaItemData.add("Internal.SExpressions2", text("(other case)"));
        project.areaItemData.add("area", text("Lobby"));
        project.existingAreaItemData.add("Existing.Wattage", number(40));
        project.defaultFileData.add("Area", text("from file"));
        project.defaultFileData.add("File.Dimmable", flag(true));
        project.basicFileData.add("Basic.Key", text("b"));
        project.completeFileData.add("Complete.Key", text("c"));
        // Zeta comes before Alpha on purpose: the fill test expects the globals pane in this
        // order, so that pane is not sorted.
        project.FGlobalScriptProperties->items = {{"Zeta", "1"}, {"Alpha", "2"}};
        project.OnLog = TProjectLogEvent::call(&logSink);
        panes.setProject(&project);
        panes.setErrorSink([this](const QString& message) { errors << message; });
    }

    struct LogSink {
        QStringList lines;
        void operator()(TProject&, const QString& line) { lines << line; }
    } logSink;
    TProject project;
    KeyValueModel properties, globals, sexpressions;
    // The three models are declared before the panes that take them, so they are constructed
    // before being handed over.
    DebugPanes panes{properties, globals, sexpressions};
    QStringList errors;
};

// The item block comes out as "area", "Internal.SExpressions2", "Wattage", a sort that ignores
// case. Only the exact-case "Internal.Sexpressions1" goes to its own pane; the other spelling
// stays among the properties.
TEST_F(DebugPanesTest, FillSortsEachBlockAndKeepsSExpressionsApart) {
    panes.fill();
    EXPECT_EQ(lines(properties.rows()),
              QStringList({"area=Lobby", "Internal.SExpressions2=(other case)", "Wattage=12.5",
                           "Area=from file", "File.Dimmable=True"}));
    EXPECT_EQ(lines(sexpressions.rows()), QStringList({"Internal.Sexpressions1=(+ 1 2)"}));
    EXPECT_EQ(lines(globals.rows()), QStringList({"Zeta=1", "Alpha=2"}));

    project.showExistingItem = true;
    project.importCompleteFileData = true;
    // With both flags set, mid(3) skips the three item rows: the existing item comes next, then
    // the default, basic and complete file blocks in that order.
    panes.fill();
    EXPECT_EQ(lines(properties.rows()).mid(3),
              QStringList({"Existing.Wattage=40", "Area=from file", "File.Dimmable=True", "Basic.Key=b",
                           "Complete.Key=c"}));
}

TEST_F(DebugPanesTest, EditsChangeTheSharedValueAndMarkTheProjectChanged) {
    panes.fill();
    // The reference is taken before editing to show that the grid writes into the same shared
    // result and does not replace it.
    const TResultRef wattage = *project.areaItemData.find("Wattage");
    const int row = properties.findKey("Wattage");
    properties.setEditable(true);
    EXPECT_TRUE(properties.setData(properties.index(row, 1), "7.25", Qt::EditRole));
    EXPECT_EQ(wattage->valueDouble, 7.25);
    EXPECT_TRUE(project.isChanged);
    EXPECT_EQ(properties.rows()[std::size_t(row)].value, "7.25");

    struct Case {
        const char* key;
        const char* text;
        bool accepted;
    };
    // Only the boolean edit is accepted, with "0" read as false. The text that is not a number,
    // the key whose block is hidden and the unknown key are refused.
    for (const Case& c : {Case{"File.Dimmable", "0", true}, Case{"Wattage", "many", false},
                          Case{"Basic.Key", "x", false}, Case{"Nowhere", "1", false}}) {
        EXPECT_EQ(panes.editValue(c.key, c.text), c.accepted) << c.key;
    }
    EXPECT_FALSE((*project.defaultFileData.find("File.Dimmable"))->valueBoolean);
    EXPECT_EQ(wattage->valueDouble, 7.25);
    // The three refused edits give one error message and two log lines between them.
    EXPECT_EQ(errors.size(), 1);
    // The basic file data is not shown without its import flag.
    EXPECT_EQ(logSink.lines, QStringList({"Invalid Data in Properties", "Invalid Data in Properties"}));
}

TEST_F(DebugPanesTest, ScriptWritesUpdateOrAppendTheirRow) {
    panes.fill();
    const std::size_t before = properties.rows().size();
    (*project.areaItemData.find("Wattage"))->valueDouble = 99.5;
    // An existing key has its row updated in place. A key not yet shown is appended at the end of
    // the properties pane, not put in the S-expression pane.
    panes.dataChanged("Wattage", "99.5");
    panes.dataChanged("Internal.Sexpressions1", "(* 2 3)");
    EXPECT_EQ(properties.rows()[std::size_t(properties.findKey("Wattage"))].value, "99.5");
    ASSERT_EQ(properties.rows().size(), before + 1);
    EXPECT_EQ(properties.rows().back(), (KeyValueRow{"Internal.Sexpressions1", "(* 2 3)"}));
    // A second write to the appended key changes that row and adds none, so the count stays one
    // above the starting size.
    panes.dataChanged("Internal.Sexpressions1", "(* 4 5)");
    ASSERT_EQ(properties.rows().size(), before + 1);
    EXPECT_EQ(properties.rows().back(), (KeyValueRow{"Internal.Sexpressions1", "(* 4 5)"}));
}

// A key in the item and in the file data is shown once per block; each row
// is the value of its own block, for edits in the grid and for script writes.
TEST_F(DebugPanesTest, AKeyShownInTwoBlocksIsEditedAndWrittenInItsOwnRow) {
    const TResultRef fileWattage = number(60);
    project.defaultFileData.add("Wattage", fileWattage);
    const TResultRef itemWattage = *project.areaItemData.find("Wattage");
    panes.fill();
    const int itemRow = properties.findKey("Wattage");
    int fileRow = -1;
    // The search starts past the item row and keeps the last match, which is the file block's copy
    // of the key.
    for (int row = itemRow + 1; row < int(properties.rows().size()); ++row)
        if (properties.rows()[std::size_t(row)].key == "Wattage") fileRow = row;
    ASSERT_GT(fileRow, itemRow);
    const auto shown = [&] {
        return properties.rows()[std::size_t(itemRow)].value + u'|' +
               properties.rows()[std::size_t(fileRow)].value;
    };
    properties.setEditable(true);

    struct Step {
        const char* what;
        std::function<void()> act;
        double item, file;
        const char* shown;
    };
    // Each step expects only the value it touched to change, in the result and in its own row. For
    // example, after the file-row edit the item stays 12.5 and the file becomes 75, shown as
    // "12.5|75".
    const Step steps[] = {
        {"edit of the file row",
         [&] { EXPECT_TRUE(properties.setData(properties.index(fileRow, 1), "75", Qt::EditRole)); }, 12.5, 75,
         "12.5|75"},
        {"edit of the item row",
         [&] { EXPECT_TRUE(properties.setData(properties.index(itemRow, 1), "13", Qt::EditRole)); }, 13, 75,
         "13|75"},
        {"script write to the file data",
         [&] {
             fileWattage->valueDouble = 80;
             panes.dataChanged("Wattage", "80");
         },
         13, 80, "13|80"},
        {"script write to the item",
         [&] {
             itemWattage->valueDouble = 14;
             panes.dataChanged("Wattage", "14");
         },
         14, 80, "14|80"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(itemWattage->valueDouble, step.item) << step.what;
        EXPECT_EQ(fileWattage->valueDouble, step.file) << step.what;
        EXPECT_EQ(shown(), step.shown) << step.what;
    }
    // No step may be logged as invalid data; a failure prints whatever lines were logged.
    EXPECT_TRUE(logSink.lines.isEmpty()) << logSink.lines.join('\n').toStdString();
}

// A script may write a value of millions of characters or of many lines: the
// cell shows the beginning on one line, which keeps painting the grid quick,
// and an edit starts from the whole value.
TEST_F(DebugPanesTest, AVeryLongValueShowsItsBeginningOnOneLineAndIsEditedWhole) {
    panes.fill();
    // The value is "start" followed by a million x characters, far beyond the 2000 characters the
    // display and tooltip may show.
    const QString huge = QStringLiteral("start") + QString(1'000'000, u'x');
    (*project.areaItemData.find("area"))->valueString = huge;
    panes.dataChanged("area", huge);
    const QModelIndex cell = properties.index(properties.findKey("area"), 1);
    for (int role : {Qt::DisplayRole, Qt::ToolTipRole}) {
        const QString shown = properties.data(cell, role).toString();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("startx"))) << role;
        EXPECT_LE(shown.size(), 2000) << role;
    }
    // The edit role returns the full value, so editing the cell does not lose the part that was
    // cut from view.
    EXPECT_EQ(properties.data(cell, Qt::EditRole).toString(), huge);
    // Surrogate pairs at the cut stay whole; each line break shows as a space.
    struct Case {
        QString text, shown;
    };
    // 1999 'a's plus one emoji, a surrogate pair of two units, is 2001 units. Cutting at 2000
    // would split the pair, so the whole emoji is dropped and 1999 'a's remain.
    for (const Case& c : {Case{"12.5", "12.5"},
                          Case{QString(1999, u'a') + QString::fromUcs4(U"\U0001F600"), QString(1999, u'a')},
                          Case{"first\r\nsecond\nthird\rfourth", "first second third fourth"}})
        EXPECT_EQ(CellText(c.text), c.shown) << c.text.left(20).toStdString();
}

TEST_F(DebugPanesTest, TheChosenItemBecomesTheCurrentItemSharingItsValues) {
    TResultDictionary chosen, existing;
    const TResultRef count = number(3);
    chosen.add("Count", count);
    existing.add("Existing.Count", number(2));
    // The chosen dictionary replaces the four fixture keys: afterwards the item holds only Count,
    // as the very same result object. The existing item is taken over, and the grid is refilled
    // with Count first.
    panes.takeSelectedItem(chosen, &existing);
    EXPECT_EQ(project.areaItemData.size(), 1);
    EXPECT_EQ(project.areaItemData.find("Count")->get(), count.get());
    EXPECT_TRUE(project.existingAreaItemData.contains("Existing.Count"));
    EXPECT_TRUE(project.isChanged);
    EXPECT_EQ(properties.rows().front(), (KeyValueRow{"Count", "3"}));
}

} // namespace
} // namespace vorn::ide
