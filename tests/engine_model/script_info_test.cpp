/*
 * Tests TraDizediInfo, the table of a script's routines and globals, and the property stream it is
 * saved in. FakeScript supplies the machine, class registry and first instruction the table asks
 * for. FakeMachine supplies a value stack, a frame base and the running routine's inPrepare
 * record. The tests cover numbering and by-reference masks, look-ups checked against a plain scan,
 * type resolution while the class registry changes, and live reads and writes through the machine.
 * They also cover rebinding routines to code, and save and load, including damaged input and
 * refilled tables.
 */
#include "engine/model/script_info.h"

#include "engine/model/engine_errors.h"
#include "engine/model/instruction.h"
#include "engine/model/machine_interface.h"
#include "engine/model/property_stream.h"
#include "platform/rtti/ascii_name.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

namespace vorn {
namespace {

// A machine reduced to its value stack and the running routine's entry.
class FakeMachine : public TatMachineInterface {
public:
    // Sixteen slots, enough for the frame the LiveValues tests build up to slot 10.
    FakeMachine() : stack(16) {}
    Variant GetInputArg(int) override { return Variant(); }
    void ReturnOutputArg(const Variant&) override {}
    void* CurrentObject() override { return nullptr; }
    QString CurrentPropertyName() override { return QString(); }
    Variant* StackSlot(int index) override {
        // Out-of-range indexes give null rather than touching the vector; a frame placed past the
        // stack meets this case.
        return index >= 0 && index < int(stack.size()) ? &stack[std::size_t(index)] : nullptr;
    }
    int StackBase() const override { return base; }
    const TSimplifiedCode* PrepareInstruction() const override { return prepare; }
    void EnsureScriptInitialized() override {
        // Counts every request but writes 42 to slot 0 only on the first, so a test can tell how
        // often the table asked apart from whether setup ran twice.
        if (initializations++ == 0) stack[0] = Variant(42);
    }

    std::vector<Variant> stack;
    // Frame base of the running routine: with base 10, P's slots are base + VarIndex, 8 for A
    // (-2), 9 for B (-1) and 10 for X (0).
    int base = 0;
    // The running routine's inPrepare record; its vString names that routine, and null means none
    // is running.
    const TSimplifiedCode* prepare = nullptr;
    int initializations = 0;
};

// Each accessor returns the field a test sets; null fields make a script with no machine, no class
// registry or no code.
class FakeScript : public TatScriptLink {
public:
    TatMachineInterface* ScriptMachine() override { return machine; }
    TatClasses* ScriptClasses() override { return classes; }
    const TSimplifiedCode* ScriptFirstInstruction() const override { return first; }

