/*
 * Drives CodeGenerator directly through TestGenerator. That subclass gives the parser a fixed
 * source text, records compile errors with their row and column, and throws from the run-time
 * error hook only while hasRuntimeErrorPath is set. Instructions form a linked list whose CodeLine
 * is the zero-based index of the tail. A label's Address is the CodeLine at its definition, and
 * every jump that refers to it gets Address + 1, patched at definition or written at once when the
 * reference comes later. Other tests cover the compile stacks, merging a push with a following
 * local store, member reference encoding, and turning raw source positions into rows and columns.
 */
#include "engine/compiler/code_generator.h"

#include "engine/compiler/syntax_parser.h"
#include "engine/model/classes.h"
#include "engine/model/engine_errors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorn {
namespace {

// One captured compile error: the message and the row and column the generator passed to
// ReportCompileError.
struct ReportedError {
    QString message;
    int row = 0;
    int col = 0;
};

// A back end over a fixed source text whose compile errors are recorded (or
// raised) and whose run-time error path can be switched off.
class TestGenerator : public CodeGenerator {
public:
    // The lines become the parser's text, which the generator uses to turn positions into rows and
    // columns. The default is an empty text.
    explicit TestGenerator(const QStringList& lines = {}) { parser.SetStrings(lines); }

    TatSyntaxParser parser;
    std::vector<ReportedError> compileErrors;
    // When false, ReportRuntimeError returns without throwing, so a test can see what the
    // generator raises on its own after calling the hook.
    bool hasRuntimeErrorPath = true;

