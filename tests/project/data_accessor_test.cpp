// Pascal scripts reading and writing the project through VORN: the read and
// write orders, conversions in place, lookups, reads over all items and the
// host's log lines.

#include "tests/project/project_fixture.h"

#include "engine/model/script_values.h"

#include <QLocale>

namespace vorn::test {
namespace {

// Which dictionaries hold the key "K" (each its own value, named after the
// dictionary), which flags are set, and what a read and a write find.
struct OrderCase {
    const char* holders; // letters: i item, x existing item, d default, b basic, c complete, a area
    const char* flags;   // letters: s showExistingItem, b importBasicFileData, c importCompleteFileData
    const char* read;    // the value read, or "null"
    const char* written; // the dictionary that takes the write, or "" for none
};

// A read takes the first holder in this order: item, existing (only with s), default, basic (only
// with b) or complete (only with c), then area. A write skips existing and goes to default, then
// basic or complete under the same flags, then area, and to item only when none of those takes it.
// So ixdbca reads item but writes default, ia reads item but writes area, and existing is read
// with s but never written.
TEST_F(ProjectScripts, ReadAndWriteOrders) {
    const OrderCase cases[] = {
        {"ixdbca", "sbc", "item", "default"},
        {"xdbca", "sbc", "existing", "default"},
        {"xdbca", "bc", "default", "default"},
        {"bca", "", "area", "area"},
        {"bca", "b", "basic", "basic"},
        {"ca", "b", "area", "area"},
        {"ca", "c", "complete", "complete"},
        {"bc", "", "null", ""},
        {"x", "s", "existing", ""},
        {"x", "", "null", ""},
        {"i", "", "item", "item"},
        {"ia", "", "item", "area"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(std::string(c.holders) + " / " + c.flags);
        // All six dictionaries are emptied first, so each case starts with only its own holders.
        project.areaItemData.clear();
        project.existingAreaItemData.clear();
        project.defaultFileData.clear();
        project.basicFileData.clear();
        project.completeFileData.clear();
        project.areaData.clear();
        // Each holder stores K as its own name, so the value read tells which dictionary answered.
        const std::pair<char, std::pair<TResultDictionary*, const char*>> dictionaries[] = {
            {'i', {&project.areaItemData, "item"}},
            {'x', {&project.existingAreaItemData, "existing"}},
            {'d', {&project.defaultFileData, "default"}},
            {'b', {&project.basicFileData, "basic"}},
            {'c', {&project.completeFileData, "complete"}},
            {'a', {&project.areaData, "area"}},
        };
        for (const auto& [letter, dict] : dictionaries)
            if (std::strchr(c.holders, letter)) dict.first->add("K", str(dict.second));
        // strchr returns a pointer, so a flag is set exactly when its letter appears.
        project.showExistingItem = std::strchr(c.flags, 's');
        project.importBasicFileData = std::strchr(c.flags, 'b');
        project.importCompleteFileData = std::strchr(c.flags, 'c');

        ASSERT_EQ(run("R := VORN.GetProperty('K'); if T.IsNull(R) then R := 'null';"), "");
        EXPECT_EQ(result().toString(), c.read);
        // A read that finds no holder returns null, which the script turns into the text null, and
        // it logs not found instead of a value.
        if (QString(c.read) == "null")
            EXPECT_EQ(log, QStringList{"Scripter error => Data.GetProperty(), property not found \"K\""});
        else
            EXPECT_EQ(log, QStringList{QStringLiteral("VORN.GetProperty('K') => string: %1").arg(c.read)});

        ASSERT_EQ(run("VORN.SetProperty('K', 'new');"), "");
        // After the write, each holder still has its own name, except the one named in written,
        // which has new.
        for (const auto& [letter, dict] : dictionaries) {
            const TResultRef* value = dict.first->find("K");
            if (!value) continue;
            EXPECT_EQ((*value)->valueString, QString(dict.second) == c.written ? "new" : dict.second)
                << dict.second;
        }
        // An empty written means no holder takes the write, which is then only logged as not
        // found.
        if (*c.written)
            EXPECT_EQ(log, QStringList{"VORN.SetProperty('K', 'new') => success."});
        else
            EXPECT_EQ(log, QStringList{"Scripter error => Data.SetProperty(), property not found \"K\""});
    }
}

TEST_F(ProjectScripts, KeysMatchExactly) {
    project.defaultFileData.add("File.ZIP", str("12345"));
    // Keys match case exactly: file.zip reads null, and the write to FILE.ZIP leaves File.ZIP
    // unchanged, unlike table and key names in lookups.
    ASSERT_EQ(run("R := T.IsNull(VORN.GetProperty('file.zip')); VORN.SetProperty('FILE.ZIP', 1);"), "");
    EXPECT_TRUE(result().toBool());
    EXPECT_EQ(project.defaultFileData.at("File.ZIP")->valueString, "12345");
}

TEST_F(ProjectScripts, ReadsConvertByTypeAndLogBooleansAsNumbers) {
    project.areaItemData.add("D", dbl(2.5));
    project.areaItemData.add("T", boolean(true));
    project.areaItemData.add("F", boolean(false));
    project.areaItemData.add("S", str("text"));
    project.areaItemData.add("E", err("#DIV/0"));
    // D reads as a double, so D * 2 gives 5. T and F come back as Boolean but are logged as -1 and
    // 0. The error value E reads as its text #DIV/0 and joins the string.
    ASSERT_EQ(run("R := VORN.GetProperty('D') * 2; A := VORN.GetProperty('T'); B := VORN.GetProperty('F'); "
                  "VORN.LogString(A); VORN.LogString(VORN.GetProperty('S') + VORN.GetProperty('E'));"),
              "");
    EXPECT_EQ(VarContent(result()), "Double:5");
    EXPECT_EQ(VarContent(global(u"A")), "Boolean:True");
    EXPECT_EQ(VarContent(global(u"B")), "Boolean:False");
    EXPECT_EQ(log, (QStringList{"VORN.GetProperty('D') => double: 2.5",
                                "VORN.GetProperty('T') => boolean: -1", "VORN.GetProperty('F') => boolean: 0",
                                "True", "VORN.GetProperty('S') => string: text",
                                "VORN.GetProperty('E') => error: #DIV/0", "text#DIV/0"}));
}

TEST_F(ProjectScripts, NumbersInLogLinesFollowTheUsersLocale) {
    FormatSettings comma = FormatSettings::invariant();
    comma.decimalSeparator = u',';
    ScopedFormatSettings withComma(comma);
    // With a comma as the decimal separator, the read is logged as 1234567,125 and the written 0.5
    // as the quoted text 0,5.
    project.areaItemData.add("D", dbl(1234567.125));
    project.defaultFileData.add("N", dbl(0));
    ASSERT_EQ(run("VORN.GetProperty('D'); VORN.SetProperty('N', 0.5);"), "");
    EXPECT_EQ(log, (QStringList{"VORN.GetProperty('D') => double: 1234567,125",
                                "VORN.SetProperty('N', '0,5') => success."}));
}

TEST_F(ProjectScripts, WritesConvertInPlaceAndKeepTheType) {
    project.defaultFileData.add("D", dbl(1));
    project.defaultFileData.add("B", boolean(false));
    project.defaultFileData.add("S", str("old"));
    project.defaultFileData.add("E", err("old"));
    // Each write converts the script value to the type the key already holds: the text 12 to a
    // double, 1 to a true boolean, 2.5 to the text 2.5, and True to the error text True, with
    // rdtError kept.
    ASSERT_EQ(run("VORN.SetProperty('D', '12'); VORN.SetProperty('B', 1); VORN.SetProperty('S', 2.5); "
                  "VORN.SetProperty('E', True);"),
              "");
    const TResult& d = *project.defaultFileData.at("D");
    EXPECT_EQ(d.dataType, TResultDatatype::rdtDouble);
    EXPECT_EQ(d.valueDouble, 12.0);
    EXPECT_EQ(project.defaultFileData.at("B")->dataType, TResultDatatype::rdtBoolean);
    EXPECT_TRUE(project.defaultFileData.at("B")->valueBoolean);
    EXPECT_EQ(project.defaultFileData.at("S")->valueString, "2.5");
    EXPECT_EQ(project.defaultFileData.at("E")->valueError, "True");
    EXPECT_EQ(project.defaultFileData.at("E")->dataType, TResultDatatype::rdtError);
    EXPECT_EQ(
        log, (QStringList{"VORN.SetProperty('D', '12') => success.", "VORN.SetProperty('B', '1') => success.",
                          "VORN.SetProperty('S', '2.5') => success.",
                          "VORN.SetProperty('E', 'True') => success."}));
    // Each write reports one change, carrying the value as the script passed it rather than as it
    // was stored, such as an integer 1 for the boolean B.
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0].key, "D");
    EXPECT_EQ(VarContent(changes[0].value), "UnicodeString:12") << "the value as the script passed it";
    EXPECT_TRUE(VarIsIntegerKind(changes[1].value.kind()));
    EXPECT_EQ(changes[1].value.toInt32(), 1);
}

TEST_F(ProjectScripts, AWriteThatDoesNotConvertIsLoggedAndChangesNothing) {
    project.defaultFileData.add("D", dbl(7));
    project.defaultFileData.add("B", boolean(true));
    // Neither write converts, so both values and the change list stay as they were, and each
    // failure is a logged line rather than an error of the run.
    ASSERT_EQ(run("VORN.SetProperty('D', 'abc'); VORN.SetProperty('B', 'maybe');"), "");
    EXPECT_EQ(project.defaultFileData.at("D")->valueDouble, 7);
    EXPECT_TRUE(project.defaultFileData.at("B")->valueBoolean);
    EXPECT_TRUE(changes.empty());
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], "Scripter error => VORN.SetProperty('D', 'abc'): Could not convert variant of type "
                      "(UnicodeString) into type (Double)");
    EXPECT_TRUE(log[1].startsWith("Scripter error => VORN.SetProperty('B', 'maybe'): Could not convert"))
        << log[1].toStdString();
}

