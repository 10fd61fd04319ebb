#!/usr/bin/env bash
# Writes the same large program in Pascal and in Lua for the compile benchmark:
# COUNT small functions with branches, loops and a case, and a main block that
# calls the first and the last and keeps the sum in the global Answer.
# Usage: generate_large.sh COUNT PASCAL_FILE LUA_FILE
set -euo pipefail
count=$1
pas=$2
lua=$3

awk -v n="$count" 'BEGIN {
  printf "var\n  Answer: integer;\n\n"
  for (k = 1; k <= n; k++) {
    printf "function F%d(A, B: integer): integer;\n", k
    printf "var\n  T, U: integer;\nbegin\n"
    printf "  T := A * %d + B;\n", k
    printf "  if T > 1000 then\n    T := T mod 1000\n  else\n    T := T + %d;\n", k
    printf "  U := 0;\n  while U < 3 do\n  begin\n    T := T + U * 2;\n    U := U + 1;\n  end;\n"
    printf "  case T mod 3 of\n    0: T := T + 1;\n    1: T := T - 1;\n  else\n    T := T * 2;\n  end;\n"
    printf "  Result := T + %d;\nend;\n\n", k % 7
  }
  printf "begin\n  Answer := F1(1, 2) + F%d(3, 4);\nend.\n", n
}' >"$pas"

awk -v n="$count" 'BEGIN {
  for (k = 1; k <= n; k++) {
    printf "function F%d(A, B)\n", k
    printf "  local T, U\n"
    printf "  T = A * %d + B\n", k
    printf "  if T > 1000 then\n    T = T %% 1000\n  else\n    T = T + %d\n  end\n", k
    printf "  U = 0\n  while U < 3 do\n    T = T + U * 2\n    U = U + 1\n  end\n"
    printf "  local m = T %% 3\n  if m == 0 then\n    T = T + 1\n  elseif m == 1 then\n    T = T - 1\n  else\n    T = T * 2\n  end\n"
    printf "  return T + %d\nend\n\n", k % 7
  }
  printf "print(\"Answer = \" .. (F1(1, 2) + F%d(3, 4)))\n", n
}' >"$lua"