    FakeMachine* machine = nullptr;
    TatClasses* classes = nullptr;
    const TSimplifiedCode* first = nullptr;
};

TEST(ScriptInfo, VariableNumberingAndByRefMask) {
    TraDizediInfo info;
    // The third argument marks the routine as a function.
    TatRoutineInfo* p = info.DeclareRoutine("P", nullptr, true);
    TatVariableInfo* a = p->DeclareVariable("a", 10, 0, moNone);
    TatVariableInfo* b = p->DeclareVariable("b", 13, 1, moVar);
    TatVariableInfo* result = p->DeclareVariable("Result", 0, -1, moNone);
    p->ResultIndex = result->VarIndex();
    TatVariableInfo* x = p->DeclareVariable("x", 20, -1, moNone);
    TatVariableInfo* y = p->DeclareVariable("y", 23, -1, moNone);
    // Arguments sit below zero, argument i of two getting i - 2, so a is -2 and b is -1; locals
    // count up from 0 in declaration order, Result first.
    EXPECT_EQ(a->VarIndex(), -2);
    EXPECT_EQ(b->VarIndex(), -1);
    EXPECT_EQ(p->ResultIndex, 0);
    EXPECT_EQ(x->VarIndex(), 1);
    EXPECT_EQ(y->VarIndex(), 2);
    EXPECT_EQ(p->ArgCount, 2);
    // Only b, argument 1, is moVar, so the mask is bit 1, value 2.
    EXPECT_EQ(p->ByRefArgMask, 2u);
    EXPECT_TRUE(p->IsByRefArg(1));
    EXPECT_TRUE(p->IsByRefArg(33));
    // Result, x and y; the arguments are not counted.
    EXPECT_EQ(p->LocalVarCount(), 3);

    // Argument 33 marks bit 1, as every reader of the mask expects.
    TatRoutineInfo* wide = info.DeclareRoutine("Wide", nullptr, false);
    for (int i = 0; i < 34; ++i)
        wide->DeclareVariable(QStringLiteral("a%1").arg(i), 0, i, i == 33 ? moVar : moNone);
    EXPECT_EQ(wide->ByRefArgMask, 2u);

    // Globals number from 0 in the order added, apart from every routine's locals.
    TatVariableInfo* g0 = info.Globals().Add();
    TatVariableInfo* g1 = info.Globals().Add();
    EXPECT_EQ(g0->VarIndex(), 0);
    EXPECT_EQ(g1->VarIndex(), 1);
    // A local and a global both reach the table that holds them.
    EXPECT_EQ(a->ScriptInfo(), &info);
    EXPECT_EQ(g1->ScriptInfo(), &info);
}

TEST(ScriptInfo, AVariablesCodeNameFollowsEveryRename) {
    TraDizediInfo info;
    TatVariableInfo* v = info.DeclareRoutine("P", nullptr, false)->DeclareVariable("Count", 0, -1, moNone);
    EXPECT_EQ(v->CodeName().text(), QStringLiteral("Count"));
    // Renames after the name was taken: to another text, another case of the
    // same text (the same name to look-ups), the same text in a new string, none.
    const QString renames[] = {QStringLiteral("Total"), QStringLiteral("TOTAL"), QString::fromLatin1("TOTAL"),
                               QString()};
    QString previous = QStringLiteral("Count");
    for (const QString& name : renames) {
        SCOPED_TRACE(name.toStdString());
        const CodeText taken = v->CodeName(); // an instruction that named the variable before
        v->SetVarName(name);
        EXPECT_EQ(v->CodeName().text(), name);
        // The CodeText taken before the rename keeps the old name, so a rename gives the variable
        // a new text instead of changing the one already handed out.
        EXPECT_EQ(taken.text(), previous);
        previous = name;
    }
}

TEST(ScriptInfo, AVariableTakesAnOfferedCodeNameOnlyWhenItHoldsItsOwnText) {
    TraDizediInfo info;
    TatRoutineInfo* routine = info.DeclareRoutine("P", nullptr, false);
    const QString name = QStringLiteral("Count");
    struct Offer {
        CodeText code;
        bool taken;
    };
    // Its own text; the same text in a new string; another text; none.
    const Offer offers[] = {{CodeText(name), true},
                            {CodeText(QString::fromLatin1("Count")), false},
                            {CodeText(QStringLiteral("Total")), false},
                            {CodeText(), false}};
    for (const Offer& offer : offers) {
        SCOPED_TRACE(offer.code.text().toStdString());
        // A new variable for each offer, so no earlier offer has been taken by it.
        TatVariableInfo* v = routine->DeclareVariable(name, 0, -1, moNone);
        v->ShareCodeName(offer.code);
        EXPECT_EQ(v->CodeName().text(), name);
        // Taken means the variable now holds the offer's own storage: only the CodeText built from
        // the very QString it was declared with qualifies, not an equal text built apart.
        EXPECT_EQ(&v->CodeName().text() == &offer.code.text(), offer.taken);
    }
}

TEST(ScriptInfo, LookupDirections) {
    TraDizediInfo info;
    TatRoutineInfo* first = info.DeclareRoutine("Run", nullptr, false);
    info.DeclareRoutine("RUN", nullptr, false);
    // A duplicate routine name resolves to the first declared, ignoring case.
    EXPECT_EQ(info.RoutineByName(u"run"), first);
    EXPECT_EQ(info.Routines().IndexOf(u"missing"), -1);
    TatVariableInfo* g1 = info.Globals().Add();
    g1->SetName("G");
    TatVariableInfo* g2 = info.Globals().Add();
    g2->SetName("g");
    // A duplicate global name resolves to the last added: g hides G.
    EXPECT_EQ(info.Globals().FindByName(u"G"), g2);
    QStringList names;
    info.Routines().GetNames(names);
    // Names come back in declaration order with each entry's own spelling.
    EXPECT_EQ(names, (QStringList{"Run", "RUN"}));

    TatRoutineInfo* hidden = info.DeclareRoutine("#watch", nullptr, false);
    // The name starting with # is reported internal, the plain one is not.
    EXPECT_TRUE(hidden->Internal());
    EXPECT_FALSE(first->Internal());

    // The main routine is found ignoring case, and its name is reported as declared.
    info.SetMainRoutineName("run");
    EXPECT_EQ(info.MainRoutine, first);
    EXPECT_EQ(info.MainRoutineName(), "Run");
    info.Behavior = sbForm;
    info.UnitName = "U";
    // Clear resets the main routine, behaviour and unit name as well as the lists.
    info.Clear();
    EXPECT_EQ(info.MainRoutineName(), "");
    EXPECT_EQ(info.Routines().Count(), 0);
    EXPECT_EQ(info.Behavior, sbNormal);
    EXPECT_TRUE(info.UnitName.isEmpty());
}

// The winning entry of a name as a plain scan finds it.
template <class List> int scannedIndexOf(const List& list, QStringView name, bool lastWins) {
    // The scan keeps the first match when lastWins is false and lets every later match replace it
    // otherwise: routines follow the first rule, globals the second.
    int found = -1;
    for (int i = 0; i < list.Count(); ++i)
        if (rtti::sameName(list.Items(i)->Name(), name) && (found < 0 || lastWins)) found = i;
    return found;
}

TEST(ScriptInfo, LookupsAgreeWithAScanWhileTheListGrowsAndChanges) {
    // Names repeat in another case every seventh entry; look-ups run between
    // the adds, so the index is kept up as it grows, and again after a rename,
    // a delete and a clear, across the length where the index starts.
    const auto nameOf = [](int i) {
        // Every seventh name repeats an earlier one in upper case: i = 6 gives NAME3, matching
        // entry 3's name3, and i = 13 gives NAME10.
        return i % 7 == 6 ? QStringLiteral("NAME%1").arg(i - 3) : QStringLiteral("name%1").arg(i);
    };
    TraDizediInfo info;
    const auto check = [&](int upTo) {
        // Probes up to upTo + 1, so a name not yet added is compared too.
        for (int i = 0; i <= upTo + 1; ++i) {
            // Upper-cased, so every look-up relies on matching without case.
            const QString name = nameOf(i).toUpper();
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(info.Routines().IndexOf(name), scannedIndexOf(info.Routines(), name, false));
            EXPECT_EQ(info.Globals().IndexOf(name), scannedIndexOf(info.Globals(), name, true));
        }
        // An empty name and a name with a non-ASCII letter find nothing.
        EXPECT_EQ(info.Routines().IndexOf(u""), -1);
        EXPECT_EQ(info.Globals().IndexOf(u"é"), -1);
    };
    // Two rounds, so the look-ups are checked again on lists refilled after a Clear.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 80; ++i) {
            info.DeclareRoutine(nameOf(i), nullptr, false);
            info.Globals().Add(nameOf(i));
            // Checks after each of the first ten adds and every fifth after that.
            if (i % 5 == 0 || i < 10) check(i);
        }
        info.Routines().Items(3)->SetName(QStringLiteral("renamed"));
        // Global 70 becomes one more spelling of entry 3's name, so the last-wins look-up of NAME3
        // must now give 70.
        info.Globals().Items(70)->SetName(QStringLiteral("NAME3"));
        check(80);
        EXPECT_EQ(info.Routines().IndexOf(u"RENAMED"), 3);
        // Deleting routine 0 shifts every later routine down one, and global 75 goes from near the
        // end of its list.
        info.Routines().Delete(info.Routines().Items(0));
        info.Globals().Delete(info.Globals().Items(75));
        check(80);
        info.Clear();
        check(80);
    }
}

