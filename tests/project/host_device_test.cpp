// Pascal scripts using VORN's simulated device operations and the objects
// and constants registered beside it (State, DynamicUIConfiguration,
// Utilities, colours, states and rule constants).

#include "tests/project/project_fixture.h"

#include "platform/rtl/date_routines.h"
#include "platform/rtl/date_time.h"

namespace vorn::test {
namespace {

class DeviceScripts : public ProjectScripts {
protected:
    DeviceScripts() : ProjectScripts(true) {}

    // Declarations passed with the annotation scripts: A and B are typed as TJSONPDFAnnotation so
    // the scripts can read fields such as text and annotationIndex, and R stays untyped.
    const QString annotations = QStringLiteral("var R; A: TJSONPDFAnnotation; B: TJSONPDFAnnotation;");
    // Declarations for the bulk scripts: Q holds the whole bulk result, B one of its rows, and R
    // and A stay untyped so the scripts can reuse them for values of different kinds.
    const QString bulk =
        QStringLiteral("var R, A; Q: TDataAccessorBulkResult; B: TDataAccessorBulkResultRow;");
};

// Each stubbed VORN operation, called as an expression assigned to R, must run without error,
// leave exactly one expected line in the log and, where the row gives one, the fixed test result
// in R.
TEST_F(DeviceScripts, OperationsLogTheirLineAndAnswerTestData) {
    struct Case {
        const char* call;
        const char* line; // "" for none
        const char* result;
    };
    // Each row holds the call text, the one log line the call must write, and the expected text of
    // R, or nullptr where R is not checked. The two HasPDFAnnotationObject rows show that only the
    // listed test names answer True: 'Signature' gives True, while 'signatures' gives False.
    const Case cases[] = {
        {"VORN.GetVisibility('Nope')",
         "VORN.GetVisibility('Nope') => success. Not implemented in Vorn IDE, always returns true", "True"},
        {"VORN.GetInspectionRating('m', 't', 'a')",
         "VORN.GetInspectionRating -> function was called. Always returns fixed test data.", "2"},
        {"VORN.GetPropertyGlobalRecommended('m', 't', 'p')",
         "VORN.GetPropertyGlobalRecommended -> function was called. Always returns fixed test data.", "123"},
        {"VORN.IsPDFDocumentProcessed('d')",
         "VORN.IsPDFDocumentProcessed -> function was called. The IDE always returns true for testing "
         "purposes.",
         "True"},
        {"VORN.HasPDFAnnotationObject('d', 'Signature')",
         "VORN.HasPDFAnnotationObject -> function was called. The IDE returns true for the test names "
         "otherwise "
         "false.",
         "True"},
        {"VORN.HasPDFAnnotationObject('d', 'signatures')",
         "VORN.HasPDFAnnotationObject -> function was called. The IDE returns true for the test names "
         "otherwise "
         "false.",
         "False"},
        {"VORN.OpenArea('Hall')",
         "VORN.OpenArea -> function was called. No execution in IDE. Parameter was: Hall", nullptr},
        {"VORN.OpenAreaItemExisting('Hall', 'Lamp')",
         "VORN.OpenAreaItemExisting -> function was called. No execution in IDE. Parameters were: Hall and "
         "Lamp",
         nullptr},
        {"VORN.OpenAreaItemExistingByID('{1}')",
         "VORN.OpenAreaItemExistingByID -> function was called. No execution in IDE. Parameter was: {1}",
         nullptr},
        {"VORN.OpenBuildingInfo", "VORN.OpenBuildingInfo -> function was called. No ewxecution in IDE.",
         nullptr},
        {"VORN.OpenClientInfo", "VORN.OpenClientInfo -> function was called. No ewxecution in IDE.", nullptr},
        {"VORN.OpenReport('Any name')", "VORN.OpenReport -> function was called. No execution in IDE.",
         nullptr},
        {"VORN.OpenReports", "VORN.OpenReports -> function was called. No ewxecution in IDE.", nullptr},
        {"VORN.OpenDocuments", "VORN.OpenDocuments -> function was called. No ewxecution in IDE.", nullptr},
        {"VORN.OpenDocument('Doc')",
         "VORN.OpenDocument -> function was called. No execution in IDE. Parameter was: Doc", nullptr},
        {"VORN.OpenDrawings", "VORN.OpenDrawings -> function was called. No ewxecution in IDE.", nullptr},
        {"VORN.OpenInspectionRating('m', 't', 'a')",
         "VORN.OpenInspectionRating -> function was called. No execution in IDE. Parameters were: measureID: "
         "m, "
         "transformationID: t, areaID: a",
         nullptr},
        {"VORN.SetInspectionRating('m', 't', 'a', '3')",
         "VORN.SetInspectionRating -> function was called. Does not change anything in VORN IDE.", nullptr},
        {"VORN.IsDocumentSigned('d')",
         "VORN.IsDocumentSigned -> function was called. The IDE does not return values. Not yet implemented",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // An empty string means the script compiled and ran. Every pass expects the log to equal a
        // one-element list after earlier runs, so the log holds only the lines of the latest run.
        ASSERT_EQ(run(QStringLiteral("R := %1;").arg(c.call)), "");
        EXPECT_EQ(log, QStringList{c.line});
        // Calls that return nothing have a null result in the table, and R is not compared for
        // them.
        if (c.result) {
            EXPECT_EQ(result().toString(), c.result);
        }
    }
    // Statements checked only for their log line; the last one also leaves a value in R for the
    // check after the loop.
    const std::pair<const char*, const char*> statements[] = {
        {"VORN.SetDefaultOperatingSchedule('op', 1.5, 2, True, False);",
         "VORN.SetDefaultOperatingSchedule => success."},
        {"VORN.SetAuditStepDetailText('Detail');",
         "VORN.SetAuditStepDetailText -> function was called. No execution in IDE. Parameter was: Detail"},
        {"R := T.IsEmpty(VORN.GetDocumentNames);",
         "VORN.GetDocumentNames -> function was called. The IDE does not return values. Not yet implemented"},
    };
    for (const auto& [script, line] : statements) {
        SCOPED_TRACE(script);
        ASSERT_EQ(run(script), "");
        EXPECT_EQ(log, QStringList{line});
    }
    // R was last set by T.IsEmpty(VORN.GetDocumentNames), so GetDocumentNames must give an empty
    // value.
    EXPECT_TRUE(result().toBool());
}

TEST_F(DeviceScripts, ArraysOfTestTexts) {
    // B is reused for several calls. B[1][1] indexes twice into the search result, and the later
    // reads take one element from each array-returning call.
    ASSERT_EQ(run("A := VORN.GetProposalIDs; B := VORN.SearchGlobalRecommendedItemIDS('c');"
                  "R := A[0] + '|' + A[1] + '|' + B[1][1]; B := VORN.GetRecommendedTargetIDs('m', 't'); R := "
                  "R + '|' + B[0];"
                  "B := VORN.GetReportNames; R := R + '|' + B[1]; B := VORN.GetPDFAnnotationItemList('d');"
                  "R := R + '|' + B[3];"),
              "");
    // The pieces, in order: A[0], A[1], B[1][1], the first recommended target ID, the second
    // report name and the fourth annotation item.
    EXPECT_EQ(result().toString(),
              "1234|5678|012|{3AC6147C-B71B-4AAD-88C8-AA40BB6DB5AB}|Internal Proposal|date");
    // The proposal IDs look like numbers but reach the script as strings.
    EXPECT_TRUE(global(u"A").arrayGet(0).isString());
    EXPECT_EQ(log.size(), 4); // GetProposalIDs writes no line
}

// Each GetPDFAnnotationObject call makes a new object, and the object stays in
// accessor.annotationObjectsForDestroying, so the host keeps it rather than the script.
TEST_F(DeviceScripts, AnnotationObjectsStayWithTheHost) {
    ASSERT_EQ(
        run("A := VORN.GetPDFAnnotationObject('d', 'DATE'); B := VORN.GetPDFAnnotationObject('d', 'date');"
            "R := A.text + '|' + A.textFont + '|' + IntToStr(A.annotationIndex);",
            annotations),
        "");
    // The values come from the object asked for as 'DATE': its text is today's date as DateToStr
    // formats it, its font is Helvetica and its annotationIndex is 4.
    EXPECT_EQ(result().toString(), DateToStr(Date()) + "|Helvetica|4");
    // Two calls give two distinct objects, even though the names differ only in case.
    ASSERT_EQ(accessor.annotationObjectsForDestroying.size(), 2u);
    EXPECT_NE(accessor.annotationObjectsForDestroying[0].get(),
              accessor.annotationObjectsForDestroying[1].get());
    // 'checkmark' gives a checked annotation. The unknown name 'x' still gives an object, with an
    // empty annotationType and pageIndex 0.
    ASSERT_EQ(
        run("A := VORN.GetPDFAnnotationObject('d', 'checkmark'); B := VORN.GetPDFAnnotationObject('d', 'x');"
            "R := A.isCheckmarked and (B.annotationType = '') and (B.pageIndex = 0);",
            annotations),
        "");
    EXPECT_TRUE(result().toBool());
    // Runs one call and takes the newest object straight from the host's list, so the test can
    // check fields the script never read.
    const shapes::TJSONPDFAnnotation& text = *[this] {
        run("VORN.GetPDFAnnotationObject('d', 'Text');");
        return accessor.annotationObjectsForDestroying.back().get();
    }();
    EXPECT_EQ(text.text, "Text that was entered for this text annotation field");
    EXPECT_EQ(text.textMaxCharactersPerLine, 30);
    EXPECT_EQ(text.annotationIndex, 3);
}

TEST_F(DeviceScripts, BulkResultRows) {
    // Q.items[2] is the third row. A first holds its existingValues, whose first element is null;
    // later A is reused for the joined text and R for recommendedValues.
    ASSERT_EQ(
        run("Q := VORN.RetrieveGlobalPropertiesRecommendedAndExistingBulk('c', ['p'], True, 'x');"
            "B := Q.items[2]; A := B.existingValues; R := T.IsNull(A[0]);"
            "A := IntToStr(Q.items.Count) + '|' + B.areaID + '|' + B.recommendedInspectionState + '|' + "
            "A[1]; R := B.recommendedValues; A := A + '|' + IntToStr(R[0]); R := T.IsNull(B.existingValues);",
            bulk),
        "");
    // R last holds T.IsNull(B.existingValues), which is false because the third row has existing
    // values.
    EXPECT_FALSE(result().toBool());
    // The pieces of A are the row count 3, the third row's areaID, its recommended inspection
    // state, existingValues[1], and recommendedValues[0] through IntToStr.
    EXPECT_EQ(global(u"A").toString(), "3|8901|Pass|existing|56");
    // The bulk call writes no log line, unlike the stubs in the first test.
    EXPECT_EQ(log, QStringList{});
    // One bulk call keeps one result object with the accessor, so the test can read rows the
    // script did not touch.
    ASSERT_EQ(accessor.DataAccessorBulkResultObjectsForDestroying.size(), 1u);
    const TDataAccessorBulkResultRow& first =
        *accessor.DataAccessorBulkResultObjectsForDestroying[0]->items->rows[0];
    EXPECT_EQ(first.existingOID, "5678");
    EXPECT_TRUE(first.recommendedValues.isNull());
    EXPECT_EQ(first.existingValues.arrayGet(0).toInt32(), 12);
    const TDataAccessorBulkResultRow& second =
        *accessor.DataAccessorBulkResultObjectsForDestroying[0]->items->rows[1];
    EXPECT_EQ(second.unitItemPrice, 5.0);
    EXPECT_TRUE(second.usedInProposal);
    // The script must end with an error: it passes 0 where the property array was and reads
    // Q.items[3], past the three rows.
    EXPECT_NE(run("Q := VORN.RetrieveGlobalPropertiesRecommendedAndExistingBulk('c', 0, False, '');"
                  "B := Q.items[3];",
                  bulk),
              "");
}

// Untyped variables reach the rows through the list's default property, as typed ones do.
TEST_F(DeviceScripts, BulkResultRowsThroughUntypedVariables) {
    // Q.items[0] uses the default property and Q.items.Items[2] names it explicitly; both must
    // reach the same rows as the typed variables do.
    ASSERT_EQ(run("Q := VORN.RetrieveGlobalPropertiesRecommendedAndExistingBulk('c', ['p'], True, 'x');"
                  "B := Q.items[2]; R := Q.items[0].existingOID + '|' + B.areaID + '|' + "
                  "Q.items.Items[2].areaID;",
                  QStringLiteral("var R, Q, B;")),
              "");
    EXPECT_EQ(result().toString(), "5678|8901|8901");
}

// Scripts read and write the host objects State, DynamicUIConfiguration and Utilities, and the
// writes must show in the C++ objects held in objects.
TEST_F(DeviceScripts, StateConfigurationAndUtilities) {
    // Items[1] names the list property explicitly; the next script uses the default property form
    // items[4].
    ASSERT_EQ(run("R := Utilities.items.Items[1].Name;"), "");
    EXPECT_EQ(result().toString(), "Gasco");
    ASSERT_EQ(run("R := State.rightButtonText + '|' + Utilities.items[4].Name + '|' + "
                  "Utilities.items[0].FuelType + '|' + FloatToStr(Utilities.items[2].CostPeak) + '|' + "
                  "IntToStr(Utilities.items.Count);"
                  "State.isCompleted := True; DynamicUIConfiguration.isDrawingsDisabled := True;"
                  "A := DynamicUIConfiguration.isEnabledPhotoButton;"),
              "");
    // FloatToStr prints CostPeak as 200 without decimals, and the utility list has five entries.
    EXPECT_EQ(result().toString(), "Open...|Propaneco|Electricity|200|5");
    EXPECT_TRUE(global(u"A").toBool());
    // The assignments in the script changed the host objects themselves.
    EXPECT_TRUE(objects.State->isCompleted);
    EXPECT_TRUE(objects.dynamicUIConfiguration->isDrawingsDisabled);
    // Two more flags with long names, to check that they are writable from scripts as well.
    ASSERT_EQ(run("DynamicUIConfiguration.isMenuItemRecommendedChangeOperatingScheduleHidden := True;"
                  "DynamicUIConfiguration.isItemInfoAdditionalRecommendationButtonDisabled := True;"),
              "");
    EXPECT_TRUE(objects.dynamicUIConfiguration->isMenuItemRecommendedChangeOperatingScheduleHidden);
    EXPECT_TRUE(objects.dynamicUIConfiguration->isItemInfoAdditionalRecommendationButtonDisabled);
}

TEST_F(DeviceScripts, StringListsMadeByScripts) {
    const QString variables = QStringLiteral("var R, A; L: TTarvickStringList;");
    // Insert(0, 'fig') puts fig first, and Sort orders the list as "Apple, red", fig, pear. L[2]
    // then becomes pear!, and IndexOf('FIG') finds fig at 1, so IndexOf ignores case. CommaText
    // quotes the item that holds a comma and a space.
    ASSERT_EQ(
        run("L := TTarvickStringList.CreateList; L.Add('pear'); L.Add('Apple, red'); L.Insert(0, 'fig');"
            "L.Sort; L[2] := L[2] + '!'; A := L.IndexOf('FIG');"
            "R := L.CommaText + '|' + IntToStr(L.Count); L.Free;",
            variables),
        "");
    EXPECT_EQ(result().toString(), "\"Apple, red\",fig,pear!|3");
    EXPECT_EQ(global(u"A").toInt32(), 1);
    // Setting CommaText parses the quoted item with doubled quotes, 'a,"b ""c""",d' becoming a, b
    // "c" and d, so L[1] is b "c".
    ASSERT_EQ(
        run("L := TTarvickStringList.CreateList; L.CommaText := 'a,\"b \"\"c\"\"\",d'; R := L[1]; L.Free;",
            variables),
        "");
    EXPECT_EQ(result().toString(), "b \"c\"");
    // Reading L[0] of an empty list fails. The finally block frees the list, but the error still
    // reaches run.
    EXPECT_NE(run("L := TTarvickStringList.CreateList; try R := L[0]; finally L.Free; end;", variables), "");
    // Free really frees: the list is gone for the script afterwards.
    EXPECT_NE(run("L := TTarvickStringList.CreateList; L.Free; R := L.Count;", variables), "");
}

// Free or Destroy on a host-registered object must be refused, whether as a compile error, a run
// error or an Exception thrown out of run.
TEST_F(DeviceScripts, HostObjectsCannotBeFreed) {
    // Refused when compiled (no such member) or when run.
    for (const char* call :
         {"VORN.Free;", "State.Free;", "Utilities.Destroy;", "DynamicUIConfiguration.Free;"}) {
        bool refused = false;
        try {
            refused = !run(QString::fromLatin1(call)).isEmpty();
        } catch (const Exception&) {
            refused = true;
        }
        EXPECT_TRUE(refused) << call;
    }
    // After every attempt, State is still readable.
    EXPECT_EQ(run("R := State.isCompleted;"), "");
}

TEST_F(DeviceScripts, RegexRecord) {
    const QString variables = QStringLiteral("var R, A, B; X: TRegEx;");
    // Split of 'a1b' on digits gives a and b. Replace(A[1], 'b', 'c') gives c, and $0 puts the
    // whole match back, so x stays x and R is cx.
    ASSERT_EQ(run("X := TRegEx.Create; A := X.Split('a1b', '[0-9]'); R := X.Replace(A[1], 'b', 'c') + "
                  "X.Replace('x', 'x', '$0'); B := X.IsMatch('abc', '^a');",
                  variables),
              "");
    EXPECT_EQ(result().toString(), "cx");
    EXPECT_TRUE(global(u"B").toBool());
    // The unbalanced pattern '(' makes the IsMatch call fail as a script error.
    EXPECT_NE(run("X := TRegEx.Create; R := X.IsMatch('abc', '(');", variables), "");
}

TEST_F(DeviceScripts, NamedConstants) {
    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"TarvickBrandGreen", "4278229248"},
        {"TarvickActiveYellow", "4294965196"},
        {"CPDFAnnotationCheckmark", "checkmark"},
        {"CRecommnededInstallationStateInstalledFailed", "2"},
        {"hisRecovered", "13"},
        {"hisInspected", "6"},
        {"valTrue", "2"},
        {"valFalse", "1"},
        {"valDontChange", "-1"},
        {"valAlways", "10"},
        {"VALINRANGE", "6"},
    };
    // Each constant is read into R and compared as text, so the numeric constants are checked
    // through their decimal form.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(QStringLiteral("R := %1;").arg(c.name)), "");
        EXPECT_EQ(result().toString(), c.value);
    }
}

} // namespace
} // namespace vorn::test
