// One script, run in every way the machine can run it, must end the same:
// plainly (the pre-decoded fast loop), with a per-instruction hook or a
// breakpoint armed (the list loop), stepped through instruction by
// instruction, and as code loaded from its compiled-code stream. Each run
// compares the globals, the messages shown and the error with its text and
// position.

#include "debugger_fake_ui.h"
#include "host_sample.h"

#include "engine/model/script_info.h"
#include "engine/model/script_values.h"
#include "engine/runtime/debug_breakpoints.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/scripting/script_unit.h"
#include "engine/scripting/watch_debug.h"
#include "platform/rtl/exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorn {
namespace {

// One script under test together with the language it is written in, so every mode compiles or
// loads the same source under the same language.
struct RunCase {
    // Joined with the mode's name in SCOPED_TRACE, so a failing comparison names both the script
    // and the way it was run.
    const char* name;
    // Handed to every Run built for this case, both the compiling one and, in stream modes, the
    // loading one, so loaded code meets a scripter set to the same language.
    TScriptLanguage language;
    // Reaches the nesting limit. Stepping into each call nests a pause loop
    // on the native stack: such a script is not traced into call by call.
    bool deep;
    // UTF-8 text, converted with QString::fromUtf8 in outcome and compiled afresh for each mode,
    // so no mode reuses another mode's compiled code.
    const char* source;
};

// Built once on first call and returned by const reference, so every loop in the test walks the
// same list in the same order; two entries set deep, and both are skipped by the modes that trace
// into every call.
const std::vector<RunCase>& cases() {
    // A function-local static is initialised once, on first use, which is thread-safe, so the long
    // literal table is not rebuilt for each of the many outcome runs.
    static const std::vector<RunCase> list = {
        {"PascalIntegerOverflowMixedArithmeticAndComparisons", slPascal, false,
         "var A, B, C, D, E, F, G, H, K: Variant; I: Integer; X: Int64;\n"
         "begin\n"
         "  I := 2147483647; A := I + 1; B := I * I; C := -I - 2;\n"
         "  D := '12' + 3; E := 7 / 2 + 1; F := 7 div 2 + 7 mod -3 + (-7 div 2);\n"
         "  X := 9223372036854775807; G := X + 1; H := '3' * '4';\n"
         "  K := IntToStr(Ord(2 < 2.5)) + IntToStr(Ord('10' < 9)) + IntToStr(Ord('b' > 'a'));\n"
         "  K := K + IntToStr(1 shl 40) + IntToStr(-1 shr 60) + IntToStr(True and True);\n"
         "  I := I + 1;\n"
         "end."},
        {"PascalCaseOnStringsAndJumpsOutOfTryBlocks", slPascal, false,
         "var R: string; I: Integer;\n"
         "procedure T(X: Variant);\n"
         "begin\n"
         "  case X of\n"
         "    'a', 'b', 'c': R := R + 'L';\n"
         "    'hello': R := R + 'H';\n"
         "  else\n"
         "    R := R + '?';\n"
         "  end;\n"
         "end;\n"
         "function F(N: Integer): Integer;\n"
         "begin\n"
         "  Result := 0;\n"
         "  while True do\n"
         "    try\n"
         "      Result := Result + 1;\n"
         "      if Result >= N then exit;\n"
         "    finally\n"
         "      R := R + 'x';\n"
         "    end;\n"
         "end;\n"
         "begin\n"
         "  R := '';\n"
         "  T('b'); T('hello'); T('z'); T('C');\n"
         "  for I := 1 to 5 do begin\n"
         "    try\n"
         "      if I = 2 then continue;\n"
         "      if I = 4 then break;\n"
         "      R := R + IntToStr(I);\n"
         "    finally\n"
         "      R := R + 'f';\n"
         "    end;\n"
         "  end;\n"
         "  I := F(3);\n"
         "  R := R + IntToStr(I) + '|';\n"
         "  for I := 1 to 3 do\n"
         "    try\n"
         "      try\n"
         "        if I = 2 then raise('boom');\n"
         "        R := R + 'y';\n"
         "      finally\n"
         "        R := R + 'F';\n"
         "      end;\n"
         "    except\n"
         "      R := R + 'E' + LastExceptionMessage;\n"
         "    end;\n"
         "  try\n"
         "    R := R + IntToStr(1 div (I - I));\n"
         "  finally\n"
         "    R := R + '!';\n"
         "  end;\n"
         "end."},
        {"PascalVarParametersAliasingOneVariableAndNestedArraysWrittenInPlace", slPascal, false,
         "var A, B, M: Variant; R: string; I: Integer;\n"
         "procedure Swap(var X, Y: Variant);\n"
         "var T: Variant;\n"
         "begin\n"
         "  T := X; X := Y; Y := T;\n"
         "end;\n"
         "procedure Bump(var X, Y: Integer);\n"
         "begin\n"
         "  X := X + 1; Y := Y + 10;\n"
         "end;\n"
         "procedure SetEl(var Arr: Variant; I: Integer; V: Variant);\n"
         "begin\n"
         "  Arr[I] := V; Arr[0][1] := Arr[0][1] + V;\n"
         "end;\n"
         "begin\n"
         "  A := 1; B := 2; Swap(A, A); Swap(A, B);\n"
         "  I := 0; Bump(I, I);\n"
         "  M := VarArrayCreate([0, 2], 12);\n"
         "  M[0] := VarArrayCreate([0, 1], 12);\n"
         "  M[0][1] := 'x';\n"
         "  M[1] := 5;\n"
         "  SetEl(M, 2, 'y');\n"
         "  M[0][0] := M[0][1] + 'z';\n"
         "  M[1] := M[1] + 1;\n"
         "  R := M[0][0] + M[0][1] + M[2] + IntToStr(M[1]) + '|' + IntToStr(I);\n"
         "  M[0][2] := 'out of bounds';\n"
         "end."},
        {"PascalLateBoundMembersOnObjectsOfChangingClasses", slPascal, false,
         "var R: string;\n"
         "procedure Run;\n"
         "var V: Variant; I: Integer;\n"
         "begin\n"
         "  R := '';\n"
         "  for I := 0 to 5 do begin\n"
         "    if I mod 3 = 0 then V := G else V := M;\n"
         "    R := R + IntToStr(V.Twice(I)) + V.Name + ';';\n"
         "  end;\n"
         "  for I := 0 to 3 do begin\n"
         "    if I mod 2 = 0 then V := M else V := G;\n"
         "    R := R + V.Label(I + 0.5) + V.Label(IntToStr(I)) + ';';\n"
         "  end;\n"
         "  V := G; V.Count := 7; R := R + IntToStr(V.Count);\n"
         "  for I := 0 to 2 do begin\n"
         "    if I = 2 then V := M;\n"
         "    V.Count := V.Count + 1;\n"
         "  end;\n"
         "end;\n"
         "begin\n"
         "  Run;\n"
         "end."},
        {"PascalArithmeticAndElementLoopsOverTypedLocals", slPascal, false,
         "var A: array[5]; S, T, U, W: Variant; F: double;\n"
         "procedure Run;\n"
         "var I, J, K, X: integer; D: double; Q: Variant;\n"
         "begin\n"
         "  X := 65536; S := 0;\n"
         "  for I := 1 to 3 do begin\n"
         "    X := X * 65536;\n"
         "    S := S + X;\n"
         "  end;\n"
         "  K := 2147483640;\n"
         "  for I := K to 2147483647 do J := I;\n"
         "  T := J;\n"
         "  for I := 0 to 5 do A[I] := 5 - I;\n"
         "  A[2] := '3'; A[3] := 2.5;\n"
         "  U := '';\n"
         "  for I := 0 to 5 do\n"
         "    if A[I] > 1 then U := U + IntToStr(I);\n"
         "  I := 0;\n"
         "  while A[I] <> 2.5 do I := I + 1;\n"
         "  U := U + '|' + IntToStr(I);\n"
         "  D := 0.1; J := 3;\n"
         "  F := J * D + J div 2 - J mod 2 + 1 / J;\n"
         "  W := -2147483647 - 1;\n"
         "  W := W - 1;\n"
         "  Q := 'a'; Q := Q + 1;\n"
         "end;\n"
         "begin\n"
         "  Run;\n"
         "end."},
        {"PascalDivisionByZeroInTheMiddleOfAnExpression", slPascal, false,
         "var A: array[5]; X: Variant;\n"
         "procedure Run;\n"
         "var I, J, Z: integer;\n"
         "begin\n"
         "  I := 1; J := 2; Z := 0;\n"
         "  for I := 1 to 2 do\n"
         "    X := A[I + 1 + J div (Z + 2 - I)];\n"
         "end;\n"
         "begin\n"
         "  Run;\n"
         "end."},
        {"BasicRoutinesSelectExitForAndOverflow", slBasic, false,
         "dim R, I, A, M\n"
         "sub Swap(byref X, byref Y)\n"
         "  dim T\n"
         "  T = X : X = Y : Y = T\n"
         "end sub\n"
         "function Fact(N)\n"
         "  if N <= 1 then\n"
         "    Fact = 1\n"
         "  else\n"
         "    Fact = N * Fact(N - 1)\n"
         "  end if\n"
         "end function\n"
         "R = \"\"\n"
         "for I = 1 to 6\n"
         "  select case I mod 3\n"
         "    case 0\n"
         "      R = R + \"z\"\n"
         "    case 1, 2\n"
         "      R = R + IntToStr(I)\n"
         "  end select\n"
         "  if I = 5 then exit for\n"
         "next\n"
         "A = 1 : M = 2\n"
         "Swap(A, M)\n"
         "R = R & \"|\" & A & M & \"|\" & Fact(20) & \"|\" & Fact(21)\n"
         "try\n"
         "  R = R + (1 div 0)\n"
         "catch\n"
         "  R = R + \"c\"\n"
         "end try\n"
         "R = R + A[2]\n"},
        {"BasicExitsFromLoopsAndFunctionsInsideTryBlocks", slBasic, false,
         "dim R, I, J\n"
         "function Find(N)\n"
         "  dim K\n"
         "  for K = 1 to 10\n"
         "    try\n"
         "      if K = N then\n"
         "        Find = K * 100\n"
         "        exit function\n"
         "      end if\n"
         "    finally\n"
         "      R = R & \"f\"\n"
         "    end try\n"
         "  next\n"
         "  Find = -1\n"
         "end function\n"
         "R = \"\"\n"
         "J = Find(3)\n"
         "R = R & J & \";\"\n"
         "I = 0\n"
         "do while I < 5\n"
         "  I = I + 1\n"
         "  try\n"
         "    if I = 2 then exit do\n"
         "    R = R & I\n"
         "  catch\n"
         "    R = R & \"e\"\n"
         "  end try\n"
         "loop\n"
         "R = R & \";\" & I\n"
         "J = 0\n"
         "do\n"
         "  J = J + 1\n"
         "loop until J >= 3\n"
         "R = R & J\n"
         "R = R & Copy(\"hello\", 2, 3)\n"
         "R = R & (5 div 2) & (-7 mod 2)\n"},
        {"PascalForLoopsAtTheIntegerLimitAndOverDoubles", slPascal, false,
         "var T, U, Y: Variant;\n"
         "procedure Run;\n"
         "var I, J, K: integer; G: Variant;\n"
         "begin\n"
         "  K := 2147483640;\n"
         "  for I := K to 2147483647 do J := I;\n"
         "  T := I;\n"
         "  for I := 10 downto K do J := 0;\n"
         "  U := I;\n"
         "  G := 1.5;\n"
         "  for G := G to 4 do J := J + 1;\n"
         "  Y := VarToStr(G) + ' ' + IntToStr(J);\n"
         "end;\n"
         "begin\n"
         "  Run;\n"
         "end.\n"},
        {"PascalForLoopsEndingAtThe64BitLimits", slPascal, false,
         "var T, U, W: Variant; G: Int64; N: Integer;\n"
         "procedure Run;\n"
         "var I: Int64; M: Integer;\n"
         "begin\n"
         "  M := 0;\n"
         "  for I := 9223372036854775805 to 9223372036854775807 do begin M := M + 1; if M > 5 then break; "
         "end;\n"
         "  T := IntToStr(M) + ' ' + VarToStr(I);\n"
         "  M := 0;\n"
         "  try for G := -9223372036854775805 to -9223372036854775808 step -2 do\n"
         "    begin M := M + 1; if M > 5 then break; end; except M := -1; end;\n"
         "  U := IntToStr(M) + ' ' + VarToStr(G);\n"
         "end;\n"
         "begin\n"
         "  Run;\n"
         "  N := 0;\n"
         "  for G := -9223372036854775807 downto -9223372036854775808 do begin N := N + 1; if N > 5 then "
         "break; end;\n"
         "  W := IntToStr(N) + ' ' + VarToStr(G);\n"
         "end.\n"},
        {"BasicForLoopsEndingAtThe64BitLimits", slBasic, false,
         "dim T, I, N\n"
         "sub Run\n"
         "  dim K, M = 0\n"
         "  for K = 9223372036854775806 to 9223372036854775807\n"
         "    M = M + 1\n"
         "    if M > 5 then exit for\n"
         "  next\n"
         "  T = M & \" \" & K\n"
         "end sub\n"
         "Run()\n"
         "N = 0\n"
         "for I = -9223372036854775806 to -9223372036854775808 step -1\n"
         "  N = N + 1\n"
         "  if N > 5 then exit for\n"
         "next\n"
         "T = T & \" \" & N & \" \" & I\n"},
        {"PascalHostCallsWithStringElementsAndAbort", slPascal, false,
         "var R: string; S: Variant; A, B: Integer; L: double;\n"
         "procedure Run;\n"
         "var T: string; K: Integer; O: TGauge; V: Variant;\n"
         "begin\n"
         "  R := '';\n"
         "  T := 'abc'; T[2] := 'xy'; T[10] := 'z'; T[0] := 'q';\n"
         "  R := T + T[1] + T[20] + '|';\n"
         "  A := 1; B := 2; G.Swap(A, B);\n"
         "  G.Halve(5, L);\n"
         "  G.Cells[1] := 7; G.Cells[2] := G.Cells[1] * 2;\n"
         "  R := R + IntToStr(A) + IntToStr(B) + FloatToStr(L) + IntToStr(G.Cells[2]) + '|';\n"
         "  with G do begin\n"
         "    Count := 3; Title := 'w';\n"
         "    R := R + IntToStr(Add(2, 1)) + Title;\n"
         "  end;\n"
         "  O := G;\n"
         "  try\n"
         "    V := O;\n"
         "    R := R + IntToStr(V.Add(1, 2)) + V.Greet('x') + IntToStr(Ord(V is TMeter));\n"
         "    V.Spot.X := 9;\n"
         "    R := R + IntToStr(O.Spot.X) + IntToStr(O.Home.X);\n"
         "  finally\n"
         "    O.Count := O.Count * 10;\n"
         "  end;\n"
         "  for K := 1 to 3 do\n"
         "    try\n"
         "      if K = 2 then abort;\n"
         "      R := R + 'k';\n"
         "    except\n"
         "      R := R + 'a' + LastExceptionClassName;\n"
         "    end;\n"
         "  V := M;\n"
         "  R := R + V.Describe;\n"
         "  O := V as TGauge;\n"
         "end;\n"
         "begin\n"
         "  Run;\n"
         "end.\n"},
        {"PascalNestedArraysHoldingCopiesOfThemselves", slPascal, false,
         "var M, N, R, Q: Variant;\n"
         "procedure Put(var A: Variant; var B: Variant);\n"
         "begin\n"
         "  A[0][1] := B;\n"
         "  B := 'changed';\n"
         "end;\n"
         "procedure Run;\n"
         "var L: Variant; I: Integer;\n"
         "begin\n"
         "  M := VarArrayCreate([0, 1], 12);\n"
         "  M[0] := VarArrayCreate([0, 1], 12);\n"
         "  M[1] := 'b';\n"
         "  M[0][0] := 'a0'; M[0][1] := 'a1';\n"
         "  M[0][1] := M;\n"
         "  R := M[0][1][0][1] + '|' + M[1];\n"
         "  N := M;\n"
         "  N[0][0] := 'n';\n"
         "  R := R + '|' + M[0][0] + N[0][0];\n"
         "  Q := M[1]; Put(M, Q);\n"
         "  R := R + '|' + M[1] + Q + '|' + VarToStr(M[0][1]);\n"
         "  L := VarArrayCreate([0, 2], 12);\n"
         "  for I := 0 to 2 do L[I] := VarArrayCreate([0, 2], 12);\n"
         "  for I := 0 to 2 do L[I][I] := I * 10;\n"
         "  Q := L[2][2] + L[1][1];\n"
         "  L[1] := L;\n"
         "  L[1][1][1] := 'deep';\n"
         "  R := R + '|' + VarToStr(L[1][1][1]) + VarToStr(L[1][2][2]) + VarToStr(Q);\n"
         "end;\n"
         "begin\n"
         "  Run;\n"
         "end.\n"},
        {"BasicReturnsExitsFromWhileAndDoLoopsStepsAndWith", slBasic, false,
         "dim R, I, S\n"
         "function Kind(X)\n"
         "  select case X\n"
         "    case \"a\", \"b\"\n"
         "      return \"ab\"\n"
         "    case \"c\"\n"
         "      Kind = \"c\"\n"
         "      exit function\n"
         "    case else\n"
         "      Kind = \"?\"\n"
         "  end select\n"
         "  Kind = Kind & \"!\"\n"
         "end function\n"
         "sub Walk(N)\n"
         "  dim K\n"
         "  K = N\n"
         "  while K > 0\n"
         "    K = K - 1\n"
         "    if K = 2 then exit sub\n"
         "    R = R & K\n"
         "  end while\n"
         "  R = R & \"w\"\n"
         "end sub\n"
         "R = \"\"\n"
         "for I = 10 to 1 step -3\n"
         "  R = R & I & \",\"\n"
         "next\n"
         "R = R & Kind(\"b\") & Kind(\"c\") & Kind(\"z\") & \"|\"\n"
         "Walk(5)\n"
         "Walk(2)\n"
         "S = \"x\"\n"
         "do\n"
         "  S = S & \"y\"\n"
         "  if Length(S) > 4 then exit do\n"
         "loop while true\n"
         "R = R & \"|\" & S & (1 < 2) & (\"10\" > \"9\") & (10 > 9) & (2 ^ 10)\n"
         "with G\n"
         "  Count = 2\n"
         "  R = R & Add(3, 4) & Greet(\"b\")\n"
         "end with\n"},
        {"PascalDebuggerArmedDeepInsideRoutineCalls", slPascal, false,
         "var A: array[9]; R: string; T: Integer;\n"
         "function Sum(N: Integer): Integer;\n"
         "var I: Integer;\n"
         "begin\n"
         "  Result := 0;\n"
         "  for I := 0 to N do Result := Result + A[I];\n"
         "end;\n"
         "function Walk(D: Integer): Integer;\n"
         "var I, K: Integer;\n"
         "begin\n"
         "  K := 0;\n"
         "  for I := 1 to 3 do begin\n"
         "    if (D = 3) and (I = 2) then ShowMessage('deep ' + IntToStr(Sum(4)));\n"
         "    A[D + I] := A[D + I] + D * I;\n"
         "    K := K + I * D;\n"
         "  end;\n"
         "  if D < 4 then\n"
         "    Result := Walk(D + 1) + K\n"
         "  else\n"
         "    Result := K;\n"
         "end;\n"
         "begin\n"
         "  R := '';\n"
         "  for T := 0 to 9 do A[T] := T;\n"
         "  T := Walk(1);\n"
         "  R := IntToStr(T) + ':' + IntToStr(Sum(9));\n"
         "  try\n"
         "    T := Walk(2) div (T - T);\n"
         "  except\n"
         "    R := R + '|' + LastExceptionMessage;\n"
         "  end;\n"
         "  ShowMessage(R);\n"
         "  T := T + Walk(3);\n"
         "end.\n"},
        {"PascalStringsUpdatedInPlaceWhileOtherVariablesAndParametersShareThem", slPascal, false,
         "var S, T, U: string; A, B: Variant; I: Integer;\n"
         "procedure App(var X: string; Y: string);\n"
         "begin\n"
         "  X := X + Y; X := X + Y;\n"
         "end;\n"
         "procedure AppRef(var X: string; var Y: string);\n"
         "begin\n"
         "  X := X + Y; X := X + Y;\n"
         "end;\n"
         "procedure Inc2(var X: Variant; var Y: Variant);\n"
         "begin\n"
         "  X := X + 1; Y := Y + 1; X := X * 2;\n"
         "end;\n"
         "procedure Run;\n"
         "var L, M: string; K: Variant;\n"
         "begin\n"
         "  L := 'ab'; M := L; L := L + 'c'; L[1] := 'Z';\n"
         "  S := L + M;\n"
         "  T := 'x'; App(T, T);\n"
         "  U := 'y'; AppRef(U, U);\n"
         "  A := 1; Inc2(A, A);\n"
         "  for I := 1 to 3 do begin\n"
         "    K := T; T := T + IntToStr(I); S := S + K;\n"
         "  end;\n"
         "end;\n"
         "begin\n"
         "  Run;\n"
         "end.\n"},
        {"PascalLateBoundMembersMissingOnSomeOfTheObjectsACallSiteSees", slPascal, false,
         "var R: string;\n"
         "procedure Run;\n"
         "var V: Variant; I: Integer;\n"
         "begin\n"
         "  R := '';\n"
         "  for I := 0 to 7 do begin\n"
         "    case I mod 4 of\n"
         "      0: V := G;\n"
         "      1: V := M;\n"
         "      2: V := 'text';\n"
         "      3: V := nil;\n"
         "    end;\n"
         "    try\n"
         "      R := R + V.Greet('x') + IntToStr(V.Count) + ';';\n"
         "    except\n"
         "      R := R + LastExceptionMessage + ';';\n"
         "    end;\n"
         "    try\n"
         "      V.Title := IntToStr(I);\n"
         "      R := R + V.Title + V.Describe + ';';\n"
         "    except\n"
         "      R := R + LastExceptionMessage + ';';\n"
         "    end;\n"
         "  end;\n"
         "end;\n"
         "begin\n"
         "  Run;\n"
         "end.\n"},
        {"PascalPositionsOfErrorsInsideLoopsAndExpressionsCaughtByTheScript", slPascal, false,
         "var R: string; A: array[3];\n"
         "procedure Note;\n"
         "begin\n"
         "  R := R + IntToStr(LastExceptionLine) + ',' + IntToStr(LastExceptionCol) + ' ' + "
         "LastExceptionMessage + ';';\n"
         "end;\n"
         "procedure Run;\n"
         "var I, J, Z: Integer; S, T: Variant;\n"
         "begin\n"
         "  R := ''; Z := 0; S := 'abc';\n"
         "  try for I := 1 to S do J := I; except Note; end;\n"
         "  try\n"
         "    I := 0;\n"
         "    while I < 10 do begin\n"
         "      I := I + 1;\n"
         "      J := J + 10 div (5 - I);\n"
         "    end;\n"
         "  except Note; end;\n"
         "  try for I := 0 to 5 do A[I] := I; except Note; end;\n"
         "  try J := A[1] + A[2] * A[Z - 1]; except Note; end;\n"
         "  try T := 5; T[1] := 2; except Note; end;\n"
         "  try J := 1; for I := 1 to 3 do J := J * S; except Note; end;\n"
         "  try\n"
         "    case S of\n"
         "      1: J := 0;\n"
         "      'abc': J := 1 div Z;\n"
         "    end;\n"
         "  except Note; end;\n"
         "  try J := (I + J) mod Z + 1; except Note; end;\n"
         "  try S := G.Cells[1] + G.Fixed[2] div Z; except Note; end;\n"
         "end;\n"
         "begin\n"
         "  Run;\n"
         "end.\n"},
        {"PascalRealDivisionOverEveryKindOfOperandInLoops", slPascal, false,
         "var A, B, C, D, E, G, K, S; I: Integer; N: Int64;\n"
         "procedure Mix;\n"
         "var P, Q, R, T;\n"
         "begin\n"
         "  P := 0; Q := 7; R := 0.0; T := '4';\n"
         "  for I := 1 to 40 do begin\n"
         "    R := R + I / 3 + Q / I * 0.5;\n"
         "    if (I mod 5 = 0) and (R / I > 1) then P := P + 1;\n"
         "    if I = 30 then Q := T;\n"
         "    if I = 35 then Q := Null;\n"
         "  end;\n"
         "  A := R; B := P; C := Q;\n"
         "end;\n"
         "begin\n"
         "  Mix;\n"
         "  G := 0;\n"
         "  for I := -3 to 3 do begin\n"
         "    G := G + 12 / (I * 2);\n"
         "    K := I / 0;\n"
         "  end;\n"
         "  N := 9007199254740993; D := N / 3 + 2147483647 / -1; E := 7 / 2 * 2;\n"
         "  S := 'x';\n"
         "  for I := 1 to 3 do\n"
         "    E := E + 1 / S;\n"
         "end."},
        {"PascalLogicalOperatorsOverEveryKindOfOperandInLoops", slPascal, false,
         "var A, B, C, D, E, F, G; W: array[7]; I: Integer; N: Int64;\n"
         "begin\n"
         "  A := 0; B := 0; C := 0; N := 9007199254740993;\n"
         "  W[0] := True; W[1] := False; W[2] := 6; W[3] := 2.5; W[4] := N; W[5] := N - 2;\n"
         "  W[6] := -2147483648; W[7] := -1;\n"
         "  for I := 0 to 7 do begin\n"
         "    if (I < 7) and not (I = 3) then A := A + 1;\n"
         "    B := B + (W[I] and 5) + (W[I] or 2) + (W[I] xor -3);\n"
         "    D := (I > 2) or (I < 1);\n"
         "    if not D then C := C + 1;\n"
         "  end;\n"
         "  E := not (5); F := True xor 1; G := (I > 3) and Null;\n"
         "end."},
        {"PascalLoopsInsideTryBlocksOfTheMainBlockAndOfRecursiveRoutines", slPascal, false,
         "var R: string; S, F, I, K, N: Variant; A: array[9];\n"
         "function Walk(N: Integer): Integer;\n"
         "var J: Integer;\n"
         "begin\n"
         "  Result := 0;\n"
         "  try\n"
         "    for J := 1 to 3 do Result := Result + J * N;\n"
         "    if N > 0 then Result := Result + Walk(N - 1);\n"
         "    R := R + IntToStr(N);\n"
         "  except\n"
         "    R := R + 'x';\n"
         "  end;\n"
         "  R := R + '.';\n"
         "end;\n"
         "function Find(Limit: Integer): Integer;\n"
         "var J: Integer;\n"
         "begin\n"
         "  Result := -1; J := 0;\n"
         "  try\n"
         "    while J < 100 do begin\n"
         "      J := J + 1;\n"
         "      try\n"
         "        if J mod 3 = 0 then continue;\n"
         "        if J * J > Limit then begin Result := J; exit; end;\n"
         "      finally\n"
         "        R := R + 'f';\n"
         "      end;\n"
         "    end;\n"
         "  finally\n"
         "    R := R + 'F' + IntToStr(J);\n"
         "  end;\n"
         "end;\n"
         "begin\n"
         "  R := ''; S := 0; F := 0;\n"
         "  try\n"
         "    for I := 1 to 20 do begin\n"
         "      S := S + I mod 7;\n"
         "      F := F + I / 4;\n"
         "      A[I mod 10] := S;\n"
         "    end;\n"
         "    if S > 0 then ShowMessage('loop ' + IntToStr(S));\n"
         "  finally\n"
         "    K := 0;\n"
         "    while (K < 9) and (A[K] <> 45) do K := K + 1;\n"
         "  end;\n"
         "  try\n"
         "    I := 0;\n"
         "    while I < 10 do begin\n"
         "      I := I + 1;\n"
         "      S := S + 100 div (6 - I);\n"
         "    end;\n"
         "  except\n"
         "    R := R + IntToStr(LastExceptionLine) + ',' + IntToStr(LastExceptionCol) + ' ' + "
         "LastExceptionMessage + ';';\n"
         "  end;\n"
         "  K := Walk(3); R := R + '|' + IntToStr(K);\n"
         "  K := Find(50); R := R + '|' + IntToStr(K) + '|';\n"
         "  try\n"
         "    for I := 1 to 5 do\n"
         "      try\n"
         "        if I = 4 then break;\n"
         "        S := S + I;\n"
         "      finally\n"
         "        R := R + IntToStr(I);\n"
         "      end;\n"
         "  finally\n"
         "    R := R + '!';\n"
         "  end;\n"
         "  N := 0;\n"
         "  for I := 1 to 10 do begin N := N + I; if I = 4 then I := 6.5; end;\n"
         "  for I := 3 downto 0 do F := F + 10 div I;\n"
         "end.\n"},
        {"PascalRecursionPastTheNestingLimit", slPascal, true,
         "var N, R: Variant;\n"
         "function Deep(X: Integer): Integer;\n"
         "begin\n"
         "  if X = 0 then Result := 0 else Result := Deep(X - 1) + 1;\n"
         "end;\n"
         "begin\n"
         "  N := Deep(100);\n"
         "  R := Deep(5000);\n"
         "end."},
        {"PascalErrorsPassingFinallyBlocksOfSeveralRoutinesAndTheNestingLimit", slPascal, true,
         "var R: string; D: Integer;\n"
         "function Deep(X: Integer): Integer;\n"
         "begin\n"
         "  try\n"
         "    if X = 0 then Result := 0 else Result := Deep(X - 1) + 1;\n"
         "  finally\n"
         "    D := D + 1;\n"
         "  end;\n"
         "end;\n"
         "procedure Inner(X: Integer);\n"
         "begin\n"
         "  try\n"
         "    R := R + 'i';\n"
         "    R := R + IntToStr(10 div X);\n"
         "  finally\n"
         "    R := R + 'f';\n"
         "  end;\n"
         "end;\n"
         "procedure Outer;\n"
         "begin\n"
         "  try\n"
         "    Inner(2);\n"
         "    Inner(0);\n"
         "  finally\n"
         "    R := R + 'F';\n"
         "  end;\n"
         "  R := R + 'not reached';\n"
         "end;\n"
         "begin\n"
         "  R := ''; D := 0;\n"
         "  try\n"
         "    Deep(2000);\n"
         "  except\n"
         "    R := R + LastExceptionMessage + '|';\n"
         "  end;\n"
         "  R := R + IntToStr(D) + '|' + IntToStr(Deep(10)) + '|';\n"
         "  Outer;\n"
         "end.\n"},
    };
    // The reference stays valid for the rest of the program because the vector is static.
    return list;
}

// How a run ended: every global as "name=content", the messages shown, then
// the error (or "ok").
using Outcome = std::vector<std::string>;

// A scripter with the sample host classes and two named objects of them,
// G (a TGauge) and M (a TMeter), and a scripted debugger interface.
struct Run {
    // Everything a script needs by name is registered here, before outcome compiles or loads code,
    // because the scripts refer to G and M directly.
    explicit Run(TScriptLanguage language) {
        // Both host classes are defined before any object of them is added, and each object is
        // added with the same class it was defined from.
        s.DefineClassByRTTI(rtti::classOf<hosttest::Gauge>());
        s.DefineClassByRTTI(rtti::classOf<hosttest::Meter>());
        // Addresses of this Run's own members are handed to the scripter, so the objects live
        // exactly as long as the Run; outcome only ever builds a Run in place, on the stack or
        // through make_unique, and never copies it.
        s.AddObject(QStringLiteral("G"), &gauge, rtti::classOf<hosttest::Gauge>());
        s.AddObject(QStringLiteral("M"), &meter, rtti::classOf<hosttest::Meter>());
        // The default language is set before AddScript, so the added script and the code it
        // compiles or loads use the case's language.
        s.SetDefaultLanguage(language);
        // script() dereferences CurrentScript without a check, so this step must come before any
        // call to it.
        s.SetCurrentScript(s.AddScript(language));
    }
    // Relies on the constructor having set a current script; no other code changes it, so the
    // reference always points at the script added there.
    TraDizedi& script() { return *s.CurrentScript(); }