TEST_F(ProjectScripts, ANonFiniteNumberIsRefusedSoTheProjectStaysSavable) {
    project.defaultFileData.add("D", dbl(3));
    // 1e308 * 10 overflows to infinity. The write is refused with a run error, so D keeps 3 and
    // the project is not marked changed.
    EXPECT_NE(run("A := 1e308; VORN.SetProperty('D', A * 10);"), "");
    EXPECT_EQ(project.defaultFileData.at("D")->valueDouble, 3);
    EXPECT_FALSE(project.isChanged);
    // A finite write marks the project changed, and the project text still builds with content.
    EXPECT_EQ(run("VORN.SetProperty('D', 4);"), "");
    EXPECT_TRUE(project.isChanged);
    EXPECT_FALSE(project.ToProjectFileText().isEmpty());
}

TEST_F(ProjectScripts, ANullWriteToAnExistingKeyIsARuntimeError) {
    project.defaultFileData.add("S", str("kept"));
    project.defaultFileData.add("D", dbl(3));
    // A null cannot be converted to the string or double a key already holds, so the run fails and
    // neither key changes.
    const QString error = run("VORN.SetProperty('S', T.Null);");
    EXPECT_TRUE(error.startsWith("Could not convert variant of type (Null)")) << error.toStdString();
    EXPECT_TRUE(run("VORN.SetProperty('D', T.Null);").startsWith("Could not convert variant of type (Null)"));
    EXPECT_EQ(project.defaultFileData.at("S")->valueString, "kept");
    EXPECT_EQ(project.defaultFileData.at("D")->valueDouble, 3);
    EXPECT_TRUE(changes.empty());
    // A missing key needs no conversion: only the log line.
    EXPECT_EQ(run("VORN.SetProperty('Missing', T.Null);"), "");
    EXPECT_EQ(log, QStringList{"Scripter error => Data.SetProperty(), property not found \"Missing\""});
}