    using CodeGenerator::ResetCodeGeneration;
    using CodeGenerator::SetSilentCompilation;

protected:
    // The override is const but returns a non-const parser, hence the cast. The parser is a
    // member, so it lives as long as the generator.
    TatSyntaxParser* CodeParser() const override { return const_cast<TatSyntaxParser*>(&parser); }
    // Records instead of throwing, so one compile can report several errors and tests can count
    // them.
    void ReportCompileError(const QString& message, int row, int col) override {
        compileErrors.push_back({message, row, col});
    }
    void ReportRuntimeError(const QString& message) override {
        // The "reported: " prefix tells an error raised through this hook apart from one the
        // generator throws itself.
        if (hasRuntimeErrorPath) throw EatRuntimeError(QStringLiteral("reported: ") + message);
    }
};

// Follows Next index times from the first instruction, so index 0 is the first, matching CodeLine.
// Returns nullptr when the list is shorter.
TSimplifiedCode* instructionAt(const CodeGenerator& gen, int index) {
    TSimplifiedCode* code = gen.FirstInstruction();
    for (int i = 0; i < index && code; ++i)
        code = code->Next;
    return code;
}

// ---------------------------------------------------------------- instruction list

TEST(CodeGeneratorList, AppendCountsFromZeroAndRemoveMovesARecordBehindLaterOnes) {
    TestGenerator gen;
    // An empty list reports -1, since CodeLine is the index of the last instruction.
    EXPECT_EQ(gen.CodeLine(), -1);
    gen.AppendInstruction(inPushInteger);
    TSimplifiedCode* with = gen.AppendInstruction(inWithObject);
    EXPECT_EQ(gen.CodeLine(), 1);

    // A front end emits an instruction before a pending inWithObject this way.
    TSimplifiedCode* removed = gen.RemoveLastInstruction();
    EXPECT_EQ(removed, with);
    EXPECT_EQ(gen.CodeLine(), 0);
    gen.AppendInstruction(inPushVar);
    gen.AppendInstruction(removed);
    EXPECT_EQ(gen.CodeLine(), 2);
    EXPECT_EQ(instructionAt(gen, 1)->OpCode, inPushVar);
    EXPECT_EQ(instructionAt(gen, 2), with);
    EXPECT_EQ(gen.LastInstruction(), with);
    // The re-appended record is the new tail, and its Next is cleared.
    EXPECT_EQ(with->Next, nullptr);
}

TEST(CodeGeneratorList, RemovingFromAListOfOneIsRefused) {
    TestGenerator gen;
    gen.AppendInstruction(inRet);
    // Removing the only instruction throws EatInternalError, and the record stays, still at
    // CodeLine 0.
    EXPECT_THROW(gen.RemoveLastInstruction(), EatInternalError);
    EXPECT_EQ(gen.CodeLine(), 0);
}

TEST(CodeGeneratorList, ARemovedRecordNotAppendedAgainIsFreedWithTheList) {
    TestGenerator gen; // leak checking catches a lost record
    gen.AppendInstruction(inPushInteger);
    gen.AppendInstruction(inDrop);
    gen.RemoveLastInstruction();
    // Reset frees the whole list, including the removed record linked behind the tail, and returns
    // CodeLine to -1.
    gen.ResetCodeGeneration();
    EXPECT_EQ(gen.FirstInstruction(), nullptr);
    EXPECT_EQ(gen.CodeLine(), -1);
}

// ---------------------------------------------------------------- compile stacks

TEST(CodeGeneratorStacks, EntriesCountFromZeroAfterEachDelimiter) {
    TestGenerator gen;
    gen.StackPush(stContext, 10);
    gen.StackPushDelimitter(stContext);
    gen.StackPush(stContext, QStringLiteral("a"));
    gen.StackPush(stContext, 2.5);
    gen.StackPush(stContext, true);

    // Walking down from the top through Previous: the three entries after the delimiter have
    // indexes 2, 1 and 0, the delimiter has -1, and the entry pushed before it has 0.
    std::vector<int> indexes;
    for (TStackElement* e = gen.GetStack(stContext); e; e = e->Previous)
        indexes.push_back(e->Index);
    EXPECT_EQ(indexes, (std::vector<int>{2, 1, 0, -1, 0}));

    // Entries come back in reverse push order, each read as the type it was pushed with.
    EXPECT_TRUE(gen.StackPopAsBool(stContext));
    EXPECT_DOUBLE_EQ(gen.StackPopAsDouble(stContext), 2.5);
    EXPECT_EQ(gen.StackPopAsString(stContext), QStringLiteral("a"));
    // StackDelimitterFound only looks at the top. If it popped, the StackPop below would remove 10
    // and the view after it would fail.
    EXPECT_TRUE(gen.StackDelimitterFound(stContext));
    gen.StackPop(stContext);
    // View reads without popping, so the following pop still returns 10 and then the stack is
    // empty.
    EXPECT_EQ(gen.StackViewAsInt(stContext), 10);
    EXPECT_EQ(gen.StackPopAsInt(stContext), 10);
    EXPECT_EQ(gen.GetStack(stContext), nullptr);
    // The stacks are independent.
    gen.StackPush(stTempVariables, 1);
    EXPECT_EQ(gen.GetStack(stPendingOperators), nullptr);
    gen.ClearStacks();
    EXPECT_EQ(gen.GetStack(stTempVariables), nullptr);
}

TEST(CodeGeneratorStacks, PoppingAnEmptyStackAlwaysRaisesWithTheStackName) {
    // With the hook, its prefixed message surfaces. Without it, the generator throws its own
    // message naming the stack, so an empty pop never returns normally.
    for (bool withErrorPath : {true, false}) {
        SCOPED_TRACE(withErrorPath);
        TestGenerator gen;
        gen.hasRuntimeErrorPath = withErrorPath;
        const QString expected = QStringLiteral("Empty stack when trying to pop element stContext");
        try {
            gen.StackPop(stContext);
            FAIL() << "no exception";
        } catch (const EatRuntimeError& e) {
            EXPECT_EQ(e.message(), withErrorPath ? QStringLiteral("reported: ") + expected : expected);
        }
        // Viewing the stack or checking it for a delimiter on an empty stack raises as well, not
        // just popping.
        EXPECT_THROW(gen.StackView(stIdentifierList), EatRuntimeError);
        EXPECT_THROW(gen.StackDelimitterFound(stPendingOperators), EatRuntimeError);
    }
}

// ---------------------------------------------------------------- labels

TEST(CodeGeneratorLabels, ALabelDefinedAtLineSevenIsTargetEightForEveryReference) {
    TestGenerator gen;
    TSimplifiedCode* early = gen.AppendInstruction(inJump);
    // The label is not yet defined, so the reference returns 0 and the jump stays pending.
    EXPECT_EQ(gen.RegisterReference(QStringLiteral("@L1")), 0);
    while (gen.CodeLine() < 7)
        gen.AppendInstruction(inDrop);
    // Defined at CodeLine 7, so Address is 7 and the pending jump is patched to 7 + 1 = 8.
    gen.DefineReferenceAddress(QStringLiteral("@l1")); // names ignore case
    EXPECT_EQ(early->vInteger, 8);

    TSimplifiedCode* late = gen.AppendInstruction(inJumpIfFalse);
    // A reference after the definition returns the target and writes it into the new jump at once.
    EXPECT_EQ(gen.RegisterReference(QStringLiteral("@L1")), 8);
    EXPECT_EQ(late->vInteger, 8);
    EXPECT_EQ(gen.FindLabelSpec(QStringLiteral("@L1"))->Address, 7);
}

TEST(CodeGeneratorLabels, ALabelDefinedByAnInstructionTextIsTheLabelOfThatName) {
    TestGenerator gen;
    TSimplifiedCode* early = gen.AppendInstruction(inCall);
    gen.RegisterReference(QStringLiteral("Sum"));
    gen.AppendInstruction(inDrop);
    const CodeText name(QStringLiteral("SUM")); // names ignore case
    // Defined at CodeLine 1, so the pending call to "Sum" is patched to 2. "Other" has no
    // reference yet and gets its label here.
    gen.DefineReferenceAddress(name);
    const CodeText other(QStringLiteral("Other"));
    gen.DefineReferenceAddress(other);
    TSimplifiedCode* late = gen.AppendInstruction(inCall);
    gen.RegisterReference(QStringLiteral("other"));

    EXPECT_EQ(early->vInteger, 2);
    EXPECT_EQ(late->vInteger, 2);
    // Two labels, not three: the text "SUM" matched the label "Sum", ignoring case.
    EXPECT_EQ(gen.LabelSpecCount(), 2);
    // The label made by the text shares it; the one made by a reference keeps its own name.
    EXPECT_EQ(&gen.FindLabelSpec(QStringLiteral("other"))->Name.text(), &other.text());
    EXPECT_EQ(gen.FindLabelSpec(QStringLiteral("sum"))->Name.text(), QStringLiteral("Sum"));
}

TEST(CodeGeneratorLabels, ManyKindsTakenInTurnKeepTheirOwnLabels) {
    using Label = CodeGenerator::GeneratedLabel;
    // More kinds than the kind cache holds, each prefix text at an address of
    // its own, referred to in one order and defined in the other.
    constexpr int kinds = 150;
    std::vector<std::string> prefixes;
    for (int k = 0; k < kinds; ++k)
        prefixes.push_back("@Kind" + std::to_string(k) + "_");
    TestGenerator gen;
    std::vector<TSimplifiedCode*> jumps;
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < kinds; ++k) {
            jumps.push_back(gen.AppendInstruction(inJump));
            // Each jump refers to its own label, kind k with number round, and none is defined
            // yet.
            gen.RegisterReference(Label{prefixes[std::size_t(k)].c_str(), round});
        }
    std::vector<int> targets(std::size_t(kinds) * 2);
    // Labels are defined in reverse kind order, each after one more drop. Its target is stored at
    // the same index as its jump, round * kinds + k.
    for (int k = kinds - 1; k >= 0; --k)
        for (int round = 0; round < 2; ++round) {
            gen.AppendInstruction(inDrop);
            gen.DefineReferenceAddress(Label{prefixes[std::size_t(k)].c_str(), round});
            targets[std::size_t(round * kinds + k)] = gen.CodeLine() + 1;
        }
    for (std::size_t i = 0; i < jumps.size(); ++i)
        EXPECT_EQ(jumps[i]->vInteger, targets[i]) << i;
    EXPECT_EQ(gen.LabelSpecCount(), kinds * 2);
    // The label for kind 149, round 1 is also found by the plain name built from its prefix and
    // number.
    EXPECT_EQ(gen.FindLabelSpec(QStringLiteral("@Kind149_1"))->Address + 1,
              targets[std::size_t(2 * kinds - 1)]);
}

