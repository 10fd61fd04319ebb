// Compiled code read back from a damaged stream: what the reader cannot tell
// from sound code must still end in a script error when it runs, never reach
// past the machine's stack.

#include "engine/model/engine_errors.h"
#include "engine/model/instruction.h"
#include "engine/model/script_info.h"
#include "engine/model/script_values.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/script_unit.h"
#include "engine/scripting/scripter.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <climits>
#include <vector>

namespace vorn {
namespace {

const QString kTwice = QStringLiteral("var R: Variant;\nfunction Twice(X: Integer): Integer;\nbegin\n"
                                      "  Result := X * 2;\nend;\nbegin\n  R := Twice(21);\nend.");

QByteArray compiledStream(const QString& source) {
    TraDizedier writer;
    writer.SetSourceText(source);
    writer.Compile();
    return writer.CurrentScript()->CodeStream();
}

// Where each instruction record of `stream` starts: after the header, the
// implicit class records, the used units and the symbol table.
std::vector<qsizetype> recordOffsets(const QByteArray& stream) {
    const auto at = [&stream](qsizetype offset) {
        return qFromLittleEndian<std::int32_t>(stream.constData() + offset);
    };
    qsizetype offset = 92;
    for (int i = 0; i < at(52); ++i)
        offset += 28 + 2 * (at(offset + 12) + at(offset + 16) + at(offset + 24));
    for (int i = 0; i < at(56); ++i)
        offset += 12 + 2 * at(offset);
    offset += at(60);
    std::vector<qsizetype> records;
    for (; offset < stream.size() - 1; offset += 40 + 2 * (at(offset) + at(offset + 4)))
        records.push_back(offset);
    return records;
}

// R after running the code of `stream`, or the message of the script error the run ends in.
std::string runLoaded(const QByteArray& stream) {
    TraDizedier reader;
    reader.CurrentScript()->LoadCodeFromStream(stream);
    try {
        reader.ExecuteSubroutine(QString());
    } catch (const EraDizedierRuntime& e) {
        return "error: " +
               e.OriginalMessage().section(QStringLiteral(" when evaluating"), 0, 0).toStdString();
    }
    return VarToStr(reader.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()).toStdString();
}

// A stream cut short is refused unless it ends between two instruction
// records (or one byte after); such a prefix loads and runs to its end.
TEST(DamagedCode, StreamsCutAnywhereAreRefusedOrLoadTheirWholeRecords) {
    const QByteArray sound = compiledStream(QStringLiteral("var R: Integer;\nbegin\n  R := 6 * 7;\nend."));
    const std::vector<qsizetype> records = recordOffsets(sound);
    ASSERT_FALSE(records.empty());
    const auto wholeRecords = [&](qsizetype size) {
        for (const qsizetype record : records)
            if (size == record || size == record + 1) return true;
        return false;
    };
    TraDizedier reader;
    int loaded = 0;
    for (qsizetype size = 0; size < sound.size(); ++size) {
        SCOPED_TRACE(size);
        try {
            reader.CurrentScript()->LoadCodeFromStream(sound.left(size));
            EXPECT_TRUE(wholeRecords(size));
            reader.ExecuteSubroutine(QString());
            ++loaded;
        } catch (const EatInternalError& e) {
            EXPECT_FALSE(wholeRecords(size));
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("INTERNAL ERROR\r\nUnable to read stream (")))
                << e.message().toStdString();
        }
    }
    EXPECT_EQ(loaded, 2 * int(records.size()));
}

// The message a load of `stream` is refused with, or "loaded".
std::string loadFailure(const QByteArray& stream) {
    TraDizedier reader;
    try {
        reader.CurrentScript()->LoadCodeFromStream(stream);
    } catch (const EatInternalError& e) {
        return e.message().toStdString();
    }
    return "loaded";
}