TEST_F(ProjectScripts, SharedValuesAreSeenThroughEveryDictionary) {
    const QUuid id = guid("{6F1C2D3E-0000-4000-8000-00000000000A}");
    // One TResult object goes into the item's dictionary and, by reference, into areaItemData, so
    // a write through the current item changes the stored item as well.
    auto item = std::make_shared<TResultDictionary>();
    project.AddKeyValue(*item, "Item.Watts", std::make_shared<TResult>(), TResultDatatype::rdtDouble);
    project.areaItemsData.add(id, item);
    for (const auto& [key, value] : *item)
        project.areaItemData.add(key, value);
    ASSERT_EQ(run("VORN.SetProperty('Item.Watts', 60);"), "");
    EXPECT_EQ(project.areaItemsData.at(id)->at("Item.Watts")->valueDouble, 60);
    // Clearing areaItemData drops only its references; the item dictionary still holds the 60.
    project.areaItemData.clear();
    EXPECT_EQ(item->at("Item.Watts")->valueDouble, 60);
}

TEST_F(ProjectScripts, LookupsLowerCaseTablesAndKeys) {
    TLookupTable rates;
    rates.add("abc", "1.25");
    rates.add("a##b", "dual");
    // Tables and keys are stored in lower case. The script's Rates, ABC and RATES find them
    // because lookups lower-case both, and a dual key is joined as primary##secondary, here a##b.
    project.programLookupTables.add("rates", std::move(rates));
    ASSERT_EQ(run("R := VORN.TableLookup('Rates', 'ABC') + '/' + VORN.TableLookupDual('RATES', 'A', 'B');"),
              "");
    EXPECT_EQ(result().toString(), "1.25/dual");
    EXPECT_EQ(log, (QStringList{"Data.TableLookup('Rates', 'ABC') => 1.25",
                                "VORN.TableLookupDual('RATES', 'A', 'B') => dual"}));

    // A missing key or table gives null and a log line. For a dual key, the line shows the joined
    // key in the script's case, P##Q, and adds the key rule.
    ASSERT_EQ(
        run("A := T.IsNull(VORN.TableLookup('Rates', 'x')); B := T.IsNull(VORN.TableLookup('No', 'x')); "
            "R := T.IsNull(VORN.TableLookupDual('Rates', 'P', 'Q')) and "
            "T.IsNull(VORN.TableLookupDual('None', 'P', 'Q'));"),
        "");
    EXPECT_TRUE(global(u"A").toBool());
    EXPECT_TRUE(global(u"B").toBool());
    EXPECT_TRUE(result().toBool());
    EXPECT_EQ(
        log,
        (QStringList{
            "Scripter error => TableLookup(table, key): Lookup key \"x\" not found in table \"Rates\".",
            "Scripter error => TableLookup(table, key): table \"No\" not found.",
            "Scripter error => TableLookupDual(table, primaryKey, secondaryKey): Lookup key \"P##Q\" not "
            "found in table \"Rates\".",
            "Key building rule: primaryKey##secondaryKey. All keys are converted to lower case.",
            "Scripter error => TableLookupDual(table, primaryKey, secondaryKey): table \"None\" not found.",
        }));
}