TEST(CodeGeneratorLabels, ARedefinedLabelServesLaterReferencesOnly) {
    TestGenerator gen;
    gen.AppendInstruction(inDrop);
    gen.DefineReferenceAddress(QStringLiteral("again"));
    TSimplifiedCode* first = gen.AppendInstruction(inJump);
    gen.RegisterReference(QStringLiteral("again"));
    gen.AppendInstruction(inDrop);
    // The redefinition moves the label to CodeLine 2. The jump already resolved to 1 keeps 1, the
    // next reference gets 3, and only one label exists.
    gen.DefineReferenceAddress(QStringLiteral("again"));
    TSimplifiedCode* second = gen.AppendInstruction(inJump);
    gen.RegisterReference(QStringLiteral("again"));
    EXPECT_EQ(first->vInteger, 1);
    EXPECT_EQ(second->vInteger, 3);
    EXPECT_EQ(gen.LabelSpecCount(), 1);
}

TEST(CodeGeneratorLabels, AGeneratedLabelIsTheLabelOfItsNameInEitherOrder) {
    using Label = CodeGenerator::GeneratedLabel;
    TestGenerator gen;
    // Made from parts first, then referred to by name (case ignored).
    TSimplifiedCode* byParts = gen.AppendInstruction(inJump);
    gen.RegisterReference(Label{"@Case", 1, "Branch", 12});
    TSimplifiedCode* byName = gen.AppendInstruction(inJump);
    // Same label as the one built from parts above: the name is prefix, number, infix, number,
    // compared ignoring case.
    gen.RegisterReference(QStringLiteral("@case1branch12"));
    // Made by name first, then from parts (another copy of the same texts).
    gen.DefineReferenceAddress(QStringLiteral("@EndIf7"));
    // A local array, so this prefix pointer differs from the literal used before. The label must
    // still match by its text.
    const char prefix[] = "@EndIf";
    TSimplifiedCode* later = gen.AppendInstruction(inJump);
    gen.RegisterReference(Label{prefix, 7});
    // Defined at CodeLine 2, so both pending jumps get 3. The earlier "@EndIf7", defined at
    // CodeLine 1, gave the later jump 2.
    gen.DefineReferenceAddress(Label{"@Case", 1, "Branch", 12});

    EXPECT_EQ(byParts->vInteger, 3);
    EXPECT_EQ(byName->vInteger, 3);
    EXPECT_EQ(later->vInteger, 2);
    EXPECT_EQ(gen.LabelSpecCount(), 2);
    ASSERT_NE(gen.FindLabelSpec(QStringLiteral("@Case1Branch12")), nullptr);
    EXPECT_EQ(gen.FindLabelSpec(QStringLiteral("@Case1Branch12"))->Name, QStringLiteral("@Case1Branch12"));
    // Different parts can join into similar-looking text, but "@Case11Branch2" is not the name of
    // any label made here.
    EXPECT_EQ(gen.FindLabelSpec(QStringLiteral("@Case11Branch2")), nullptr);
    // A negative number keeps its minus sign in the name.
    EXPECT_EQ((Label{"@EndSub", -1}.name()), QStringLiteral("@EndSub-1"));
}