TEST(ScriptInfo, SystemTypesAndDeclaredClasses) {
    TatClasses classes;
    classes.AddClass("TForm");
    FakeScript script;
    script.classes = &classes;
    TraDizediInfo info(&script);
    // Expected codes: PChar and PWideChar share 10, the registered TForm gets 7, the unregistered
    // TUnknown -1, and lower-case tobject also 7.
    const struct {
        const char* text;
        std::int32_t code;
    } cases[] = {{"Integer", 0},  {"PChar", 10},       {"PWideChar", 10}, {"string", 17},
                 {"Double", 912}, {"TDateTime", 1112}, {"Extended", 3},   {"Cardinal", 200},
                 {"TForm", 7},    {"TUnknown", -1},    {"tobject", 7}};
    for (const auto& c : cases) {
        TatVariableInfo* v = info.Globals().Add();
        v->TypeDecl = QString::fromLatin1(c.text);
        v->SetTypeFromString(v->TypeDecl);
        EXPECT_EQ(v->SystemType, c.code) << c.text;
    }
    // Entry 8 is TForm, whose class is found; entry 9, TUnknown, has no class.
    EXPECT_EQ(info.Globals().Items(8)->DeclaredClassName(), "TForm");
    EXPECT_EQ(info.Globals().Items(9)->DeclaredClass, nullptr);

    TatRoutineInfo* r = info.DeclareRoutine("F", nullptr, true);
    // The result keeps its declared text as written but reports the class under its registered
    // name, and its kind stays tkVariant.
    r->SetResultTypeDecl("tform");
    EXPECT_EQ(r->ResultClassName(), "TForm");
    EXPECT_EQ(r->ResultTypeDecl(), "tform");
    EXPECT_EQ(r->ResultTypeKind(), tkVariant);
}

