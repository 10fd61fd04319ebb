#pragma once

// Reading a grammar text into rules and compiling rules into a grammar::Program: the
// run-time path of every grammar, and the build-time path of the built-in ones (the
// grammar generator writes what these functions build as constant tables).

#include "engine/compiler/grammar.h"

#include <QString>
#include <QStringList>
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

namespace vorn::grammar {

// A grammar text read into rules, before its references are resolved per list.
struct ReadRule {
    QString ids;
    QString syntaxText;
    QString syntax; // references written as <index>
    bool reverseScanning = false;
};
struct ReadGrammar {
    std::vector<ReadRule> rules;
    std::vector<TUnknownRuleReference> unknown;
};

// Reads the grammar lines `<name>modifiers:syntax`, resolving every <name> outside double
// quotes to <index> (<-1> and a recorded reference when no rule has the name).
ReadGrammar readGrammar(const QStringList& lines);

// The tables of a Program built at run time; the Program views them.
struct ProgramTables {
    std::vector<Token> tokens;
    std::vector<Sequence> sequences;
    std::vector<std::int32_t> choices;
    std::vector<QString> faults;
    std::vector<std::int32_t> ruleSequence;
    std::vector<StartSet> starts;
    std::vector<EmptyMatch> emptyMatches;
    std::vector<std::int32_t> choiceMaskStart;
    std::vector<std::uint64_t> choiceMasks;
    std::vector<std::int32_t> choiceDepth;
    std::vector<EmptyRun> emptyRuns;
    std::int32_t emptySequence = 0;
    std::int32_t skipDepth = 0;
    std::vector<std::uint8_t> classChars;

    Program view() const;
};

// Compiles rules given as (resolved syntax, name) pairs, in rule order.
ProgramTables compileTables(const std::vector<std::pair<QString, QString>>& rules);

// A character set as the two 64-bit words that hold it, and back, for writing one as
// constant data (a bitset has no constant-expression way to set its upper bits).
static_assert(sizeof(std::bitset<128>) == 2 * sizeof(std::uint64_t));
constexpr std::bitset<128> characterSet(std::uint64_t first, std::uint64_t second) {
    return std::bit_cast<std::bitset<128>>(std::array<std::uint64_t, 2>{first, second});
}
constexpr std::array<std::uint64_t, 2> characterSetWords(const std::bitset<128>& set) {
    return std::bit_cast<std::array<std::uint64_t, 2>>(set);
}

// A built-in grammar, compiled into the library by the grammar generator. Texts are
// runs of `characters`; a run of size -1 stands for a null string.
struct BuiltinText {
    std::int32_t at = 0;
    std::int32_t size = -1;
};
struct BuiltinRule {
    BuiltinText ids;
    BuiltinText syntaxText;
    BuiltinText syntax;
    bool reverseScanning = false;
};
struct BuiltinGrammar {
    Table<char16_t> characters; // the grammar text, then the texts not found in it
    BuiltinText text;           // the grammar text
    Table<BuiltinText> lines;   // the text's lines, as the parser splits them
    Table<BuiltinRule> rules;   // the rules readGrammar reads from the lines
    Program program;            // the program compileTables builds from the rules

    QString string(BuiltinText run) const {
        if (run.size < 0) return QString();
        return QString::fromRawData(reinterpret_cast<const QChar*>(characters.data() + run.at), run.size);
    }
    QStringList lineList() const {
        QStringList list;
        list.reserve(static_cast<qsizetype>(lines.size()));
        for (const BuiltinText line : lines)
            list.append(string(line));
        return list;
    }
};

// The built-in grammars (generated).
extern const BuiltinGrammar pascalGrammar;
extern const BuiltinGrammar basicGrammar;

} // namespace vorn::grammar