TEST(CodeGeneratorLabels, GeneratedLabelsInAndOutsideTheNumberRunsKeepTheirIdentity) {
    using Label = CodeGenerator::GeneratedLabel;
    // The first label of a kind starts its runs; numbers before them, far
    // beyond them and second numbers past the few a run holds take the
    // general table. Each must stay one label, whichever holds it.
    const std::vector<Label> labels = {
        {"@Case", 5, "Branch", 1},
        {"@Case", 5, "Branch", 4},
        {"@Case", 5, "Branch", 5},
        {"@Case", 5, "Branch", 9},
        {"@Case", 5, "Branch", 0},
        {"@Case", 3, "Branch", 2},
        {"@Case", 6, "Branch", 1},
        {"@Case", 70005, "Branch", 1},
        {"@Case", 5, "Match", 1},
        {"@EndIf", 10},
        {"@EndIf", 4},
        {"@EndIf", 70010},
        {"@EndIf", 11},
        {"@EndIf", 10, nullptr, 3},
        // Second numbers beyond the 23 bits an unnamed label keeps: named when made.
        {"@Case", 5, "Branch", 1 << 23},
        {"@Case", 5, "Branch", -(1 << 23) - 1},
        {"@Case", 5, "Branch", -3},
        {"@Case", 5, "Branch", 1 << 22},
        {"@Case", 5, "Branch", -(1 << 22) - 1},
        // The largest and smallest that fit, and first numbers at the ends of their range.
        {"@Case", 5, "Branch", (1 << 22) - 1},
        {"@Case", 5, "Branch", -(1 << 22)},
        {"@Case", INT32_MIN, "Branch", -1},
        {"@EndIf", INT32_MAX},
    };
    TestGenerator gen;
    std::vector<TSimplifiedCode*> forward;
    for (const Label& label : labels) {
        // First pass: one pending forward jump for each label.
        forward.push_back(gen.AppendInstruction(inJump));
        gen.RegisterReference(label);
    }
    std::vector<std::int32_t> targets;
    // Second pass: each label is defined after one more drop, and its target is CodeLine + 1.
    for (const Label& label : labels) {
        gen.AppendInstruction(inDrop);
        gen.DefineReferenceAddress(label);
        targets.push_back(gen.CodeLine() + 1);
    }
    ASSERT_EQ(gen.LabelSpecCount(), int(labels.size()));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i].name().toStdString());
        EXPECT_EQ(forward[i]->vInteger, targets[i]);
        // A backward jump registered after all definitions must get the same target, so each label
        // is found as the one that was defined.
        TSimplifiedCode* backward = gen.AppendInstruction(inJump);
        EXPECT_EQ(gen.RegisterReference(labels[i]), targets[i]);
        EXPECT_EQ(backward->vInteger, targets[i]);
    }
    // No lookup or backward reference created a label.
    EXPECT_EQ(gen.LabelSpecCount(), int(labels.size()));
    // By name: "@EndIf10" is the first label of that name (the one without a second number).
    for (const char* name :
         {"@Case5Branch9", "@Case3Branch2", "@Case70005Branch1", "@EndIf4", "@EndIf10", "@Case5Branch8388608",
          "@Case5Branch-8388609", "@Case5Branch-3", "@Case5Branch4194304", "@Case5Branch-4194305",
          "@Case5Branch4194303", "@Case5Branch-4194304", "@Case-2147483648Branch-1", "@EndIf2147483647"}) {
        const TLabelSpec* found = gen.FindLabelSpec(QString::fromLatin1(name));
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->Name, QString::fromLatin1(name));
    }
    // targets[9] belongs to {"@EndIf", 10}, the tenth entry of the list.
    EXPECT_EQ(gen.FindLabelSpec(QStringLiteral("@EndIf10"))->Address + 1, targets[9]);
}

TEST(CodeGeneratorLabels, AGeneratedLabelIsNamedFromItsKindsTextsOnceTheCallersAreGone) {
    TestGenerator gen;
    {
        char prefix[] = "@Loop";
        char infix[] = "Step";
        gen.AppendInstruction(inDrop);
        // The caller's buffers change and then go out of scope. The name found below still reads
        // "@Loop2Step3", so it does not depend on these buffers.
        gen.DefineReferenceAddress(CodeGenerator::GeneratedLabel{prefix, 2, infix, 3});
        prefix[1] = infix[1] = 'X'; // the caller's buffers change before the label is named
    }
    const TLabelSpec* label = gen.FindLabelSpec(QStringLiteral("@Loop2Step3"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Name, QStringLiteral("@Loop2Step3"));
    // Defined at CodeLine 0, right after the single drop.
    EXPECT_EQ(label->Address, 0);
}

TEST(CodeGeneratorLabels, LabelsNamedByTextAmongGeneratedOnesAreFoundInTheOrderTheyWereMade) {
    using Label = CodeGenerator::GeneratedLabel;
    TestGenerator gen;
    gen.AppendInstruction(inDrop);
    gen.DefineReferenceAddress(Label{"@W", 1}); // target 1
    TSimplifiedCode* byText = gen.AppendInstruction(inJump);
    gen.RegisterReference(QStringLiteral("@w2")); // named by text before its parts come
    gen.AppendInstruction(inDrop);
    gen.DefineReferenceAddress(Label{"@W", 2}); // the label "@w2": target 3
    gen.AppendInstruction(inDrop);
    gen.DefineReferenceAddress(Label{"@W", 3});          // target 4
    gen.DefineReferenceAddress(QStringLiteral("Plain")); // target 4

    EXPECT_EQ(byText->vInteger, 3);
    // Four labels: the generated "@W" 2 became the label already named "@w2" by text, not a new
    // one.
    EXPECT_EQ(gen.LabelSpecCount(), 4);
    const std::pair<const char*, int> expected[] = {{"@W1", 1}, {"@W2", 3}, {"@W3", 4}, {"plain", 4}};
    for (const auto& [name, target] : expected) {
        const TLabelSpec* found = gen.FindLabelSpec(QString::fromLatin1(name));
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->Address + 1, target) << name;
    }
    // That label keeps the text it was first named with, with a lower-case w.
    EXPECT_EQ(gen.FindLabelSpec(QStringLiteral("@W2"))->Name, QStringLiteral("@w2"));
    EXPECT_EQ(gen.FindLabelSpec(QStringLiteral("@W4")), nullptr);
}