// Declarations repeat type names and the table keeps its last answer: every
// answer must still be the one a fresh look-up gives while the classes
// change in between (added, renamed, removed, another registry).
TEST(ScriptInfo, RepeatedTypeNamesFollowEveryChangeOfTheClasses) {
    // other holds TNode from the start, so switching registries changes the answer for the same
    // text.
    TatClasses classes, other;
    other.AddClass("TNode");
    FakeScript script;
    script.classes = &classes;
    TraDizediInfo info(&script);
    const QString node = QStringLiteral("TNode").toLower(); // one counted copy, passed again and again
    const QString integer = QString::fromLatin1("integer");
    TatClass* renamed = nullptr;
    const struct {
        const char* change;
        std::function<void()> apply;
    } steps[] = {
        {"none yet", [] {}},
        {"added", [&] { classes.AddClass("TNODE"); }},
        {"unchanged", [] {}},
        {"another added", [&] { renamed = classes.AddClass("TOther"); }},
        {"removed", [&] { classes.RemoveClass(classes.ClassByName(u"tnode")); }},
        {"renamed to it", [&] { renamed->SetName("tNode"); }},
        {"case changed", [&] { renamed->SetName("TNode"); }},
        {"other registry", [&] { script.classes = &other; }},
        {"no registry", [&] { script.classes = nullptr; }},
        {"back", [&] { script.classes = &classes; }},
        {"cleared", [&] { classes.Clear(); }},
    };
    for (const auto& step : steps) {
        step.apply();
        // Three texts per step: the one shared string again and again, a system type name, and a
        // new string equal to the first. A kept answer is thus tried on the same storage and on
        // equal text.
        for (const QString& text : {node, integer, QString::fromLatin1("tnode")}) {
            TatVariableInfo* v = info.Globals().Add();
            v->TypeDecl = text;
            v->SetTypeFromString(v->TypeDecl);
            // The expected answer is a fresh look-up made after the change, or null with no
            // registry.
            TatClass* expected = script.classes ? script.classes->ClassByName(text) : nullptr;
            EXPECT_EQ(v->DeclaredClass, expected) << step.change << ' ' << text.toStdString();
            // A system type code comes first; failing that, a found class gives 7 and nothing
            // gives -1.
            EXPECT_EQ(v->SystemType, SystemTypeOf(text) >= 0 ? SystemTypeOf(text)
                                     : expected              ? 7
                                                             : -1)
                << step.change << ' ' << text.toStdString();
            // A declared text other than the one looked up keeps its own system type.
            TatVariableInfo* w = info.Globals().Add();
            w->TypeDecl = integer;
            w->SetTypeFromString(text);
            EXPECT_EQ(w->DeclaredClass, expected) << step.change;
            EXPECT_EQ(w->SystemType, 0) << step.change;
            // A routine result is checked only while a registry is set.
            if (script.classes) {
                TatRoutineInfo* r = info.DeclareRoutine("F", nullptr, true);
                r->SetResultTypeDecl(text);
                EXPECT_EQ(r->ResultClass, expected) << step.change;
            }
        }
    }
}

// Entries know their collection, routine and table from the collection
// they were added to: in a table filled by declarations, by copying and by
// loading.
TEST(ScriptInfo, EntriesReachTheirCollectionRoutineAndTable) {
    TraDizediInfo declared;
    TatRoutineInfo* main = declared.DeclareRoutine("Main", nullptr, false);
    declared.SetMainRoutineName("Main");
    declared.DeclareRoutine("P", nullptr, false)->DeclareVariable("L", 0, -1, moNone);
    declared.Globals().Add("G");
    EXPECT_EQ(main->Collection(), &declared.Routines());
    TraDizediInfo copied;
    // Copies the lists into another table; the copied entries must point at that table's
    // collections, not the source's.
    copied.SetRoutines(declared.Routines());
    copied.SetGlobals(declared.Globals());
    copied.SetMainRoutineName("Main");
    TraDizediInfo loaded;
    // A third table filled only by loading the first one's bytes.
    loaded.LoadFromBytes(declared.SaveToBytes());
    for (TraDizediInfo* info : {&declared, &copied, &loaded}) {
        TatRoutineInfo* p = info->RoutineByName(u"P");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Collection(), &info->Routines());
        EXPECT_EQ(p->ScriptInfo(), info);
        TatVariableInfo* local = p->VariableByName(u"L");
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(local->Collection(), &p->Variables());
        EXPECT_EQ(local->Routine(), p);
        EXPECT_EQ(local->ScriptInfo(), info);
        EXPECT_FALSE(local->IsGlobalSlot());
        // L, P's only variable, is local 0, and G is global slot 0: locals and globals are
        // numbered apart.
        EXPECT_EQ(local->VarIndex(), 0);
        TatVariableInfo* global = info->Globals().FindByName(u"G");
        ASSERT_NE(global, nullptr);
        EXPECT_EQ(global->Collection(), &info->Globals());
        // A global belongs to its table's main routine, which each table must therefore have.
        EXPECT_EQ(global->Routine(), info->MainRoutine);
        EXPECT_NE(info->MainRoutine, nullptr);
        EXPECT_EQ(global->ScriptInfo(), info);
        EXPECT_TRUE(global->IsGlobalSlot());
        EXPECT_EQ(global->VarIndex(), 0);
    }
}