// Counts no writer makes and instructions only a debugger patches in are
// refused as a damaged stream: a breakpoint read from a stream would call
// whatever its operand words hold, a negative count or size would be read as
// a huge one or skip the bytes it stands for.
TEST(DamagedCode, NegativeCountsAndBreakpointRecordsAreRefused) {
    const QByteArray sound = compiledStream(kTwice);
    const qsizetype firstRecord = recordOffsets(sound).front();
    const auto patched = [&sound](qsizetype offset, auto value) {
        QByteArray damaged = sound;
        qToLittleEndian(value, damaged.data() + offset);
        return damaged;
    };
    // The first record made a breakpoint whose operand words name a stop procedure.
    QByteArray forged = patched(firstRecord + 24, std::uint64_t(0x4141414141414141));
    forged[firstRecord + 8] = char(inBreakPoint);
    const std::string readError = "INTERNAL ERROR\r\nUnable to read stream (Stream read error)";
    const std::string breakpoint = "INTERNAL ERROR\r\nUnable to read stream (Invalid operation code " +
                                   std::to_string(inBreakPoint) + ")";
    const struct Case {
        const char* what;
        QByteArray stream;
        std::string message;
    } cases[] = {
        {"used-unit count -1", patched(56, std::int32_t(-1)), readError},
        {"used-unit count INT_MIN", patched(56, std::int32_t(INT_MIN)), readError},
        {"symbol-table size -1", patched(60, std::int32_t(-1)), readError},
        {"symbol-table size INT_MIN", patched(60, std::int32_t(INT_MIN)), readError},
        {"breakpoint record", forged, breakpoint},
    };
    ASSERT_EQ(loadFailure(sound), "loaded");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loadFailure(c.stream), c.message);
    }
}

// A routine's variable whose slot number was damaged lies beyond its frame:
// reading or storing it is an error of the run, wherever the number points.
TEST(DamagedCode, VariablesOutsideTheStackAreRunTimeErrors) {
    const QByteArray sound = compiledStream(kTwice);
    ASSERT_EQ(runLoaded(sound), "42");
    struct Case {
        std::int32_t slot;
        const char* message;
    } cases[] = {
        {INT_MAX, "error: Stack slot -2147483646 out of range"},
        {INT_MIN, "error: Stack slot -2147483645 out of range"},
        {TatVirtualMachine::kStackSize, "error: Stack slot 3003 out of range"},
        {-TatVirtualMachine::kStackSize, "error: Stack slot -2997 out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        QByteArray damaged = sound;
        int patched = 0;
        for (const qsizetype record : recordOffsets(sound))
            if (std::uint8_t(sound[record + 8]) == inPushVar) {
                qToLittleEndian<std::int32_t>(c.slot, damaged.data() + record + 16);
                ++patched;
            }
        ASSERT_GT(patched, 0);
        EXPECT_EQ(runLoaded(damaged), c.message);
    }
}

// The output slot a routine's result is read from, and the room a routine's
// entry makes for its locals, damaged to numbers far beyond the stack: the
// slots they lead to are errors of the run, wherever the numbers point.
TEST(DamagedCode, OutputSlotsAndFrameSizesOutsideTheStackAreRunTimeErrors) {
    const QByteArray sound = compiledStream(kTwice);
    ASSERT_EQ(runLoaded(sound), "42");
    struct Case {
        TInstruction op;
        std::int32_t value;
        const char* outcome;
    } cases[] = {
        {inPushOutput, INT_MAX, "error: Stack slot -2147483645 out of range"},
        {inPushOutput, INT_MIN, "error: Stack slot -2147483644 out of range"},
        {inPushOutput, TatVirtualMachine::kStackSize, "error: Stack slot 3004 out of range"},
        {inPushOutput, -TatVirtualMachine::kStackSize, "error: Stack slot -2996 out of range"},
        {inPrepare, INT_MAX, "error: Stack overflow"},
        {inPrepare, INT_MIN, "error: Stack overflow"},
        {inPrepare, TatVirtualMachine::kStackSize, "error: Stack overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.op) << ' ' << c.value);
        QByteArray damaged = sound;
        int patched = 0;
        for (const qsizetype record : recordOffsets(sound))
            if (std::uint8_t(sound[record + 8]) == c.op) {
                qToLittleEndian<std::int32_t>(c.value, damaged.data() + record + 16);
                ++patched;
            }
        ASSERT_GT(patched, 0);
        EXPECT_EQ(runLoaded(damaged), c.outcome);
    }
}

} // namespace
} // namespace vorn
