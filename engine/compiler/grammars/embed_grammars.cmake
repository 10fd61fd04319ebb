# Writes the grammar files into a C++ header as byte arrays, so the texts are kept
# byte for byte (trailing blanks included) without escaping.
#   cmake -DOUTPUT=<header> -DPASCAL=<file> -DBASIC=<file> -P embed_grammars.cmake
set(content "#pragma once\n// Generated from the .grammar files; do not edit.\nnamespace vorn::grammar_texts {\n")
foreach(name pascal basic)
  string(TOUPPER ${name} var)
  file(READ "${${var}}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND content "inline constexpr char ${name}[] = {${bytes}0};\n")
endforeach()
string(APPEND content "}\n")
file(WRITE "${OUTPUT}.tmp" "${content}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