// The external names are kept aside until set: every way of setting,
// clearing, copying and persisting them reads as a plain text would.
TEST(ScriptInfo, ExternalNamesReadAsTheTextsLastSet) {
    const struct {
        const char* dll;
        const char* name;
    } cases[] = {{"", ""}, {"user32.dll", ""}, {"", "Beep"}, {"k.dll", "GetTick"}};
    for (const auto& c : cases) {
        TraDizediInfo info;
        TatRoutineInfo* r = info.DeclareRoutine("R", nullptr, false);
        // Set over earlier texts, so that both a replaced and a cleared text are read.
        r->ExternalDll = QStringLiteral("old.dll");
        r->ExternalName = QStringLiteral("Old");
        r->ExternalDll = QString::fromLatin1(c.dll);
        r->ExternalName = QString::fromLatin1(c.name);
        TraDizediInfo copy;
        copy.SetRoutines(info.Routines());
        TraDizediInfo loaded;
        loaded.LoadFromBytes(info.SaveToBytes());
        // The original, a copy of the list and a loaded table must read alike.
        for (const TatRoutineInfo* read : {r, copy.Routines().Items(0), loaded.Routines().Items(0)}) {
            const QString& dll = read->ExternalDll;
            const QString& name = read->ExternalName;
            EXPECT_EQ(dll, QString::fromLatin1(c.dll)) << c.dll;
            EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.name;
            // An empty case must read as empty, not as a leftover of the old texts.
            EXPECT_EQ(read->ExternalDll.isEmpty(), !*c.dll) << c.dll;
            EXPECT_EQ(read->ExternalName.isEmpty(), !*c.name) << c.name;
        }
        // The copy owns its texts: changing the source leaves it as it was.
        r->ExternalDll = QStringLiteral("changed.dll");
        EXPECT_EQ(copy.Routines().Items(0)->ExternalDll, QString::fromLatin1(c.dll)) << c.dll;
    }
}

class LiveValues : public ::testing::Test {
protected:
    // Builds global G, and routine P with argument A, var argument B and local X. prepareP names
    // 'p' in lower case, so matching it to P ignores case, and prepareQ names another routine.
    void SetUp() override {
        script.machine = &machine;
        g = info.Globals().Add();
        g->SetName("G");
        g->Global = true;
        p = info.DeclareRoutine("P", nullptr, false);
        a = p->DeclareVariable("A", 0, 0, moNone);
        b = p->DeclareVariable("B", 0, 1, moVar);
        x = p->DeclareVariable("X", 0, -1, moNone);
        prepareP.OpCode = inPrepare;
        prepareP.vString = "p";
        prepareQ.OpCode = inPrepare;
        prepareQ.vString = "Q";
    }
    void enterP() {
        // Frame of P at slot 10: A at 8, B at 9 (a reference to slot 3), X at 10.
        machine.base = 10;
        machine.prepare = &prepareP;
        machine.stack[8] = Variant(1);
        machine.stack[3] = Variant("caller");
        // B's slot holds a reference to slot 3, the caller's variable, as a var argument does.
        machine.stack[9] = Variant::reference(&machine.stack[3]);
        machine.stack[10] = Variant(2.5);
    }

    FakeMachine machine;
    FakeScript script;
    TraDizediInfo info{&script};
    TatVariableInfo *g, *a, *b, *x;
    TatRoutineInfo* p;
    TSimplifiedCode prepareP, prepareQ;
};

TEST_F(LiveValues, GlobalsInitialiseTheMachineOnce) {
    EXPECT_EQ(g->Value().toInt32(), 42);
    EXPECT_EQ(g->Value().toInt32(), 42);
    EXPECT_EQ(machine.initializations, 2); // asked each time; runs once (the machine decides)
    g->SetValue(Variant(7));
    // G is global slot 0, so it writes stack slot 0, the one the first initialisation filled with
    // 42.
    EXPECT_EQ(machine.stack[0].toInt32(), 7);
}

TEST_F(LiveValues, LocalsOfTheRunningRoutine) {
    enterP();
    EXPECT_EQ(a->Value().toInt32(), 1);
    EXPECT_EQ(x->Value().toDouble(), 2.5);
    EXPECT_EQ(b->Value().toString(), "caller"); // the caller's value through the reference
    x->SetValue(Variant("new"));
    EXPECT_EQ(machine.stack[10].toString(), "new");
    // Writing a var parameter reaches the caller's variable; the link stays.
    b->SetValue(Variant(99));
    EXPECT_TRUE(machine.stack[9].isRef());
    EXPECT_EQ(machine.stack[3].toInt32(), 99);
    // A reference given as the value is not stored as a chain.
    Variant other(5);
    x->SetValue(Variant::reference(&other));
    EXPECT_FALSE(machine.stack[10].isRef());
    EXPECT_EQ(machine.stack[10].toInt32(), 5);
}