TEST(CodeGeneratorLabels, ManyLabelsNamedByTextAreFoundInAnyCaseTheFirstOfEqualNamesWinning) {
    // Enough names for the index to grow several times while labels are made
    // by definition, by reference and alone.
    TestGenerator gen;
    const int count = 300;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Routine%1").arg(i);
        // Names rotate through three ways of making a label: created bare, created by a pending
        // reference, or created by a definition.
        if (i % 3 == 0) gen.NewLabelSpec(name);
        if (i % 3 == 1) gen.RegisterReference(name);
        if (i % 3 == 2) gen.DefineReferenceAddress(name);
    }
    const TLabelSpec* first = gen.FindLabelSpec(QStringLiteral("routine7"));
    // A second label with an equal name is added, not merged, yet lookups still return the first
    // one.
    gen.NewLabelSpec(QStringLiteral("ROUTINE7")); // a second label of an equal name
    EXPECT_EQ(gen.LabelSpecCount(), count + 1);
    for (int i = 0; i < count; ++i) {
        const TLabelSpec* found = gen.FindLabelSpec(QStringLiteral("ROUTINE%1").arg(i));
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->Name, QStringLiteral("Routine%1").arg(i));
    }
    EXPECT_EQ(gen.FindLabelSpec(QStringLiteral("Routine7")), first);
    EXPECT_EQ(gen.FindLabelSpec(QStringLiteral("Routine300")), nullptr);
    // A reference to a known name reuses its label, so the count stays at count + 1.
    gen.RegisterReference(QStringLiteral("routine5")); // no new label for a known name
    EXPECT_EQ(gen.LabelSpecCount(), count + 1);
}

TEST(CodeGeneratorLabels, AnUndefinedRoutineIsReportedAtItsFirstCall) {
    TestGenerator gen({QStringLiteral("begin"), QStringLiteral("  Foo; Foo;"), QStringLiteral("end")});
    gen.DefineReferenceAddress(QStringLiteral("Used")); // defined, no pending reference
    TSimplifiedCode* call = gen.AppendInstruction(inCall);
    call->vDebugInfo = 10; // the F of the first "Foo" (line 2, column 3)
    gen.RegisterReference(QStringLiteral("Foo"));
    TSimplifiedCode* call2 = gen.AppendInstruction(inCall);
    call2->vDebugInfo = 15;
    gen.RegisterReference(QStringLiteral("Foo"));

    // One error only, for the first call, with position 10 turned into row 2, column 3. The second
    // call to "Foo" adds nothing, and "Used", defined but never referenced, reports nothing.
    gen.SolveUndefinedReferences();
    ASSERT_EQ(gen.compileErrors.size(), 1u);
    EXPECT_EQ(gen.compileErrors[0].message, QStringLiteral("Unknown method ou subroutine: 'Foo'"));
    EXPECT_EQ(gen.compileErrors[0].row, 2);
    EXPECT_EQ(gen.compileErrors[0].col, 3);
}

TEST(CodeGeneratorLabels, ReferencesQueuedAfterALabelIsDefinedResolveToTheirOwnLabels) {
    // The entries of a defined label's references serve later ones: each
    // later reference must still reach its own label, an undefined one too.
    using Label = CodeGenerator::GeneratedLabel;
    TestGenerator gen({QStringLiteral("begin"), QStringLiteral("  Foo;"), QStringLiteral("end")});
    std::vector<std::pair<TSimplifiedCode*, std::int32_t>> expected; // jump and its target
    const auto jumpsTo = [&](const Label& label, int count) {
        std::vector<TSimplifiedCode*> jumps;
        for (int i = 0; i < count; ++i) {
            jumps.push_back(gen.AppendInstruction(inJump));
            gen.RegisterReference(label);
        }
        return jumps;
    };
    const auto define = [&](const Label& label, const std::vector<TSimplifiedCode*>& jumps) {
        gen.AppendInstruction(inDrop);
        gen.DefineReferenceAddress(label);
        for (TSimplifiedCode* jump : jumps)
            expected.push_back({jump, gen.CodeLine() + 1});
    };
    const std::vector<TSimplifiedCode*> first = jumpsTo(Label{"@EndIf", 1}, 2);
    define(Label{"@EndIf", 1}, first);
    // Three references: two in the freed entries, one in a new entry.
    const std::vector<TSimplifiedCode*> inner = jumpsTo(Label{"@EndIf", 2}, 1);
    const std::vector<TSimplifiedCode*> outer = jumpsTo(Label{"@EndIf", 3}, 2);
    // Defining "@EndIf" 3 leaves the single jump to "@EndIf" 2 pending.
    define(Label{"@EndIf", 3}, outer);
    // A call of a routine never defined, queued in a freed entry.
    TSimplifiedCode* call = gen.AppendInstruction(inCall);
    call->vDebugInfo = 10; // the F of "Foo" (line 2, column 3)
    gen.RegisterReference(QStringLiteral("Foo"));
    define(Label{"@EndIf", 2}, inner);
    const std::vector<TSimplifiedCode*> last = jumpsTo(Label{"@EndIf", 4}, 3);
    define(Label{"@EndIf", 4}, last);

    for (const auto& [jump, target] : expected)
        EXPECT_EQ(jump->vInteger, target);
    // The undefined call's operand is still 0 after all the definitions.
    EXPECT_EQ(call->vInteger, 0);
    // The only error is for "Foo": every "@EndIf" jump was already resolved.
    gen.SolveUndefinedReferences();
    ASSERT_EQ(gen.compileErrors.size(), 1u);
    EXPECT_EQ(gen.compileErrors[0].message, QStringLiteral("Unknown method ou subroutine: 'Foo'"));
    EXPECT_EQ(gen.compileErrors[0].row, 2);
    EXPECT_EQ(gen.compileErrors[0].col, 3);
}

