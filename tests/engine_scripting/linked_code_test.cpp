// What the linker makes of a few representative routines (a loop of
// arithmetic with real division, element reads and writes, a call, string
// operations, host-method calls bound early and late), as text compared
// with linked_code.txt beside this test: a change in the linked array shows
// in review as a change of that file. VORN_UPDATE_SNAPSHOT=1 writes the text
// seen there instead.

#include "engine/model/script_info.h"
#include "engine/model/script_values.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/scripter.h"
#include "tests/engine_runtime/host_sample.h"
#include "tests/snapshot.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// In Elements, Items holds 9 down to 0, the loop sums 8 + 7 + ... + 0 = 36, and Total = 36 +
// Twice(36) = 108. In Texts, S runs '' -> 'a' -> 'ab' -> 'aba' -> 'abab' -> 'ababb', with only ''
// and 'ab' taking the first branch.
constexpr const char* kRoutines = "var Total, Ratio, Name: Variant;\n"
                                  "  Items: array[9] of Integer;\n"
                                  "\n"
                                  "function Twice(N: Integer): Integer;\n"
                                  "begin\n"
                                  "  Result := N * 2;\n"
                                  "end;\n"
                                  "\n"
                                  "procedure Arithmetic;\n"
                                  "var I: Integer; F: Double;\n"
                                  "begin\n"
                                  "  F := 0;\n"
                                  "  for I := 1 to 10 do\n"
                                  "    F := F + I / 3 - I * 0.5;\n"
                                  "  Ratio := F;\n"
                                  "end;\n"
                                  "\n"
                                  "procedure Elements;\n"
                                  "var I, T: Integer;\n"
                                  "begin\n"
                                  "  for I := 0 to 9 do\n"
                                  "    Items[I] := 9 - I;\n"
                                  "  T := 0;\n"
                                  "  I := 1;\n"
                                  "  while (I <= 9) and (Items[I - 1] > Items[I]) do\n"
                                  "  begin\n"
                                  "    T := T + Items[I];\n"
                                  "    I := I + 1;\n"
                                  "  end;\n"
                                  "  Total := T + Twice(T);\n"
                                  "end;\n"
                                  "\n"
                                  "procedure Texts;\n"
                                  "var I, S;\n"
                                  "begin\n"
                                  "  S := '';\n"
                                  "  for I := 1 to 5 do\n"
                                  "    case S of\n"
                                  "      '', 'ab': S := S + 'a';\n"
                                  "    else\n"
                                  "      S := S + 'b';\n"
                                  "    end;\n"
                                  "  Name := S;\n"
                                  "end;\n"
                                  "\n"
                                  "procedure Hosted;\n"
                                  "var I, T: Integer; O: Variant;\n"
                                  "begin\n"
                                  "  O := Sample;\n"
                                  "  T := 0;\n"
                                  "  for I := 1 to 3 do\n"
                                  "    T := T + Sample.Twice(I) + Length(O.Greet('you'));\n"
                                  "  Sample.Add(T, 0);\n"
                                  "end;\n"
                                  "\n"
                                  "begin\n"
                                  "  Arithmetic;\n"
                                  "  Elements;\n"
                                  "  Texts;\n"
                                  "  Hosted;\n"
                                  "end.\n";

TEST(LinkedCode, RepresentativeRoutinesLinkAsTheSnapshotShows) {
    TraDizedier s;
    // The Gauge starts at 5, the first term of the expected count below.
    hosttest::Gauge sample{5};
    // Both classes are defined and Sample is added before compiling, so Sample's methods can be
    // bound at compile time while O's, read through a Variant, are resolved late.
    s.DefineClassByRTTI(rtti::classOf<hosttest::Meter>());
    s.DefineClassByRTTI(rtti::classOf<hosttest::Gauge>());
    s.AddObject(QStringLiteral("Sample"), &sample, rtti::classOf<hosttest::Gauge>());
    s.SetSourceText(QString::fromUtf8(kRoutines));
    s.Compile();
    // Running the script first confirms the linked code computes the right values before its text
    // is compared.
    s.Execute();
    // 5, then 20 * (1 + 2 + 3) and three times the length of "Hello, you".
    EXPECT_EQ(sample.count, 155);
    const TatVariablesInfo& globals = s.ScriptInfo()->Globals();
    // 108 and 'ababb' are the totals traced through Elements and Texts in the source above.
    EXPECT_EQ(VarToStr(globals.FindByName(u"Total")->Value()), QStringLiteral("108"));
    EXPECT_EQ(VarToStr(globals.FindByName(u"Name")->Value()), QStringLiteral("ababb"));
    const TatVirtualMachine* machine = s.CurrentScript()->VirtualMachine();
    // The machine must exist after the run, or LinkedCodeText could not be read.
    ASSERT_NE(machine, nullptr);
    const QString seen = machine->LinkedCodeText();

    // The comparison goes through the snapshot helper, which honours VORN_UPDATE_SNAPSHOT.
    test::ExpectMatchesSnapshot(seen, QStringLiteral(VORN_LINKED_CODE_SNAPSHOT));
}

} // namespace
} // namespace vorn