TEST_F(ProjectScripts, LookupsLowerCaseByTheUsersLocaleAsTheImportStoresNames) {
    // A Turkish user's import stores RATES_IN, ITEM and the dual key I##B
    // with a dotless i; the lookups must fold the script's names the same way.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    TLookupTable rates;
    rates.add(QStringLiteral("\u0131tem"), "1.25");
    rates.add(QStringLiteral("\u0131##b"), "dual");
    project.programLookupTables.add(QStringLiteral("rates_\u0131n"), std::move(rates));
    const QString error =
        run("VORN.TableLookup('RATES_IN', 'ITEM'); VORN.TableLookupDual('RATES_IN', 'I', 'B');");
    // The locale is restored before any ASSERT, so a failed assertion cannot leave the Turkish
    // default in place for later tests.
    QLocale::setDefault(previous);
    ASSERT_EQ(error, "");
    EXPECT_EQ(log, (QStringList{"Data.TableLookup('RATES_IN', 'ITEM') => 1.25",
                                "VORN.TableLookupDual('RATES_IN', 'I', 'B') => dual"}));
}

TEST_F(ProjectScripts, LogStringWalksTwoLevelsOfArrays) {
    // Top-level items are logged as index: value, and items one level down as [i,j]: value. A null
    // is logged as null inside a nested array and as Null at the top.
    ASSERT_EQ(run("A := [1, [2, T.Null], T.Empty]; VORN.LogString(A); "
                  "VORN.LogString(T.Null); VORN.LogString(T.Empty); VORN.LogString(1.5); "
                  "VORN.LogString([T.Null, 'x']);"),
              "");
    EXPECT_EQ(log, (QStringList{"VORN.LogString IsArray:", "0: 1", "[1,0]: 2", "[1,1]: null", "2: Empty",
                                "VORN.LogString: IsNull", "VORN.LogString: IsEmpty", "1.5",
                                "VORN.LogString IsArray:", "0: Null", "1: x"}));
    // A third level of arrays is not walked; it fails the run with a conversion error.
    const QString error = run("VORN.LogString([[[1]]]);");
    EXPECT_TRUE(error.startsWith("Could not convert variant of type (Array")) << error.toStdString();
}