TEST(CodeGeneratorLabels, ASilentCompileLeavesUnresolvedOperandsAtZero) {
    TestGenerator gen({QStringLiteral("Foo;")});
    gen.SetSilentCompilation(true);
    TSimplifiedCode* call = gen.AppendInstruction(inCall);
    gen.RegisterReference(QStringLiteral("Foo"));
    // In silent mode the unresolved call is neither reported nor patched.
    gen.SolveUndefinedReferences();
    EXPECT_TRUE(gen.compileErrors.empty());
    EXPECT_EQ(call->vInteger, 0);
}

// ---------------------------------------------------------------- store merges

struct StoreCase {
    const char* name;
    TInstruction push;
    bool byRef;
    TInstruction expected;
};

class StoreMerge : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreMerge, APushFollowedByALocalStoreBecomesOneInstruction) {
    const StoreCase& c = GetParam();
    TestGenerator gen;
    // inPrepare takes index 0, so the push sits at index 1. CodeLine staying at 1 after the store
    // shows that nothing was appended.
    gen.AppendInstruction(inPrepare);
    TSimplifiedCode* push = gen.AppendInstruction(c.push);
    push->vDebugInfo = 42;
    switch (c.push) {
    case inPushInteger:
        push->valueInt64 = -5;
        break;
    case inPushDouble:
        push->vDouble = 2.5;
        break;
    case inPushString:
        push->vString = QStringLiteral("text");
        break;
    case inPushConst:
        push->vByte = ccNil;
        break;
    case inPushVar:
        push->vInteger = 3;
        push->vString = QStringLiteral("y");
        break;
    default:
        break;
    }

    // Store into local variable 1, named "x", not a global.
    gen.EmitStoreVar(1, QStringLiteral("x"), false, c.byRef);

    ASSERT_EQ(gen.CodeLine(), 1);
    EXPECT_EQ(push->OpCode, c.expected);
    EXPECT_EQ(push->vDebugInfo, 42); // the push's position is kept
    // Integer, double and const pushes keep their value and take destination 1 and name "x". A
    // string push joins its text and the name as "textx", with vInteger3 = 4, the length of
    // "text". A var push becomes a copy from 3 to 1 with "yx", split at 1. The const push has no
    // text, so its split is 0.
    switch (c.push) {
    case inPushInteger:
        EXPECT_EQ(push->vInteger, 1);
        EXPECT_EQ(push->valueInt64, -5);
        EXPECT_EQ(push->vString, QStringLiteral("x"));
        break;
    case inPushDouble:
        EXPECT_EQ(push->vInteger, 1);
        EXPECT_DOUBLE_EQ(push->vDouble, 2.5);
        EXPECT_EQ(push->vString, QStringLiteral("x"));
        break;
    case inPushString:
        EXPECT_EQ(push->vInteger, 1);
        EXPECT_EQ(push->vString, QStringLiteral("textx"));
        EXPECT_EQ(push->vInteger3, 4);
        break;
    case inPushConst:
        EXPECT_EQ(push->vInteger, 1);
        EXPECT_EQ(push->vByte, ccNil);
        EXPECT_EQ(push->vString, QStringLiteral("x"));
        EXPECT_EQ(push->vInteger3, 0);
        break;
    case inPushVar:
        EXPECT_EQ(push->vInteger, 3);  // source
        EXPECT_EQ(push->vInteger2, 1); // destination
        EXPECT_EQ(push->vString, QStringLiteral("yx"));
        EXPECT_EQ(push->vInteger3, 1);
        break;
    default:
        break;
    }
}