TEST_F(LiveValues, ErrorsNameTheRoutines) {
    // Returns the message of a thrown EraDizediInfoError, or a marker text when nothing is thrown;
    // other exception types are not caught.
    const auto message = [](auto&& action) {
        try {
            action();
        } catch (const EraDizediInfoError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    };
    // No routine is running (prepare is null), so the message names X's routine as the one it
    // needs.
    EXPECT_EQ(message([&] { x->Value(); }),
              "ScriptInfo ERROR\r\nVariable 'X' is only available while routine 'P' is running");
    enterP();
    // P's frame is laid out but Q is running, so X is refused.
    machine.prepare = &prepareQ;
    EXPECT_EQ(
        message([&] { x->Value(); }),
        "ScriptInfo ERROR\r\nVariable 'X' of routine 'P' is not available during execution of routine 'Q'");
    // A write is refused with its own message and, as the next check shows, leaves slot 10
    // unchanged.
    EXPECT_EQ(message([&] { x->SetValue(Variant(1)); }),
              "ScriptInfo ERROR\r\nVariable 'X' is not available during execution of routine 'P'");
    EXPECT_EQ(machine.stack[10].toDouble(), 2.5);

    // Without a machine a global reads Empty; writing it is an error, not a silent no-op.
    script.machine = nullptr;
    EXPECT_TRUE(g->Value().isEmpty());
    EXPECT_TRUE(message([&] { g->SetValue(Variant(1)); }).startsWith("ScriptInfo ERROR\r\n"));
    // A slot outside the stack is an error too.
    script.machine = &machine;
    // Base 100 puts X's slot past the sixteen-slot stack, where StackSlot gives null.
    machine.base = 100;
    machine.prepare = &prepareP;
    EXPECT_TRUE(message([&] { x->SetValue(Variant(1)); }).startsWith("ScriptInfo ERROR\r\n"));
}

TEST(ScriptInfo, RebindsRoutinesToLoadedCode) {
    TSimplifiedCode code[4];
    code[0].OpCode = inGlobalPrepare;
    code[1].OpCode = inPrepare;
    code[1].vString = "MAIN";
    code[2].OpCode = inRet;
    code[3].OpCode = inPrepare;
    code[3].vString = "Other";
    // Chains the four records through Next; the last one's Next stays null.
    for (int i = 0; i < 3; ++i)
        code[i].Next = &code[i + 1];
    FakeScript script;
    script.first = &code[0];
    TraDizediInfo info(&script);
    TatRoutineInfo* main = info.DeclareRoutine("Main", nullptr, false);
    // Walks the chain from the first instruction. It counts 4 records, binds Main to the inPrepare
    // named MAIN, ignoring case and taking that spelling, and adds a routine Other for the
    // inPrepare that had none.
    info.UpdateRoutineInfoPointers();
    EXPECT_EQ(info.CodeSize, 4);
    EXPECT_EQ(main->DeclarationInstruction, &code[1]);
    EXPECT_EQ(main->Name(), "MAIN");
    ASSERT_EQ(info.Routines().Count(), 2);
    EXPECT_EQ(info.RoutineByName(u"other")->DeclarationInstruction, &code[3]);
}

TEST(ScriptInfo, PersistedPropertiesRoundTrip) {
    TatClasses classes;
    classes.AddClass("TForm");
    FakeScript script;
    script.classes = &classes;
    TraDizediInfo info(&script);
    TatRoutineInfo* f = info.DeclareRoutine("F", nullptr, true);
    // S is argument 0 and moVar, so the loaded mask is 1.
    f->DeclareVariable("S", 4, 0, moVar)->TypeDecl = "string";
    f->DeclareVariable("Result", 0, -1, moNone);
    f->ResultIndex = 0;
    f->CallingConvention = ccStdCall;
    f->ExternalDll = "user32.dll";
    f->SetResultTypeDecl("TForm");
    f->Visibility = rvPrivate;
    TatVariableInfo* g = info.Globals().Add();
    g->SetName("Form");
    g->Global = true;
    g->TypeDecl = "TForm";
    g->SetTypeFromString("TForm");
    g->Visibility = vvPrivate;
    info.DeclareRoutine("Main", nullptr, false);
    info.SetMainRoutineName("Main");
    info.ScriptClassName = "TMyForm";
    info.FormResource = "object Form1: TForm end";
    info.Behavior = sbForm;
    info.UnitName = "Unit1";

    TraDizediInfo copy(&script);
    copy.LoadFromBytes(info.SaveToBytes());
    ASSERT_EQ(copy.Routines().Count(), 2);
    // Routines load in declaration order, F before Main.
    const TatRoutineInfo* g2 = copy.Routines().Items(0);
    EXPECT_EQ(g2->Name(), "F");
    EXPECT_TRUE(g2->IsFunction);
    EXPECT_EQ(g2->ArgCount, 1);
    EXPECT_EQ(g2->ByRefArgMask, 1u);
    EXPECT_EQ(g2->CallingConvention, ccStdCall);
    EXPECT_EQ(g2->ExternalDll, "user32.dll");
    EXPECT_EQ(g2->ResultClassName(), "TForm");
    EXPECT_EQ(g2->Visibility, rvPrivate);
    ASSERT_EQ(g2->Variables().Count(), 2);
    EXPECT_EQ(g2->Variables().Items(0)->Modifier, moVar);
    EXPECT_EQ(g2->Variables().Items(0)->TypeDecl, "string");
    const TatVariableInfo* gl = copy.Globals().Items(0);
    EXPECT_EQ(gl->Name(), "Form");
    EXPECT_TRUE(gl->Global);
    EXPECT_EQ(gl->DeclaredClassName(), "TForm");
    EXPECT_EQ(gl->SystemType, 7);
    EXPECT_EQ(gl->Visibility, vvPrivate);
    EXPECT_EQ(copy.MainRoutineName(), "Main");
    EXPECT_EQ(copy.ScriptClassName, "TMyForm");
    EXPECT_EQ(copy.FormResource, "object Form1: TForm end");
    EXPECT_EQ(copy.Behavior, sbForm);
    EXPECT_EQ(copy.UnitName, "Unit1");

    // A damaged stream is a read error and leaves the table empty.
    QByteArray damaged = info.SaveToBytes();
    // Half a stream is an EReadError, and the failed load leaves the table empty rather than
    // holding part of it.
    damaged.truncate(damaged.size() / 2);
    EXPECT_THROW(copy.LoadFromBytes(damaged), EReadError);
    EXPECT_EQ(copy.Routines().Count(), 0);
    // Bytes that are no stream at all fail the same way.
    EXPECT_THROW(copy.LoadFromBytes(QByteArray("junk")), EReadError);
    // A text length beyond the stream's end.
    QByteArray huge("VPS1");
    huge.append("\xff\xff\xff\x7f", 4);
    EXPECT_THROW(copy.LoadFromBytes(huge), EReadError);
}

TEST(ScriptInfo, CountedSizeMatchesSavedBytesForEveryTextLength) {
    // Texts from empty to long: every way a text is copied into the stream.
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Short lengths one by one, then each of 8, 16 and 32 with a neighbour, and the full 62
    // characters.
    const std::vector<int> lengths = {0, 1, 2, 3, 4, 7, 8, 9, 16, 17, 32, 33, 62};
    TraDizediInfo info;
    for (int length : lengths) {
        TatRoutineInfo* r = info.DeclareRoutine(QStringLiteral("R%1").arg(length), nullptr, true);
        r->DeclareVariable(QStringLiteral("V"), 0, -1, moNone)->TypeDecl = alphabet.left(length);
        // The external name takes the other end of the alphabet, so a routine's two texts differ.
        r->ExternalName = alphabet.right(length);
    }
    const QByteArray bytes = info.SaveToBytes();
    // SaveTo without a target only counts; its count must equal the bytes SaveToBytes wrote.
    EXPECT_EQ(info.SaveTo(nullptr), std::size_t(bytes.size()));
    TraDizediInfo copy;
    copy.LoadFromBytes(bytes);
    ASSERT_EQ(copy.Routines().Count(), int(lengths.size()));
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const TatRoutineInfo* r = copy.Routines().Items(int(i));
        EXPECT_EQ(r->Variables().Items(0)->TypeDecl, alphabet.left(lengths[i]));
        EXPECT_EQ(r->ExternalName, alphabet.right(lengths[i]));
    }
}

