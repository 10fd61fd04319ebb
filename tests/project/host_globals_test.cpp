// Pascal scripts using VORN's global properties, audit-step text and regular
// expressions: the stored forms, the log lines and the errors scripts see.

#include "tests/project/project_fixture.h"

#include "project/host_regex.h"

namespace vorn::test {
namespace {

class GlobalScripts : public ProjectScripts {
protected:
    // The handler is bound in the constructor body, after the member changed has been initialized.
    GlobalScripts() { project.OnGlobalPropertiesChanged = TProjectNotifyEvent::call(&changed); }

    // Each entry becomes "name=value" in stored order, so the tests check the order, the stored
    // spelling of names and the values as text.
    QStringList names() const {
        QStringList out;
        for (const auto& item : project.FGlobalScriptProperties->items)
            out << item.name + "=" + item.value;
        return out;
    }

    int changeCount = 0;
    // Each change event must come from the fixture's own accessor, and each one counts once.
    std::function<void(TDataAccessor&)> changed = [this](TDataAccessor& sender) {
        EXPECT_EQ(&sender, &accessor);
        ++changeCount;
    };
};

TEST_F(GlobalScripts, SetAppendsOnceAndReadsIgnoreCase) {
    // The first set of a new name also writes the getter's not-found line, with the name
    // lowercased, before the "Added" line.
    ASSERT_EQ(run("VORN.GlobalPropertySet('Total', 12);"), "");
    EXPECT_EQ(log, (QStringList{"Global Property not found in getter: \"total\"",
                                "Added Global Property Total:12 "}));
    // A set that differs only in case updates the entry, keeping its first spelling "Total" and
    // storing the new value True.
    ASSERT_EQ(run("VORN.GlobalPropertySet('TOTAL', True); R := VORN.GlobalPropertyGetAsString('total');"),
              "");
    EXPECT_EQ(log, QStringList{"Set Global Property Total:True "});
    EXPECT_EQ(result().toString(), "True");
    ASSERT_EQ(run("VORN.GlobalPropertySet('Other', T.Null);"), "");
    // T.Null is stored as empty text. The three sets gave three change events.
    EXPECT_EQ(names(), (QStringList{"Total=True", "Other="}));
    EXPECT_EQ(changeCount, 3);
}

TEST_F(GlobalScripts, MissingNamesLogAndGiveNeutralResults) {
    // A missing name gives an empty string, and the log gets both the not-found line and a "does
    // not exist" line.
    ASSERT_EQ(run("R := VORN.GlobalPropertyGetAsString('Nope');"), "");
    EXPECT_EQ(result().toString(), "");
    EXPECT_EQ(log, (QStringList{"Global Property not found in getter: \"nope\"",
                                "Global Property Nope does not exist"}));
    ASSERT_EQ(run("R := VORN.GlobalPropertyGetAsNumber('Nope'); A := VORN.GlobalPropertyGetAsBoolean('Nope');"
                  "B := VORN.GlobalPropertyExists('Nope');"),
              "");
    // The numeric and boolean getters give 0 and False for a missing name, and
    // GlobalPropertyExists gives False.
    EXPECT_EQ(result().toDouble(), 0);
    EXPECT_FALSE(global(u"A").toBool());
    EXPECT_FALSE(global(u"B").toBool());
    // Three calls add four log lines, and reads never fire the change event.
    EXPECT_EQ(log.size(), 4);
    EXPECT_EQ(changeCount, 0);
}

TEST_F(GlobalScripts, TypedGettersConvertOnEachRead) {
    // With a comma as the decimal separator and a dot for thousands, the number conversion follows
    // the current format settings.
    FormatSettings comma = FormatSettings::invariant();
    comma.decimalSeparator = u',';
    comma.thousandSeparator = u'.';
    ScopedFormatSettings scoped(comma);
    struct Case {
        const char* stored;
        double number;
        bool numberLogs;
        bool boolean;
        bool booleanLogs;
    };
    // "1,5" reads as 1.5, while "1.000" fails despite the dot being the thousand separator. "0"
    // gives 0 and False without a log line. "TRUE" and "false" convert to booleans without a line
    // but fail as numbers, and "abc" and "yes" fail both ways.
    const Case cases[] = {
        {"1,5", 1.5, false, true, false}, {"abc", 0, true, false, true},    {"0", 0, false, false, false},
        {"TRUE", 0, true, true, false},   {"false", 0, true, false, false}, {"yes", 0, true, false, true},
        {"1.000", 0, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The stored list is replaced directly. The scripts ask for 'VAL' and 'val', yet the log
        // quotes the stored spelling Val.
        project.FGlobalScriptProperties->items = {{"Val", c.stored}};
        ASSERT_EQ(run("R := VORN.GlobalPropertyGetAsNumber('VAL');"), "");
        EXPECT_EQ(result().toDouble(), c.number);
        EXPECT_EQ(
            log, c.numberLogs
                     ? QStringList{QString("Global Property Val:%1 does not convert to number").arg(c.stored)}
                     : QStringList{});
        ASSERT_EQ(run("R := VORN.GlobalPropertyGetAsBoolean('val');"), "");
        EXPECT_EQ(result().toBool(), c.boolean);
        EXPECT_EQ(
            log,
            c.booleanLogs
                ? QStringList{QString("Global Property Val:%1 does not convert to boolean").arg(c.stored)}
                : QStringList{});
    }
}

TEST_F(GlobalScripts, DeleteKeepsOrderAndDeleteAllEmpties) {
    project.FGlobalScriptProperties->items = {{"A", "1"}, {"Total", "2"}, {"C", "3"}};
    // Delete finds 'total' whatever its case and returns True, and the other entries keep their
    // order.
    ASSERT_EQ(run("R := VORN.GlobalPropertyDelete('total'); A := VORN.GlobalPropertyExists('Total');"
                  "B := VORN.GlobalPropertyExists('c');"),
              "");
    EXPECT_TRUE(result().toBool());
    EXPECT_FALSE(global(u"A").toBool());
    EXPECT_TRUE(global(u"B").toBool());
    EXPECT_EQ(names(), (QStringList{"A=1", "C=3"}));
    EXPECT_EQ(log, QStringList{});
    // DeleteAll empties the list. Neither kind of delete fires the change event, unlike set.
    ASSERT_EQ(run("VORN.GlobalPropertiesDump; VORN.GlobalPropertyDeleteAll;"), "");
    EXPECT_TRUE(project.FGlobalScriptProperties->items.empty());
    EXPECT_EQ(changeCount, 0);
}

// A delete marks the project as changed only when it removed something.
TEST_F(GlobalScripts, DeletingAGlobalPropertyIsAChangeToSave) {
    struct Case {
        const char* script;
        bool changed;
    };
    const Case cases[] = {
        {"VORN.GlobalPropertyDelete('TOTAL');", true},
        {"VORN.GlobalPropertyDelete('Nope');", false},
        {"VORN.GlobalPropertyDeleteAll;", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        project.FGlobalScriptProperties->items = {{"Total", "2"}};
        project.isChanged = false;
        ASSERT_EQ(run(c.script), "");
        EXPECT_EQ(project.isChanged, c.changed);
    }
    // The last pass left the list empty, so this DeleteAll has nothing to remove.
    project.isChanged = false;
    ASSERT_EQ(run("VORN.GlobalPropertyDeleteAll;"), "");
    EXPECT_FALSE(project.isChanged) << "nothing was there to delete";
}

TEST_F(ProjectScripts, AuditStepTextAndOpenInfo) {
    // SetAuditStepHTMLText stores its text in FAuditScriptHTML, and OpenInfo sets
    // FAuditScriptOpenInfo.
    ASSERT_EQ(run("VORN.SetAuditStepHTMLText('<p>x</p>'); R := VORN.OpenInfo;"), "");
    EXPECT_EQ(project.FAuditScriptHTML, "<p>x</p>");
    EXPECT_TRUE(project.FAuditScriptOpenInfo);
    EXPECT_EQ(log, (QStringList{"VORN.SetAuditStepHTMLText -> Parameter is saved. Parameter was: <p>x</p>",
                                "VORN.OpenInfo -> function was called. Info mockup will open."}));

    // The number 3 is skipped with a log line, and each string element is followed by CRLF, so
    // '<b>', 3, '</b>' becomes "<b>\r\n</b>\r\n".
    ASSERT_EQ(run("A := ['<b>', 3, '</b>']; VORN.SetAuditStepHTMLTextArray(A);"), "");
    EXPECT_EQ(project.FAuditScriptHTML, "<b>\r\n</b>\r\n");
    EXPECT_EQ(log,
              (QStringList{"VORN.SetAuditStepHTMLTextArray: data row is not a string",
                           "VORN.SetAuditStepHTMLTextArray -> Minified parameter is saved. Parameter was: "
                           "<b>\r\n</b>\r\n"}));

    // Each rejected argument writes one line and leaves the HTML stored by the array call
    // untouched.
    const std::pair<const char*, const char*> rejected[] = {
        {"VORN.SetAuditStepHTMLTextArray(T.Null);", "VORN.SetAuditStepHTMLTextArray: data is null"},
        {"VORN.SetAuditStepHTMLTextArray('x');", "VORN.SetAuditStepHTMLTextArray: data is not an array"},
        {"VORN.SetAuditStepHTMLTextArray(T.Matrix);",
         "VORN.SetAuditStepHTMLTextArray: data is not a 1D array"},
    };
    for (const auto& [script, line] : rejected) {
        SCOPED_TRACE(script);
        ASSERT_EQ(run(script), "");
        EXPECT_EQ(log, QStringList{line});
        EXPECT_EQ(project.FAuditScriptHTML, "<b>\r\n</b>\r\n");
    }
}

TEST(HostRegex, MatchReplaceAndSplit) {
    EXPECT_TRUE(RegexIsMatch("abc123", "\\d+"));
    EXPECT_FALSE(RegexIsMatch("abc", "\\d*")); // only empty matches: none counts
    struct Case {
        const char* input;
        const char* pattern;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"john smith", "(\\w+) (\\w+)", "$2, $1", "smith, john"},
        {"john smith", "(\\w+) (\\w+)", "\\2 \\1 ${1}", "smith john john"},
        {"john smith", "(?<first>\\w+) (?<last>\\w+)", "${last} \\g<first>", "smith john"},
        {"a1b2", "\\d", "[$&\\0]", "a[11]b[22]"},
        {"abc", "b", "<$`|$'|$_>", "a<a|c|abc>c"},
        {"ab", "(a)(b)?", "$+", "b"},
        {"john smith", "(\\w+) (\\w+)", "\\U$1 \\L$2", "JOHN smith"},
        {"jOHN sMITH", "(\\w+ \\w+)", "\\F$1|\\I$1", "John smith|John Smith"},
        {"x", "x", "$$ \\$ \\\\ $9 ${zz}", "$ $ \\  "},
        {"x", "(x)", "$1234567890123|\\98765432109|${1234567890}", "||"},
        {"aaa", "a*", "-", "-"},
        {"", "x", "y", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " -> " + c.replacement);
        EXPECT_EQ(RegexReplace(c.input, c.pattern, c.replacement), c.expected);
    }
    // Empty pieces between adjacent separators are kept. Captured groups are inserted after each
    // piece, and an unmatched optional group adds nothing: 'a1b22c' gives a, 1, b, 2, '', 2, c,
    // with the empty piece lying between the two 2s.
    EXPECT_EQ(RegexSplit("a,b,,c", ","), (QStringList{"a", "b", "", "c"}));
    EXPECT_EQ(RegexSplit("a1b22c", "(\\d)(x)?"), (QStringList{"a", "1", "b", "2", "", "2", "c"}));
    EXPECT_EQ(RegexSplit("abc", ","), QStringList{"abc"});
    // Empty input gives an empty list, not one empty piece, and separators at both ends give empty
    // first and last pieces.
    EXPECT_EQ(RegexSplit("", ","), QStringList{});
    EXPECT_EQ(RegexSplit(",a,", ","), (QStringList{"", "a", ""}));
}

TEST(HostRegex, InputsWithHalfASurrogatePairStillMatch) {
    // A text cut inside a surrogate pair (a truncated slot, a script's Chr)
    // is a valid script text: the regular expressions work on it and keep
    // the half pair where it was.
    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDE00));
    const QString input = QStringLiteral("a") + high + QStringLiteral("b,c") + low;
    EXPECT_TRUE(RegexIsMatch(input, "b"));
    // "ab" fails because the lone high surrogate stands between a and b.
    EXPECT_FALSE(RegexIsMatch(input, "ab"));
    EXPECT_EQ(RegexReplace(input, "[bc]", "x"), QStringLiteral("a") + high + QStringLiteral("x,x") + low);
    EXPECT_EQ(RegexSplit(input, ","),
              (QStringList{QStringLiteral("a") + high + QStringLiteral("b"), "c" + low}));
}

TEST(HostRegex, BadPatternsAndRunawayMatchesRaise) {
    // Invalid patterns throw ERegularExpressionError.
    EXPECT_THROW(RegexIsMatch("x", "(a"), ERegularExpressionError);
    EXPECT_THROW(RegexSplit("", "[z-a]"), ERegularExpressionError);
    // Forty a's followed by b make (a+)+$ backtrack at length, and the matcher must raise instead
    // of running on.
    const QString input = QString(40, u'a') + u'b';
    EXPECT_THROW(RegexIsMatch(input, "(a+)+$"), ERegularExpressionError);
}

TEST(HostRegex, AReplacementResultPastTheLongestTextIsRefused) {
    // $_ repeats the whole input: twice a little over half the longest text
    // a script may hold stops with EOutOfMemory instead of allocating it.
    const QString half(qsizetype(kMaxScriptTextLength / 2) + 1, u'a');
    EXPECT_THROW(RegexReplace(half, "^a", "$_$_"), EOutOfMemory);
    // Each of the 1024 matches becomes the whole 1024-character input, so the result has 1024 *
    // 1024 characters.
    EXPECT_EQ(RegexReplace(QString(1024, u'a'), "a", "$_").size(), 1024 * 1024) << "below the limit";
}

TEST_F(ProjectScripts, RegexFromScripts) {
    ASSERT_EQ(run("R := VORN.RegExSplit('a,b,,c', ','); A := VORN.RegExIsMatch('x9', '[0-9]');"
                  "B := VORN.RegExReplace('2024-01-31', '(\\d+)-(\\d+)-(\\d+)', '$3.$2.$1');"),
              "");
    // RegExSplit gives a script array: four pieces, so arrayHigh is 3, and the third piece is the
    // empty one.
    const Variant pieces = result();
    ASSERT_EQ(pieces.arrayHigh(), 3);
    EXPECT_EQ(pieces.arrayGet(2).toString(), "");
    EXPECT_EQ(pieces.arrayGet(3).toString(), "c");
    EXPECT_TRUE(global(u"A").toBool());
    // $3.$2.$1 reverses the three captured number groups.
    EXPECT_EQ(global(u"B").toString(), "31.01.2024");
    EXPECT_EQ(log, QStringList{});
    // A bad pattern from a script ends the run, and the engine's message reaches the error text.
    const QString error = run("R := VORN.RegExIsMatch('x', 'a(b');");
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(error.contains("missing closing parenthesis")) << error.toStdString();
}

} // namespace
} // namespace vorn::test