// Each push shape appears once without and once with byRef, and the name field becomes the test's
// name.
INSTANTIATE_TEST_SUITE_P(Shapes, StoreMerge,
                         ::testing::Values(StoreCase{"Integer", inPushInteger, false, inStoreVarInteger},
                                           StoreCase{"IntegerRef", inPushInteger, true, inStoreVarRefInteger},
                                           StoreCase{"Double", inPushDouble, false, inStoreVarDouble},
                                           StoreCase{"DoubleRef", inPushDouble, true, inStoreVarRefDouble},
                                           StoreCase{"String", inPushString, false, inStoreVarString},
                                           StoreCase{"StringRef", inPushString, true, inStoreVarRefString},
                                           StoreCase{"Const", inPushConst, false, inStoreVarConst},
                                           StoreCase{"ConstRef", inPushConst, true, inStoreVarRefConst},
                                           StoreCase{"Var", inPushVar, false, inCopyVar},
                                           StoreCase{"VarRef", inPushVar, true, inCopyVarRef}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodeGeneratorStores, OtherValuesAndGlobalsGetAStoreOfTheirOwn) {
    TestGenerator gen({QStringLiteral("x := a + b;")});
    gen.AppendInstruction(inOperAdd);
    // The value comes from an operator, not a push, so a separate inStoreVar is appended at index
    // 1.
    gen.EmitStoreVar(0, QStringLiteral("x"), false, false);
    gen.AppendInstruction(inPushVar);
    gen.EmitStoreVar(2, QStringLiteral("x"), false, true);
    // A push followed by a global store is not merged: the push stays, and inStoreGlobalVar
    // follows with index 4 and name "g".
    gen.AppendInstruction(inPushInteger);
    gen.EmitStoreVar(4, QStringLiteral("g"), true, false);

    ASSERT_EQ(gen.CodeLine(), 4);
    EXPECT_EQ(instructionAt(gen, 1)->OpCode, inStoreVar);
    EXPECT_EQ(instructionAt(gen, 2)->OpCode, inCopyVarRef);
    EXPECT_EQ(instructionAt(gen, 3)->OpCode, inPushInteger);
    const TSimplifiedCode* global = instructionAt(gen, 4);
    EXPECT_EQ(global->OpCode, inStoreGlobalVar);
    EXPECT_EQ(global->vInteger, 4);
    EXPECT_EQ(global->vString, QStringLiteral("g"));
}

TEST(CodeGeneratorStores, AByReferenceGlobalStoreIsAnInternalCompileError) {
    TestGenerator gen({QStringLiteral("g := 1;")});
    // A global store by reference is reported as an internal compile error and emits nothing, so
    // the list stays empty.
    gen.EmitStoreVar(0, QStringLiteral("g"), true, true);
    ASSERT_EQ(gen.compileErrors.size(), 1u);
    EXPECT_EQ(gen.compileErrors[0].message,
              QStringLiteral("Internal error: Trying to generate StoreGlobalVarRef(g)"));
    EXPECT_EQ(gen.CodeLine(), -1);
}

TEST(CodeGeneratorStores, ACaseTestJumpsToItsLabel) {
    TestGenerator gen;
    gen.AppendInstruction(inPushInteger);
    gen.OptimizeVarTest(2, QStringLiteral("#case1"), QStringLiteral("@Case1"), 1);
    gen.AppendInstruction(inDrop);
    // The test was appended at index 1, after the push. With the drop at 2, "@Case1" is defined
    // there, so the test's target is 3 and the variable index goes to vInteger2.
    gen.DefineReferenceAddress(QStringLiteral("@Case1"));
    const TSimplifiedCode* test = instructionAt(gen, 1);
    EXPECT_EQ(test->OpCode, inVarTest);
    EXPECT_EQ(test->vInteger, 3);
    EXPECT_EQ(test->vInteger2, 2);
    EXPECT_EQ(test->vByte, 1);
    EXPECT_EQ(test->vString, QStringLiteral("#case1"));
}

// ---------------------------------------------------------------- member references

TEST(CodeGeneratorMembers, MemberReferencesEncodeKindMemberAndClassIndexes) {
    TatClasses classes;
    classes.AddClass(QStringLiteral("TFirst"));
    TatClass* second = classes.AddClass(QStringLiteral("TSecond"));
    second->AddConstant(QStringLiteral("A"), 1);
    TatProperty* b = second->AddConstant(QStringLiteral("B"), 2);
    TatMethod* m = second->DefineMethod(QStringLiteral("Run"), 0, tkNone, nullptr, TMachineProc{});

    TestGenerator gen;
    TSimplifiedCode* code = gen.AppendInstruction(inCallProc);
    code->vSave1 = 7;
    code->vSave2 = 9;
    gen.RelativeGetterRef(b, code);
    // TSecond follows TFirst and B follows A, so class and member index are both 1. With getter
    // kind 1 this gives 1 + 4 * 1 + 131072 * 1.
    EXPECT_EQ(code->vSave2, 1 + 4 * 1 + 131072 * 1);
    EXPECT_EQ(code->vString2, QStringLiteral("TSecond"));
    EXPECT_EQ(code->vSave1, 0); // the procedure operand is cleared
    // Making the reference marks both the member and its class as used by code.
    EXPECT_TRUE(b->UsedByCode());
    EXPECT_TRUE(second->UsedByCode());

    gen.RelativeSetterRef(b, code);
    // A setter reference differs only in the kind, 2.
    EXPECT_EQ(code->vSave2, 2 + 4 * 1 + 131072 * 1);
    gen.RelativeMethodRef(m, code);
    // For Run the member term is 0, leaving kind 3 plus the class term.
    EXPECT_EQ(code->vSave2, 3 + 131072 * 1);

    // Without a member the kind alone asks for late binding by name.
    TSimplifiedCode* late = gen.AppendInstruction(inCallProc);
    gen.RelativeMethodRef(nullptr, late);
    EXPECT_EQ(late->vSave2, 3);
    EXPECT_TRUE(IsLateBoundMemberRef(late->vSave2));
}

// ---------------------------------------------------------------- positions

TEST(CodeGeneratorPositions, ExpansionTurnsPositionsIntoColumnAndRow) {
    // Line 3 starts at position 12 ("line1" CR LF "l2" CR LF).
    TestGenerator gen({QStringLiteral("line1"), QStringLiteral("l2"), QStringLiteral("third")});
    TSimplifiedCode* a = gen.AppendInstruction(inPushInteger);
    a->vDebugInfo = 12;
    TSimplifiedCode* b = gen.AppendInstruction(inStoreVar);
    b->vDebugInfo = 3;
    TSimplifiedCode* c = gen.AppendInstruction(inRet);
    c->vDebugInfo = 14;

    int row = 0;
    int col = 0;
    // Before expansion, GetRowColFromInst converts the raw position 12 to row 3, column 1.
    gen.GetRowColFromInst(a, row, col);
    EXPECT_EQ(std::make_pair(row, col), std::make_pair(3, 1));
    EXPECT_EQ(gen.ErrorComplement(12), QStringLiteral(".\r\nSource position: 3,1"));

    // After expansion each value is column * 2^20 + row. Position 12 (row 3, column 1) becomes (1
    // << 20) + 3, and position 3 (row 1, column 3) becomes (3 << 20) + 1. ErrorComplement then
    // reads the expanded form.
    gen.ExpandDebugPositions();
    EXPECT_TRUE(gen.ExpandedDebugInfo());
    EXPECT_EQ(a->vDebugInfo, (1 << 20) + 3);
    EXPECT_EQ(b->vDebugInfo, (3 << 20) + 1);
    EXPECT_EQ(c->vDebugInfo, (3 << 20) + 3);
    gen.GetRowColFromInst(c, row, col);
    EXPECT_EQ(std::make_pair(row, col), std::make_pair(3, 3));
    EXPECT_EQ(gen.ErrorComplement(c->vDebugInfo), QStringLiteral(".\r\nSource position: 3,3"));

    gen.ExpandDebugPositions(); // once per compile
    EXPECT_EQ(a->vDebugInfo, (1 << 20) + 3);
}

TEST(CodeGeneratorPositions, ExpandingAListMatchesExpandingEachPositionAlone) {
    // The list is expanded line by line, reusing the line of the instruction
    // before; each position alone is expanded from the start of the text.
    // Positions: before the text, on a line feed and the character after it,
    // an empty line, back to an earlier line, a column beyond what the word
    // holds, the end of the text and beyond it.
    const QStringList lines{QStringLiteral("ab"), QString(), QStringLiteral("cd"), QString(5000, u'x'),
                            QStringLiteral("e")};
    const std::vector<std::int32_t> positions{0,  -7, 1,  2,  3,    4,    5,    6,    7,    9,    1,
                                              10, 9,  11, 10, 5000, 5011, 5012, 5013, 5014, 5016, 9000};
    // Reference result: a fresh generator expands a single instruction, so nothing carries over
    // from earlier positions.
    const auto expandedAlone = [&](std::int32_t position) {
        TestGenerator alone(lines);
        alone.AppendInstruction(inRet)->vDebugInfo = position;
        alone.ExpandDebugPositions();
        return alone.FirstInstruction()->vDebugInfo;
    };
    TestGenerator gen(lines);
    for (std::int32_t position : positions)
        gen.AppendInstruction(inRet)->vDebugInfo = position;
    gen.ExpandDebugPositions();
    const TSimplifiedCode* code = gen.FirstInstruction();
    for (std::int32_t position : positions) {
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->vDebugInfo, expandedAlone(position)) << "position " << position;
        code = code->Next;
    }
    // The long line's columns saturate; the row after it is still exact.
    EXPECT_EQ(expandedAlone(5000), MakeDebugInfo(4, MaxDebugColumn));
    // The fifth row starts at 5013: 11 plus 5000 characters plus CR LF.
    EXPECT_EQ(expandedAlone(5013), MakeDebugInfo(5, 1));
}