// A table whose entries were freed and made again in the same storage (a
// routine's variables replaced while the others live, a routine freed with its
// variables, the whole table cleared and refilled, a load over a filled table)
// holds what a new table holds.
TEST(ScriptInfo, RefilledTableEqualsANewOne) {
    // Each routine gets five variables, the first two arguments with the second by reference, and
    // even-numbered routines are functions; then 100 globals follow.
    const auto fill = [](TraDizediInfo& info, int routines, const char* prefix) {
        for (int r = 0; r < routines; ++r) {
            TatRoutineInfo* routine =
                info.DeclareRoutine(QString::fromLatin1(prefix) + QString::number(r), nullptr, r % 2 == 0);
            for (int v = 0; v < 5; ++v)
                routine->DeclareVariable(QStringLiteral("V%1_%2").arg(r).arg(v), v, v < 2 ? v : -1,
                                         v == 1 ? moVar : moNone);
        }
        for (int g = 0; g < 100; ++g)
            info.Globals().Add(QStringLiteral("G%1").arg(g))->Global = true;
        // Frees one routine's variables and makes copies of another's.
        info.Routines().Items(5)->Variables().Assign(info.Routines().Items(7)->Variables());
        // Frees a routine with its variables, and declares one in their room.
        info.Routines().Delete(info.Routines().Items(9));
        info.DeclareRoutine(QStringLiteral("Last"), nullptr, true)
            ->DeclareVariable(QStringLiteral("L"), 3, 0, moVar);
    };
    TraDizediInfo fresh;
    fill(fresh, 200, "B");
    // Bytes of a table filled once, which every other table must reproduce.
    const QByteArray expected = fresh.SaveToBytes();

    TraDizediInfo reused;
    fill(reused, 300, "A"); // more entries than the refill: several blocks of each kind
    reused.Clear();
    fill(reused, 200, "B");
    EXPECT_EQ(reused.SaveToBytes(), expected);
    ASSERT_NE(reused.RoutineByName(u"B199"), nullptr);
    // V199_2, V199_3 and V199_4 are the locals, numbered 0, 1 and 2.
    EXPECT_EQ(reused.RoutineByName(u"B199")->VariableByName(u"V199_4")->VarIndex(), 2);
    // B5 holds copies of B7's variables, and each copy belongs to B5.
    EXPECT_EQ(reused.RoutineByName(u"B5")->VariableByName(u"V7_1")->Routine(), reused.RoutineByName(u"B5"));
    // B9 was deleted by fill.
    EXPECT_EQ(reused.RoutineByName(u"B9"), nullptr);
    EXPECT_EQ(reused.RoutineByName(u"Last")->VariableByName(u"L")->Routine(), reused.RoutineByName(u"Last"));

    TraDizediInfo loaded;
    fill(loaded, 50, "C");
    // Loading over a filled table must leave only the loaded content.
    loaded.LoadFromBytes(expected);
    EXPECT_EQ(loaded.SaveToBytes(), expected);
}