    // A user interface that, when the script shows a message, runs the
    // mode's action (the debugger armed in the middle of a run).
    struct Ui : test::FakeDebugUi {
        using FakeDebugUi::FakeDebugUi;
        // The base handling runs first, so a mode that arms the debugger here records messages the
        // same way Plain does, and the "shown" lines stay comparable.
        void ShowMessage(const QString& text) override {
            FakeDebugUi::ShowMessage(text);
            // An empty std::function would throw bad_function_call if called, so modes that never
            // set onMessage get the base behaviour only.
            if (onMessage) onMessage();
        }
        // Runs on every message, not just the first, so each action set here must be harmless to
        // repeat: setting paused or the hook twice changes nothing, and the breakpoint mode checks
        // the count before toggling.
        std::function<void()> onMessage;
    };

    // Each Run gets fresh objects, and outcome builds new Runs for every mode, so writes such as
    // G.Count := 7 or G.Cells[1] := 7 in one mode never carry over into the next.
    hosttest::Gauge gauge{5};
    hosttest::Meter meter;
    // Declared after gauge and meter, so it is built after them and destroyed before them, and
    // never outlives the objects whose addresses it holds.
    TraDizedier s;
    // Built after s because members are initialised in declaration order; moving this field above
    // s would hand the UI a reference to an object not yet constructed.
    Ui ui{s};
};

// One way of running a compiled script; the test compares each mode's outcome with that of the
// first one in modes().
struct Mode {
    const char* name;
    bool fromStream; // runs the code loaded from the stream into another scripter
    // Read by the test together with RunCase::deep; three modes set it.
    bool tracesInto; // steps into every call of the script
    // Receives whichever Run outcome chose, the compiling one or the loading one, and may throw;
    // outcome catches what it throws and turns it into the last entry.
    std::function<void(Run&)> run;
};

// The reference mode: modes() lists it first, and the test takes its outcome as the expected value
// for every other mode, so it has to stay at the front.
void plain(Run& r) {
    r.s.Execute();
}

using Command = void (TatCustomScripter::*)();

// Paused before the first instruction, then `command` at every pause.
std::function<void(Run&)> steppedBy(Command command) {
    // The command pointer is copied into both lambdas, while r is captured by reference; this is
    // sound because the queued action only runs inside Execute, while r is alive.
    return [command](Run& r) {
        // Queued before Execute, because once Execute starts the script only hands control back
        // through the UI at a pause.
        r.ui.Then([&r, command] { (r.s.*command)(); }, 20000);
        // Set before Execute so the first pause comes before any instruction runs; without it the
        // script would run to the end and the queued command would never be called.
        r.s.SetPaused(true);
        r.s.Execute();
    };
}

// Paused when the script first shows a message, then `command` at every pause.
std::function<void(Run&)> pausedByAMessageThen(Command command) {
    // Unlike steppedBy, the script runs freely until its first message and only then starts
    // pausing, which puts the debugger into the middle of a run, often inside routine calls.
    return [command](Run& r) {
        // Setting the flag again on later messages does nothing new, so a script that shows
        // several messages still behaves as if paused by the first.
        r.ui.onMessage = [&r] { r.s.SetPaused(true); };
        // For scripts that never call ShowMessage, onMessage never fires and this mode never sets
        // the paused flag itself, so the run matches Plain.
        r.ui.Then([&r, command] { (r.s.*command)(); }, 20000);
        r.s.Execute();
    };
}

// The order matters only at the front: the test takes modes().front() as the baseline, and the
// remaining modes run in listed order within each case.
const std::vector<Mode>& modes() {
    static const std::vector<Mode> list = {
        {"Plain", false, false, plain},
        {"EveryInstructionHooked", false, false,
         [](Run& r) {
             // Switched on before Execute, so the hook is active from the first instruction to the
             // last, unlike HookedFromAMessageOn, which switches it on partway through.
             r.s.SetCallExecHookEvent(true);
             r.s.Execute();
         }},
        {"BreakpointsArmedOnEveryLineOfCodeNotLinkedYet", false, false,
         [](Run& r) {
             // Every source row from 1 to the number of rows in SourceCode() is toggled exactly
             // once; toggling a row twice would leave it unarmed again.
             for (int row = 1; row <= int(r.script().SourceCode().size()); ++row)
                 r.s.DebugToggleBreakLine(row);
             // An ASSERT inside this void lambda returns from the lambda on failure, so Execute is
             // skipped, the failure is still reported, and outcome compares the state of a script
             // that never ran.
             ASSERT_GT(r.s.BreakPoints().Count(), 0);
             // Every stop at a breakpoint resumes by clearing the paused flag, so the script runs
             // to its end through all of its breakpoints.
             r.ui.Then([&r] { r.s.SetPaused(false); }, 20000);
             r.s.Execute();
         }},
        {"SteppedThroughEveryInstruction", false, true, steppedBy(&TatCustomScripter::DebugTraceInto)},
        {"SteppedLineByLine", false, false, steppedBy(&TatCustomScripter::DebugTraceIntoLine)},
        {"SteppedLineByLineWithTheGlobalsWatched", false, false,
         [](Run& r) {
             // The global list is read after outcome has compiled the script, so it holds every
             // global the source declares.
             const TatVariablesInfo& globals = r.s.ScriptInfo()->Globals();
             for (int i = 0; i < globals.Count(); ++i)
                 r.s.Watches().Add()->SetExpression(globals.Items(i)->Name());
             r.ui.Then(
                 [&r] {
                     // Evaluating the watches before each step means the outcome matches Plain
                     // only if evaluating them leaves globals and messages untouched.
                     r.s.Watches().EvaluateAll();
                     r.s.DebugTraceIntoLine();
                 },
                 20000);
             // Paused before the first instruction, like steppedBy, so watching starts before any
             // global is assigned.
             r.s.SetPaused(true);
             r.s.Execute();
         }},
        {"SteppedOverLines", false, false, steppedBy(&TatCustomScripter::DebugStepOverLine)},
        {"PausedByAMessageThenStepped", false, true,
         pausedByAMessageThen(&TatCustomScripter::DebugTraceInto)},
        {"PausedByAMessageThenSteppedOver", false, false,
         pausedByAMessageThen(&TatCustomScripter::DebugStepOver)},
        {"PausedByAMessageThenSteppedByLineAndOutOfRoutines", false, false,
         [](Run& r) {
             // The first message pauses the run, as in pausedByAMessageThen.
             r.ui.onMessage = [&r] { r.s.SetPaused(true); };
             // Queues 4000 actions in alternating pairs, a line step given 3 and then a run until
             // the current routine returns, so the run keeps stepping into lines and leaving
             // routines for as long as it pauses.
             for (int i = 0; i < 2000; ++i) {
                 r.ui.Then([&r] { r.s.DebugTraceIntoLine(); }, 3);
                 r.ui.Then([&r] { r.s.DebugRunUntilReturn(); });
             }
             r.s.Execute();
         }},
        {"HookedFromAMessageOn", false, false,
         [](Run& r) {
             // The hook goes on at the first message and stays on for the rest of the run; later
             // messages set it again with no further effect.
             r.ui.onMessage = [&r] { r.s.SetCallExecHookEvent(true); };
             r.s.Execute();
         }},
        {"ABreakpointArmedByAMessage", false, false,
         [](Run& r) {
             // Arms at most one breakpoint, and only while none exists, because toggling again on
             // a later message would disarm it.
             r.ui.onMessage = [&r] {
                 // The scan runs from the last row upwards and stops at the first row where the
                 // toggle leaves a breakpoint. Example: if toggling rows 20 and 19 leaves the
                 // count at 0 and row 18 adds one, the loop toggles 20, 19 and 18 and then stops.
                 if (r.s.BreakPoints().Count() == 0)
                     for (int row = int(r.script().SourceCode().size());
                          row >= 1 && r.s.BreakPoints().Count() == 0; --row)
                         r.s.DebugToggleBreakLine(row);
             };
             // At each stop at that breakpoint the run steps over, so calls on that line run
             // without pausing inside them.
             r.ui.Then([&r] { r.s.DebugStepOver(); }, 20000);
             // No paused flag is set before Execute, so the run is plain until a message arms the
             // breakpoint.
             r.s.Execute();
         }},
        {"LoadedFromTheCodeStream", true, false, plain},
        {"LoadedFromTheCodeStreamAndStepped", true, true, steppedBy(&TatCustomScripter::DebugTraceInto)},
    };
    // The static list lives for the whole program, so the Mode references the test loop holds stay
    // valid.
    return list;
}

// Builds a fresh Run for every call, so no compiled code, breakpoints, watches or host object
// state pass between modes or cases.
Outcome outcome(const RunCase& c, const Mode& mode) {
    Run compiled(c.language);
    compiled.script().SetSourceText(QString::fromUtf8(c.source));
    // Always compiled here, even in stream modes, because the compiled code stream is taken from
    // this Run.
    compiled.script().Compile();
    std::unique_ptr<Run> loaded;
    if (mode.fromStream) {
        // The second Run gets the same host classes and objects but never sees source text; it
        // only receives the compiled code stream.
        loaded = std::make_unique<Run>(c.language);
        // compiled stays alive until outcome returns, so the stream it provides is still held by
        // its script while loading.
        loaded->script().LoadCodeFromStream(compiled.script().CodeStream());
    }
    // Every later step, running, reading globals and reading messages, uses this Run, so stream
    // modes report what the loaded code did.
    Run& r = loaded ? *loaded : compiled;
    // Stays "ok" when the mode returns normally; any other text means the run ended in an error.
    std::string error = "ok";
    try {
        mode.run(r);
    } catch (const EraDizedierRuntime& e) {
        error = QStringLiteral("%1,%2 %3").arg(e.Row()).arg(e.Col()).arg(e.message()).toStdString();
    } catch (const Exception& e) {
        // Other Exceptions give only the message, with no position; anything else thrown escapes
        // outcome and fails the test.
        error = e.message().toStdString();
    }
    // EXPECT records a failure but does not return, so the outcome is still built and compared.
    EXPECT_FALSE(r.ui.exhausted);
    Outcome seen;
    // Read after the run, whether it ended normally or by an error, so the values are what the
    // script had left at that point.
    const TatVariablesInfo& globals = r.s.ScriptInfo()->Globals();
    // Globals come in the order Globals() lists them, so two outcomes compare index by index and a
    // different order would show up as a mismatch.
    for (int i = 0; i < globals.Count(); ++i)
        seen.push_back(QStringLiteral("%1=%2")
                           .arg(globals.Items(i)->Name(), ScriptValueContent(globals.Items(i)->Value()))
                           .toStdString());
    // The "shown " prefix keeps a message apart from a global's entry, which always takes the form
    // name=content.
    for (const QString& text : r.ui.shown)
        seen.push_back("shown " + text.toStdString());
    // The error or "ok" is always the one last entry, so a mode that fails differently, or at
    // another position, differs from Plain here.
    seen.push_back(error);
    return seen;
}

// Plain is also compared with itself, so two fresh Plain runs must end the same, which checks the
// baseline itself repeats.
TEST(RunModes, EveryWayOfRunningAScriptEndsAlike) {
    for (const RunCase& c : cases()) {
        // Computed once per case, from the first mode, and reused for every mode of that case.
        const Outcome expected = outcome(c, modes().front());
        for (const Mode& mode : modes()) {
            // Only the three tracesInto modes skip the two deep cases; every other mode still runs
            // them and is compared with Plain.
            if (c.deep && mode.tracesInto) continue;
            // The label goes onto any failure reported inside this iteration, including those from
            // ASSERT, EXPECT and the exhausted check in outcome.
            SCOPED_TRACE(std::string(c.name) + " " + mode.name);
            // The whole vector is compared, so gtest prints both outcomes when they differ, and
            // the loop goes on to the remaining modes and cases.
            EXPECT_EQ(outcome(c, mode), expected);
        }
    }
}

} // namespace
} // namespace vorn