TEST(CodeGeneratorPositions, ATextOfNothingButLineFeedsPutsEveryPositionOnARowOfItsOwn) {
    // Every character a line feed: the most feeds a text of that length can
    // hold. Position p (1-based) follows p - 1 feeds, so it is row p, column 1;
    // the position after the text is the row after the last feed.
    const int length = 9;
    TestGenerator gen({QString(length, u'\n')});
    // Appended in descending order, so each instruction lies on an earlier row than the one before
    // it.
    for (int position = length + 1; position >= 1; --position)
        gen.AppendInstruction(inRet)->vDebugInfo = position;
    gen.ExpandDebugPositions();
    int position = length + 1;
    for (const TSimplifiedCode* code = gen.FirstInstruction(); code; code = code->Next, --position)
        EXPECT_EQ(code->vDebugInfo, MakeDebugInfo(position, 1)) << "position " << position;
    // A position of 0 here means exactly length + 1 instructions were visited.
    EXPECT_EQ(position, 0);
}

TEST(CodeGeneratorPositions, ExpansionStopsAtTheLastAndLeavesARemovedRecordBehindIt) {
    TestGenerator gen({QStringLiteral("ab"), QStringLiteral("cd")});
    gen.AppendInstruction(inPushInteger)->vDebugInfo = 5;
    TSimplifiedCode* removed = gen.AppendInstruction(inDrop);
    removed->vDebugInfo = 2;
    ASSERT_EQ(gen.RemoveLastInstruction(), removed);
    ASSERT_EQ(gen.LastInstruction()->Next, removed); // still linked behind the last
    // Expansion walks only up to LastInstruction, so the removed record linked behind it is not
    // visited.
    gen.ExpandDebugPositions();
    EXPECT_EQ(gen.FirstInstruction()->vDebugInfo, MakeDebugInfo(2, 1));
    EXPECT_EQ(removed->vDebugInfo, 2); // not expanded: appended later, it keeps its raw position
}

TEST(CodeGeneratorPositions, CompileErrorsConvertPositionsAndSilentCompilesDropThem) {
    TestGenerator gen({QStringLiteral("ab"), QStringLiteral("cd")});
    // Position 5 is the first character of "cd", after "ab" and CR LF, so the error is reported at
    // row 2, column 1.
    gen.CompileError(QStringLiteral("M"), 5);
    ASSERT_EQ(gen.compileErrors.size(), 1u);
    EXPECT_EQ(gen.compileErrors[0].row, 2);
    EXPECT_EQ(gen.compileErrors[0].col, 1);
    // Once silent, neither the position form nor the row-and-column form reaches
    // ReportCompileError.
    gen.SetSilentCompilation(true);
    gen.CompileError(QStringLiteral("M"), 5);
    gen.CompileError(QStringLiteral("M"), 1, 1);
    EXPECT_EQ(gen.compileErrors.size(), 1u);
}

} // namespace
} // namespace vorn
