/*
 * Exercises the instruction model: opcode ordinals and names, the layout and copying of the
 * TSimplifiedCode record, handler binding, text pooling, and the integer encodings of member
 * references, instances and debug positions. Several record fields share operand words, so many
 * tests set fields in varied orders, copy the record, then change the original and check that
 * neither side disturbs the other. SharedProcBinder installs one handler into many Compute fields
 * and stamps each with a link number. CodeTextPool lets equal texts assigned while it is open
 * share one stored copy.
 */
#include "engine/model/instruction.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vorn {

// The machine is defined by the runtime; this stand-in lets the tests call machine procedures.
class TatVirtualMachine {
public:
    // Counted by Target::run, so a test can see which machine a called procedure received.
    int calls = 0;
};

namespace {

TEST(Instruction, OrdinalsAndNames) {
    struct Case {
        TInstruction code;
        int number;
        const char* name;
    };
    // Spot checks across the whole range; the listed ordinals are fixed, so inserting or
    // reordering an opcode fails this test.
    const Case cases[] = {
        {inPrepare, 0, "inPrepare"},
        {inSwap2, 10, "inSwap2"},
        {inOperNE, 11, "inOperNE"},
        {inOperAdd, 17, "inOperAdd"},
        {inOperNot, 32, "inOperNot"},
        {inJumpIfFalse, 33, "inJumpIfFalse"},
        {inStoreVar, 36, "inStoreVar"},
        {inStoreVarRefConst, 47, "inStoreVarRefConst"},
        {inCopyVar, 48, "inCopyVar"},
        {inPushVar, 51, "inPushVar"},
        {inVarTest, 54, "inVarTest"},
        {inStoreGlobalVar, 59, "inStoreGlobalVar"},
        {inCall, 64, "inCall"},
        {inCallProc, 67, "inCallProc"},
        {inBreakPoint, 71, "inBreakPoint"},
        {inGlobalPrepare, 76, "inGlobalPrepare"},
        {inInitArray, 81, "inInitArray"},
        {inCopyGlobalVar, 82, "inCopyGlobalVar"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(int(c.code), c.number) << c.name;
        EXPECT_EQ(InstructionName(c.code), QString::fromLatin1(c.name));
    }
    std::set<QString> names;
    // Every ordinal from 0 to InstructionCount - 1 needs a name starting with 'in', and the size
    // check below proves no two share one.
    for (int i = 0; i < InstructionCount; ++i) {
        const QString name = InstructionName(i);
        EXPECT_TRUE(name.startsWith(QStringLiteral("in"))) << i;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), std::size_t(InstructionCount));
    // One past the last ordinal and -1 both give an empty name.
    EXPECT_TRUE(InstructionName(InstructionCount).isEmpty());
    EXPECT_TRUE(InstructionName(-1).isEmpty());
    EXPECT_EQ(InstructionShortName(inPrepare), QStringLiteral("Prepare"));
    EXPECT_EQ(sizeof(TInstruction), 1u);
}

TEST(Instruction, StartsZeroedAndSharesTheOperandWords) {
    TSimplifiedCode code;
    EXPECT_EQ(code.OpCode, inPrepare);
    EXPECT_EQ(code.vInteger, 0);
    EXPECT_EQ(code.valueInt64, 0);
    EXPECT_EQ(code.vSave2, 0);
    EXPECT_EQ(code.Next, nullptr);
    EXPECT_FALSE(AssignedMethod(code.Compute));

    // Packs -3 into the high 32 bits and 7 into the low ones, 0xFFFFFFFD00000007: vInteger2 must
    // read the low half, vInteger3 the high half, and vSave1 the whole word.
    code.valueInt64 = (std::int64_t(-3) << 32) | 7;
    EXPECT_EQ(code.vInteger2, 7);
    EXPECT_EQ(code.vInteger3, -3);
    EXPECT_EQ(code.vSave1, code.valueInt64);

    code.vDouble = -2.0;
    // -2.0 as an IEEE 754 double has the sign bit set and a biased exponent of 1024 with no
    // fraction, 0xC000000000000000, so vDouble and valueUInt64 share bits.
    EXPECT_EQ(code.valueUInt64, 0xC000000000000000ull);

    int object = 0;
    // The procedure's code pointer must land in vSave1 and its data pointer in vSave2.
    code.vProc = {reinterpret_cast<TGenericProc::Code>(&InstructionName), &object};
    EXPECT_EQ(code.vSave1, std::int64_t(reinterpret_cast<std::uintptr_t>(&InstructionName)));
    EXPECT_EQ(code.vSave2, std::int64_t(reinterpret_cast<std::uintptr_t>(&object)));
}

TEST(Instruction, CopiesKeepTheirTextsAndHandlerApartFromLaterChanges) {
    int object = 0;
    const TGenericProc handler{reinterpret_cast<TGenericProc::Code>(&InstructionName), &object};
    TSimplifiedCode code;
    code.vString = QStringLiteral("Total");
    code.vString2 = QStringLiteral("TList");
    code.Compute = handler;
    // Taken before the original changes; none of the changes below may reach it.
    TSimplifiedCode copy = code;
    code.vString += QStringLiteral("Name");
    code.vString2 = QString();
    code.Compute = TGenericProc{};
    EXPECT_EQ(code.vString, QStringLiteral("TotalName"));
    EXPECT_EQ(code.vString.size(), 9);
    EXPECT_TRUE(code.vString2.isEmpty());
    EXPECT_FALSE(AssignedMethod(code.Compute));
    EXPECT_EQ(copy.vString, QStringLiteral("Total"));
    EXPECT_EQ(copy.vString.left(3), QStringLiteral("Tot"));
    EXPECT_EQ(copy.vString2, QStringLiteral("TList"));
    EXPECT_EQ(copy.Compute, handler);
    // Assigning over an existing copy replaces its texts, and an empty vString2 is copied as an
    // empty text.
    copy = code;
    EXPECT_EQ(copy.vString, QStringLiteral("TotalName"));
    EXPECT_TRUE(copy.vString2.text().isEmpty());
}

TEST(Instruction, BinderGivesEveryRecordTheHandlerAndKeepsItAlive) {
    int object = 0, other = 0;
    const TGenericProc handler{reinterpret_cast<TGenericProc::Code>(&InstructionName), &object};
    std::vector<TSimplifiedCode> codes(5);
    codes[1].Compute = TGenericProc{reinterpret_cast<TGenericProc::Code>(&InstructionName), &other};
    codes[2].Compute = handler;
    TSimplifiedCode copy;
    {
        // Six records are bound from this binder, twice its count, yet each must end up with the
        // handler.
        SharedProcBinder binder(handler, 3); // fewer references than records
        for (TSimplifiedCode& code : codes)
            binder.bind(code.Compute);
        binder.bind(copy.Compute);
    }
    for (const TSimplifiedCode& code : codes)
        EXPECT_EQ(code.Compute, handler);
    // With every other record freed, copy must still hold the handler, so a bound handler stays
    // while any record holds it.
    codes.clear();
    codes.shrink_to_fit();
    EXPECT_EQ(copy.Compute, handler);
    TSimplifiedCode unbound;
    { SharedProcBinder binder(handler, 100); } // every reference given back
    EXPECT_FALSE(AssignedMethod(unbound.Compute));
}

TEST(Instruction, SecondTargetKeepsApartFromTheClassNameAndFromCopies) {
    int first = 0, second = 0;
    TSimplifiedCode code;
    EXPECT_EQ(code.vPointer2(), nullptr);
    code.setPointer2(&first);
    code.vString2 = QStringLiteral("TList");
    EXPECT_EQ(code.vPointer2(), &first);
    TSimplifiedCode copy = code;
    code.setPointer2(&second);
    code.vString2 = QString();
    // Changing the original's target and class name leaves both in the copy as they were.
    EXPECT_EQ(copy.vPointer2(), &first);
    EXPECT_EQ(copy.vString2, QStringLiteral("TList"));
    EXPECT_EQ(code.vPointer2(), &second);
    EXPECT_TRUE(code.vString2.isEmpty());
    copy = code;
    EXPECT_EQ(copy.vPointer2(), &second);
    EXPECT_TRUE(copy.vString2.isEmpty());
}

// The handler, the class name with the second target, the second integer and
// the second operand word share one word of the record: whichever is set
// first, in whatever order, each keeps its value, in the record and in its
// copies.
TEST(Instruction, HandlerClassNameTargetSecondIntegerAndWordKeepApartInAnyOrder) {
    int object = 0, target = 0;
    const TGenericProc handler{reinterpret_cast<TGenericProc::Code>(&InstructionName), &object};
    using Step = void (*)(TSimplifiedCode&, const TGenericProc&, void*);
    // Each step has the same signature, so the cases below can run them in any order.
    const Step setHandler = [](TSimplifiedCode& c, const TGenericProc& h, void*) { c.Compute = h; };
    const Step bindHandler = [](TSimplifiedCode& c, const TGenericProc& h, void*) {
        // A one-reference binder with link stamp 7, the second way a handler reaches Compute.
        SharedProcBinder binder(h, 1, 7);
        binder.bind(c.Compute);
    };
    const Step setName = [](TSimplifiedCode& c, const TGenericProc&, void*) {
        c.vString2 = QStringLiteral("TList");
    };
    const Step setTarget = [](TSimplifiedCode& c, const TGenericProc&, void* t) { c.setPointer2(t); };
    const Step setInteger = [](TSimplifiedCode& c, const TGenericProc&, void*) { c.vInteger1 = -4; };
    const Step setWord = [](TSimplifiedCode& c, const TGenericProc&, void*) {
        c.vSave2 = -(std::int64_t(1) << 40);
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The orders put the handler, set or bound, first, last and between the other four fields.
    const Case cases[] = {
        {"handler first", {setHandler, setName, setTarget, setInteger, setWord}},
        {"handler last", {setWord, setInteger, setTarget, setName, setHandler}},
        {"bound between", {setName, bindHandler, setInteger, setWord, setTarget}},
        {"integer first, bound last", {setInteger, setName, setTarget, setWord, bindHandler}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSimplifiedCode code;
        for (const Step step : c.steps)
            step(code, handler, &target);
        const TSimplifiedCode copy = code;
        // Every field but the handler is cleared on the original after the copy, so a field stored
        // over another would show in code or in copy.
        code.vInteger1 = 0;
        code.vString2 = QString();
        code.setPointer2(nullptr);
        code.vSave2 = 0;
        for (const TSimplifiedCode* record : {static_cast<const TSimplifiedCode*>(&code), &copy})
            EXPECT_EQ(record->Compute, handler);
        EXPECT_EQ(copy.vString2, QStringLiteral("TList"));
        EXPECT_EQ(copy.vPointer2(), &target);
        EXPECT_EQ(copy.vInteger1, -4);
        EXPECT_EQ(copy.vSave2, -(std::int64_t(1) << 40));
        EXPECT_TRUE(code.vString2.isEmpty());
        EXPECT_EQ(code.vPointer2(), nullptr);
        EXPECT_EQ(code.vInteger1, 0);
        EXPECT_EQ(code.vSave2, 0);
        // The linked procedure: its data is the second word, its code the first.
        code.vProc = handler;
        EXPECT_EQ(TGenericProc(code.vProc), handler);
        EXPECT_EQ(code.vProc.data, &object);
        EXPECT_EQ(code.Compute, handler);
        // Setting vProc on the original leaves the copy's second word as set.
        EXPECT_EQ(copy.vSave2, -(std::int64_t(1) << 40));
    }
    TSimplifiedCode plain;
    // Clearing the fields that share the handler's word on a record that never had a handler must
    // not make it look assigned.
    plain.vInteger1 = 0;
    plain.vSave2 = 0;
    plain.vProc.data = nullptr;
    EXPECT_EQ(plain.vInteger1, 0);
    EXPECT_EQ(plain.vSave2, 0);
    EXPECT_TRUE(plain.vString2.isEmpty());
    EXPECT_FALSE(AssignedMethod(plain.Compute));
    EXPECT_EQ(plain.sideNode(), nullptr);
}

// The link stamp a binder gives tells a machine that it linked the record: it
// stays when the record is copied, gets a class name or a second integer, or
// has its handler replaced (a breakpoint's, a debug script's), until the next
// binding.
TEST(Instruction, LinkStampStaysUntilTheNextBinding) {
    int first = 0, second = 0;
    const TGenericProc handler{reinterpret_cast<TGenericProc::Code>(&InstructionName), &first};
    const TGenericProc other{reinterpret_cast<TGenericProc::Code>(&InstructionName), &second};
    std::vector<TSimplifiedCode> codes(4);
    EXPECT_EQ(codes[0].linkStamp(), 0u);
    {
        // The binder's third argument is the stamp each bound record receives.
        SharedProcBinder binder(handler, codes.size(), 41);
        for (TSimplifiedCode& code : codes)
            binder.bind(code.Compute);
    }
    // Each record is now changed in one way that must keep stamp 41: a class name and integer, a
    // direct handler, a handler from a SharedProc, and a copy.
    codes[1].vString2 = QStringLiteral("TList");
    codes[1].vInteger1 = 2;
    codes[2].Compute = other;
    SharedProc shared;
    shared = other;
    codes[3].Compute = shared;
    const TSimplifiedCode copy = codes[2];
    for (const TSimplifiedCode* code :
         std::vector<const TSimplifiedCode*>{&codes[0], &codes[1], &codes[2], &codes[3], &copy})
        EXPECT_EQ(code->linkStamp(), 41u);
    EXPECT_EQ(codes[1].Compute, handler);
    EXPECT_EQ(codes[2].Compute, other);
    EXPECT_EQ(codes[3].Compute, other);
    codes[0].Compute = TGenericProc{}; // no handler, still linked
    EXPECT_FALSE(AssignedMethod(codes[0].Compute));
    EXPECT_EQ(codes[0].linkStamp(), 41u);
    {
        // Binding again with stamp 42 replaces every stamp and handler but leaves the other fields
        // of codes[1] alone; copy is not rebound and keeps 41.
        SharedProcBinder binder(other, 1, 42); // fewer references than records
        for (TSimplifiedCode& code : codes)
            binder.bind(code.Compute);
    }
    for (const TSimplifiedCode& code : codes) {
        EXPECT_EQ(code.linkStamp(), 42u);
        EXPECT_EQ(code.Compute, other);
    }
    EXPECT_EQ(codes[1].vString2, QStringLiteral("TList"));
    EXPECT_EQ(codes[1].vInteger1, 2);
    EXPECT_EQ(copy.linkStamp(), 41u);
    // An unlinked record takes a handler without a stamp.
    TSimplifiedCode unlinked;
    unlinked.Compute = shared;
    EXPECT_EQ(unlinked.Compute, other);
    EXPECT_EQ(unlinked.linkStamp(), 0u);
}

TEST(Instruction, EqualTextsShareOneCopyWhileAPoolIsOpen) {
    TSimplifiedCode a, b, c, outside;
    {
        const CodeTextPool pool;
        a.vString = QStringLiteral("Counter");
        b.vString = QString::fromLatin1("Count") + QStringLiteral("er"); // equal text, other storage
        c.vString = QStringLiteral("Other");
        {
            const CodeTextPool inner; // the innermost pool serves
            c.vString2 = QStringLiteral("Counter");
        }
    }
    outside.vString = QStringLiteral("Counter");
    // a and b were assigned under the same pool and share storage. c.vString2 was assigned under
    // the inner pool and outside after both pools closed, so each has its own copy.
    EXPECT_EQ(&a.vString.text(), &b.vString.text());
    EXPECT_NE(&a.vString.text(), &c.vString2.text());
    EXPECT_NE(&a.vString.text(), &outside.vString.text());
    // The shared copy outlives its pool and stays until its last holder lets go.
    b.vString = QString();
    EXPECT_EQ(a.vString, QStringLiteral("Counter"));
    EXPECT_EQ(c.vString2, QStringLiteral("Counter"));
    EXPECT_EQ(outside.vString, QStringLiteral("Counter"));
}

TEST(Instruction, PooledTextsStayReadableUntilTheirLastHolderWhateverTheReleaseOrder) {
    // Enough texts to fill several of a pool's blocks; a second pool (another
    // compile) shares some of them and makes its own.
    constexpr int Count = 200;
    // Name0 to Name199 for the first compile; new names in the second continue from Name200.
    const auto name = [](int i) { return QStringLiteral("Name%1").arg(i); };
    std::vector<CodeText> first(Count), second(Count);
    {
        const CodeTextPool pool;
        for (int i = 0; i < Count; ++i)
            first[i] = name(i);
    }
    {
        const CodeTextPool pool;
        for (int i = 0; i < Count; ++i)
            second[i] = i % 3 ? CodeText(first[i]) : CodeText(name(i + Count));
        // Texts of the first compile go while the second pool is still open.
        for (int i = 0; i < Count; i += 2)
            first[i] = CodeText();
    }
    // Odd entries of first were never released; even ones such as 2 and 4, released above, are
    // still read through second, which shares them.
    for (int i = 1; i < Count; i += 2)
        EXPECT_EQ(first[i], name(i));
    // Releases second last to first, checking each text just before it goes; the odd entries of
    // first must survive that too.
    for (int i = Count - 1; i >= 0; --i) {
        EXPECT_EQ(second[i], i % 3 ? name(i) : name(i + Count));
        second[i] = CodeText();
    }
    for (int i = 1; i < Count; i += 2)
        EXPECT_EQ(first[i], name(i));
}

TEST(Instruction, MemberReferences) {
    const std::int64_t ref = EncodeMemberRef(mrMethodCall, 5, 2);
    // The encoding is kind + 4 * member + 131072 * class, 131072 being 4 * 32768, so the member
    // index must stay below 32768; mrMethodCall is kind 3, giving 3 + 20 + 262144 = 262167.
    EXPECT_EQ(ref, 3 + 4 * 5 + 131072 * 2);
    EXPECT_EQ(MemberRefKindOf(ref), 3);
    EXPECT_EQ(MemberRefMemberIndex(ref), 5);
    EXPECT_EQ(MemberRefClassIndex(ref), 2);
    // 32767, the largest member index below the class field, and class 1000 both read back whole.
    const std::int64_t last = EncodeMemberRef(mrPropertyWrite, 32767, 1000);
    EXPECT_EQ(MemberRefMemberIndex(last), 32767);
    EXPECT_EQ(MemberRefClassIndex(last), 1000);
    // The first member of the first class encodes to the kind alone: bound late, by name.
    EXPECT_TRUE(IsLateBoundMemberRef(EncodeMemberRef(mrPropertyRead, 0, 0)));
    EXPECT_FALSE(IsLateBoundMemberRef(EncodeMemberRef(mrPropertyRead, 1, 0)));
    EXPECT_FALSE(IsLateBoundMemberRef(0));
}

TEST(Instruction, InstanceNumbers) {
    EXPECT_FALSE(IsScriptDefaultInstance(NoFixedInstance));
    EXPECT_FALSE(IsScriptDefaultInstance(0));
    // A default instance index is stored as -(index + 2): -2 is index 0 and index 3 is -5; zero
    // and NoFixedInstance are not default instances.
    EXPECT_TRUE(IsScriptDefaultInstance(-2));
    EXPECT_EQ(ScriptDefaultInstanceIndex(-2), 0);
    EXPECT_EQ(ScriptDefaultInstanceIndex(-5), 3);
    EXPECT_EQ(EncodeScriptDefaultInstance(3), -5);
}

TEST(DebugInfo, RowAndColumnFromOne) {
    EXPECT_EQ(MakeDebugInfo(7, 3), (3 << 20) + 7);
    EXPECT_EQ(LineNumberFromDebugInfo((3 << 20) + 7), 6);
    EXPECT_EQ(ColNumberFromDebugInfo((3 << 20) + 7), 2);
    // The top column still decodes without sign.
    EXPECT_EQ(ColNumberFromDebugInfo(MakeDebugInfo(1, 4095)), 4094);
    // The row below that top column still reads as 0.
    EXPECT_EQ(LineNumberFromDebugInfo(MakeDebugInfo(1, 4095)), 0);
}

TEST(DebugInfo, LargePositionsSaturateInsteadOfSpilling) {
    // Column 5000 does not fit its field, so it is clamped to MaxDebugColumn and row 12 is
    // untouched.
    const std::int32_t wideColumn = MakeDebugInfo(12, 5000);
    EXPECT_EQ(LineNumberFromDebugInfo(wideColumn), 11);
    EXPECT_EQ(ColNumberFromDebugInfo(wideColumn), MaxDebugColumn - 1);
    // A row of 2000000 is likewise clamped to MaxDebugRow and leaves column 9 intact.
    const std::int32_t deepRow = MakeDebugInfo(2000000, 9);
    EXPECT_EQ(LineNumberFromDebugInfo(deepRow), MaxDebugRow - 1);
    EXPECT_EQ(ColNumberFromDebugInfo(deepRow), 8);
}

TEST(DebugInfo, InstructionLinesAndExecutability) {
    EXPECT_EQ(LineNumberFromInstruction(nullptr), -1);
    EXPECT_EQ(ColNumberFromInstruction(nullptr), -1);
    TSimplifiedCode first, entry, body;
    entry.OpCode = inPrepare;
    body.OpCode = inPushVar;
    body.vDebugInfo = MakeDebugInfo(1, 1);
    EXPECT_EQ(LineNumberFromInstruction(&body), 0);
    EXPECT_EQ(ColNumberFromInstruction(&body), 0);
    first.OpCode = inGlobalPrepare;

    // An inPrepare record is not counted executable. The inGlobalPrepare record is, unless it is
    // also passed as the first argument, and an ordinary instruction is executable either way.
    EXPECT_FALSE(InstructionIsExecutable(nullptr, nullptr));
    EXPECT_FALSE(InstructionIsExecutable(nullptr, &entry));
    EXPECT_TRUE(InstructionIsExecutable(nullptr, &body));
    EXPECT_TRUE(InstructionIsExecutable(nullptr, &first));
    EXPECT_FALSE(InstructionIsExecutable(&first, &first));
    EXPECT_TRUE(InstructionIsExecutable(&first, &body));
}

struct Target {
    int hits = 0;
    // Counts calls on the object and on the machine, so a test can tell which object a procedure
    // was bound to and which machine it got.
    void run(TatVirtualMachine& machine) {
        ++hits;
        ++machine.calls;
    }
};

TEST(MethodPointer, BindCompareAndRoundTrip) {
    Target a, b;
    const TMachineProc procA = TMachineProc::bind<Target, &Target::run>(&a);
    // Both bind the same member function to different objects, and SameMethod must tell them
    // apart.
    const TMachineProc procB = TMachineProc::bind<Target, &Target::run>(&b);
    EXPECT_TRUE(AssignedMethod(procA));
    EXPECT_FALSE(AssignedMethod(TMachineProc{procA.code, nullptr}));
    EXPECT_FALSE(SameMethod(procA, procB));

    // GenericProc converts to the untyped form records store; MachineProc converts back, and
    // calling the result must reach a, not b.
    const TGenericProc stored = GenericProc(procA);
    EXPECT_TRUE(AssignedMethod(stored));
    EXPECT_TRUE(SameMethod(stored, GenericProc(procA)));
    EXPECT_FALSE(SameMethod(stored, GenericProc(procB)));

    TatVirtualMachine machine;
    MachineProc(stored)(machine);
    EXPECT_EQ(a.hits, 1);
    EXPECT_EQ(b.hits, 0);
    EXPECT_EQ(machine.calls, 1);
}

} // namespace
} // namespace vorn