TEST_F(ProjectScripts, WithoutALogHandlerNothingIsLoggedAndDataStillFlows) {
    // With OnLog empty, no line is logged, yet the write, the read and the change report still
    // happen, and the three-level array that fails elsewhere passes without error.
    project.OnLog = {};
    project.defaultFileData.add("N", dbl(1));
    ASSERT_EQ(run("VORN.SetProperty('N', 5); R := VORN.GetProperty('N'); VORN.LogString('x'); "
                  "VORN.LogString([[[1]]]);"),
              "");
    EXPECT_EQ(result().toDouble(), 5);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(ProjectScripts, VisibilityColourAndValueListChecks) {
    project.defaultFileData.add("File.A", str(""));
    project.areaItemData.add("Item.List", str(""));
    project.existingAreaItemData.add("Existing.X", str(""));
    project.showExistingItem = true;
    // SetVisibility finds File.A but not Existing.X, even with showExistingItem set.
    // SetBackgroundColor returns true when the property exists and false when it does not.
    ASSERT_EQ(run("VORN.SetVisibility('File.A', True); VORN.SetVisibility('Existing.X', False); "
                  "R := VORN.SetBackgroundColor('Item.List', -16777216); "
                  "A := VORN.SetBackgroundColor('Nope', 5);"),
              "");
    EXPECT_TRUE(result().toBool());
    EXPECT_FALSE(global(u"A").toBool());
    EXPECT_EQ(log, (QStringList{"VORN.SetVisibility('File.A', -1) => success.",
                                "Scripter error => Data.SetVisibility(), property not found \"Existing.X\"",
                                "VORN.SetBackgroundColor('Item.List', -16777216) => success.",
                                "Scripter error => Data.SetBackgroundColor(), property not found \"Nope\""}));

    // OverrideValueListItems returns true for the item property given an array, and false for
    // plain text and for File.A, which is file data.
    ASSERT_EQ(run("R := VORN.OverrideValueListItems('Item.List', ['a']); "
                  "A := VORN.OverrideValueListItems('Item.List', 'a'); "
                  "B := VORN.OverrideValueListItems('File.A', ['a']);"),
              "");
    EXPECT_TRUE(result().toBool());
    EXPECT_FALSE(global(u"A").toBool());
    EXPECT_FALSE(global(u"B").toBool());
    EXPECT_EQ(
        log, (QStringList{"VORN.OverrideValueListItems -> function was called. No execution in IDE. "
                          "Property exists. items is an Array. ValueList cannot be checked",
                          "Scripter error => Data.OverrideValueListItems(), parameter items must be an "
                          "array \"a\"",
                          "Scripter error => Data.OverrideValueListItems(), property not found \"File.A\""}));
    // A null items value is a run error rather than a logged false.
    EXPECT_FALSE(run("VORN.OverrideValueListItems('Item.List', T.Null);").isEmpty());
}

// Three items of class "Lamp" (the second without Watts) and one "Pump".
class ProjectItems : public ProjectScripts {
protected:
    // Added in this order, which is the order in which the searches below report the lamps.
    ProjectItems() {
        addItem(ids[0], "Lamp", dbl(40));
        addItem(ids[1], "Lamp", nullptr);
        addItem(ids[2], "Pump", dbl(900));
        addItem(ids[3], "Lamp", dbl(60));
    }
    void addItem(const char* id, const char* cls, const TResultRef& watts) {
        auto item = std::make_shared<TResultDictionary>();
        item->add("Internal.ClassIdentifier", str(cls));
        // A null watts leaves the item without the key rather than with a null value.
        if (watts) item->add("Watts", watts);
        project.areaItemsData.add(guid(id), item);
    }
    // ids[1] is the lamp without Watts, and ids[2] is the pump.
    const char* ids[4] = {"{00000000-0000-4000-8000-0000000000A1}", "{00000000-0000-4000-8000-0000000000A2}",
                          "{00000000-0000-4000-8000-0000000000A3}", "{00000000-0000-4000-8000-0000000000A4}"};
};

TEST_F(ProjectItems, SearchGlobal) {
    // With the third argument False, the result is empty (T.High gives -1) and only the call is
    // logged, with the flag as 0.
    ASSERT_EQ(run("R := T.High(VORN.SearchGlobal('Lamp', 'Watts', False));"), "");
    EXPECT_EQ(result().toInt32(), -1);
    EXPECT_EQ(log, QStringList{"VORN.SearchGlobal(Lamp, Watts, 0)"});

    // With True, each Lamp's Watts is read: 40 and 60 add to 100, the lamp without Watts is logged
    // and left out, and the pump is not looked at.
    ASSERT_EQ(run("A := VORN.SearchGlobal('Lamp', 'Watts', True); R := A[0] + A[1];"), "");
    EXPECT_EQ(result().toDouble(), 100);
    EXPECT_EQ(log,
              (QStringList{"VORN.SearchGlobal(Lamp, Watts, -1)", "VORN.GetProperty('Watts') => double: 40",
                           "SearchGlobal: property Watts is not in the classidentifer Lamp",
                           "VORN.GetProperty('Watts') => double: 60"}));

    // The third Lamp id is ids[3], because the pump in between is skipped.
    ASSERT_EQ(run("A := VORN.SearchGlobalExistingItemIDS('Lamp'); R := A[2];"), "");
    EXPECT_EQ(result().toString(), ids[3]);
    EXPECT_EQ(log, QStringList{"VORN.SearchGlobalExistingItemIDS(Lamp)"});
}

TEST_F(ProjectItems, GetPropertyGlobal) {
    // Each of the two lamps before ids[3] is logged as not matching; then its Watts is read and 60
    // returned.
    ASSERT_EQ(run(QStringLiteral("R := VORN.GetPropertyGlobal('Lamp', '%1', 'Watts');").arg(ids[3])), "");
    EXPECT_EQ(result().toDouble(), 60);
    EXPECT_EQ(
        log, (QStringList{
                 QStringLiteral("VORN.GetPropertyGlobal: id %1 not found in classidentifer Lamp").arg(ids[3]),
                 QStringLiteral("VORN.GetPropertyGlobal: id %1 not found in classidentifer Lamp").arg(ids[3]),
                 "VORN.GetProperty('Watts') => double: 60",
                 QStringLiteral("VORN.GetPropertyGlobal(Lamp, %1, Watts) => 60").arg(ids[3])}));

    // For ids[1], the first lamp is logged as not matching, then the missing Watts gives Empty:
    // two lines in all.
    ASSERT_EQ(
        run(QStringLiteral("R := T.IsEmpty(VORN.GetPropertyGlobal('Lamp', '%1', 'Watts'));").arg(ids[1])),
        "");
    EXPECT_TRUE(result().toBool());
    EXPECT_EQ(log.last(), "VORN.GetPropertyGlobal: property Watts is not in the classidentifer Lamp");
    EXPECT_EQ(log.size(), 2);

    // Ids compare as exact text, so the lower-case form matches none of the three lamps: three
    // not-found lines and the class line, four in all.
    const char* lowerCase = "{00000000-0000-4000-8000-0000000000a4}";
    ASSERT_EQ(
        run(QStringLiteral("R := T.IsEmpty(VORN.GetPropertyGlobal('Lamp', '%1', 'Watts'));").arg(lowerCase)),
        "");
    EXPECT_TRUE(result().toBool()) << "ids compare exactly";
    EXPECT_EQ(log.size(), 4);
    EXPECT_EQ(log.last(), "VORNGetPropertyGlobal: classidentifer Lamp not found");

    // An unknown class logs only the class line and returns Empty.
    ASSERT_EQ(run("R := T.IsEmpty(VORN.GetPropertyGlobal('Fan', 'x', 'Watts'));"), "");
    EXPECT_EQ(log, QStringList{"VORNGetPropertyGlobal: classidentifer Fan not found"});
}

TEST_F(ProjectScripts, AreaNames) {
    // Names come back in the order the areas were added.
    for (const char* name : {"Kitchen", "Hall"}) {
        auto area = std::make_shared<TResultDictionary>();
        area->add("Area.Name", str(name));
        project.areasData.add(QUuid::createUuid(), area);
    }
    ASSERT_EQ(run("A := VORN.GetAreaNames; R := A[0] + ',' + A[1];"), "");
    EXPECT_EQ(result().toString(), "Kitchen,Hall");
    EXPECT_TRUE(log.isEmpty());
    // An area without Area.Name makes the whole call fail with Item not found.
    project.areasData.add(QUuid::createUuid(), std::make_shared<TResultDictionary>());
    const QString error = run("A := VORN.GetAreaNames;");
    EXPECT_TRUE(error.startsWith("Item not found")) << error.toStdString();
}

TEST_F(ProjectScripts, ScriptsSeeThePublicMethodsOnly) {
    const TatClass* cls = scripter.ClassByName("TDataAccessor");
    ASSERT_NE(cls, nullptr);
    // Each method a script can call, with the argument count the scripter registers for it.
    const std::pair<const char16_t*, int> methods[] = {
        {u"GetProperty", 1},        {u"SetProperty", 2},  {u"TableLookup", 2},
        {u"TableLookupDual", 3},    {u"LogString", 1},    {u"SetVisibility", 2},
        {u"SetBackgroundColor", 2}, {u"SearchGlobal", 3}, {u"SearchGlobalExistingItemIDS", 1},
        {u"GetPropertyGlobal", 3},  {u"GetAreaNames", 0}, {u"OverrideValueListItems", 2},
    };
    for (const auto& [name, argCount] : methods) {
        const TatMethod* method = cls->MethodByName(name);
        ASSERT_NE(method, nullptr) << QString::fromUtf16(name).toStdString();
        EXPECT_EQ(method->ArgCount(), argCount);
    }
    // Log and CreateResult are kept out of the scripter.
    EXPECT_EQ(cls->MethodByName(u"Log"), nullptr);
    EXPECT_EQ(cls->MethodByName(u"CreateResult"), nullptr);
    // Names are matched without regard to case.
    project.defaultFileData.add("K", str("v"));
    // Script names ignore case, while the property key K still matches exactly.
    ASSERT_EQ(run("R := vorn.getproperty('K');"), "");
    EXPECT_EQ(result().toString(), "v");
}

TEST_F(ProjectScripts, WithoutAnOwnerEverythingIsMissing) {
    // A TDataAccessor with no project answers the calls below as missing: null reads and lookups,
    // a write with no visible effect, Empty for a global read and an empty area list.
    TDataAccessor lone;
    EXPECT_TRUE(lone.GetProperty("K").isNull());
    lone.SetProperty("K", Variant(1));
    EXPECT_TRUE(lone.TableLookup("t", "k").isNull());
    EXPECT_TRUE(lone.GetPropertyGlobal("c", "i", "p").isEmpty());
    EXPECT_EQ(lone.GetAreaNames().arrayElementCount(), 0u);
}

} // namespace
} // namespace vorn::test