// Entries written as one block (counted, then stored into one claim) are the
// bytes the same entries make written one by one, for texts of every length
// and values at their edges, between entries written singly.
TEST(PropertyStream, BlockWritesTheBytesOfSingleEntries) {
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    struct Case {
        int length;
        std::int32_t number;
        bool flag;
        std::uint8_t enumValue;
    };
    // Edge values: texts of 0 to 62 characters, INT32_MIN and INT32_MAX, and enum values 0 and
    // 255.
    const std::vector<Case> cases = {{0, 0, false, 0},          {1, -1, true, 1},
                                     {3, 1, false, 255},        {8, INT32_MIN, true, 2},
                                     {17, INT32_MAX, false, 4}, {62, 12345, true, 7}};
    PropertyWriter single;
    PropertyWriter blocks;
    single.WriteInteger("Before", 1);
    blocks.WriteInteger("Before", 1);
    for (const Case& c : cases) {
        const QString text = alphabet.left(c.length);
        single.WriteString("Text", text);
        single.WriteInteger("Number", c.number);
        single.WriteBoolean("Flag", c.flag);
        single.WriteEnum("Kind", c.enumValue);
        single.BeginCollection("Items", c.length);
        single.BeginItem();
        single.WriteString("Empty", QString());
        single.EndItem();
        // WriteBlock hands the callback an encoder; its calls must give exactly the bytes of the
        // single calls above.
        blocks.WriteBlock([&](auto& e) {
            e.WriteString(u"Text", text);
            e.WriteInteger(u"Number", c.number);
            e.WriteBoolean(u"Flag", c.flag);
            e.WriteEnum(u"Kind", c.enumValue);
            e.BeginCollection(u"Items", c.length);
            e.BeginItem();
            e.WriteString(u"Empty", QString());
            e.EndItem();
        });
    }
    // An empty block adds no bytes.
    blocks.WriteBlock([](auto&) {});
    single.WriteString("After", "x");
    blocks.WriteString("After", "x");
    single.EndProperties();
    blocks.EndProperties();
    // Compared as hex, so a mismatch prints readable bytes.
    EXPECT_EQ(blocks.Bytes().toHex(), single.Bytes().toHex());
}

TEST(PropertyStream, ReadersSkipUnknownProperties) {
    PropertyWriter w;
    w.WriteInteger("Known", 5);
    w.BeginCollection("Future", 2);
    for (int i = 0; i < 2; ++i) {
        w.BeginItem();
        w.WriteString("Text", "t");
        w.BeginCollection("Nested", 1);
        w.BeginItem();
        w.WriteBoolean("Flag", true);
        w.EndItem();
        w.EndItem();
    }
    w.WriteEnum("Last", 2);
    w.EndProperties();
    PropertyReader r(w.Bytes());
    QStringList seen;
    // Skip must pass over a whole collection, including the nested one in each item, so the next
    // name read is Last.
    while (r.Next()) {
        seen << r.Name();
        if (r.Name() == "Known")
            EXPECT_EQ(r.ReadInteger(), 5);
        else if (r.Name() == "Last")
            EXPECT_EQ(r.ReadEnum(), 2);
        else
            r.Skip();
    }
    EXPECT_EQ(seen, (QStringList{"Known", "Future", "Last"}));
    // Next returned false at the end of the properties, and nothing is left to read.
    EXPECT_TRUE(r.AtEnd());
}

} // namespace
} // namespace vorn
