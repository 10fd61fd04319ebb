#pragma once

// Grammar rules of a script dialect: the rule list compiled from a grammar text and
// the pre-tokenised form the syntax parser interprets.

#include "platform/rtl/exception.h"

#include <QString>
#include <QStringList>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vorn {

// Raised for faults in a grammar text (unterminated literal or bracket, empty
// sub-expression, reference to a rule that does not exist).
VORN_DECLARE_EXCEPTION(EParserError, Exception);

class TNoTerminal;
class TNoTerminals;
class TNoTerminalNode;

using TNodeScanProc = std::function<void(TNoTerminalNode* node)>;
using TAcceptNodeProc = std::function<bool(TNoTerminalNode* node)>;
using TAcceptCharProc = std::function<bool(TNoTerminalNode* node, int inputPos)>;
using TNodeStringChangeProc = std::function<QString(TNoTerminalNode* node)>;

// Token kinds of the grammar notation.
enum TTokenType : std::uint8_t {
    ttOptional,
    ttReplicate,
    ttAchoice,
    ttNoTerminal,
    ttLiterate,
    ttNumeric,
    ttAlfabetic,
    ttSpecial,
    ttSpaces,
    ttLineFeed,
    ttSameLine,
    ttString,
    ttAnything,
    ttCustom,
    ttCharacter,
};

namespace grammar {

// Internal token kind: a notation fault met while tokenising. It raises its message
// when the parser reaches it, as a fault in the text would when read there. Like the
// other internal kinds it follows the notation's kinds, so that every kind a token can
// have lies in one small range (the parser's dispatch needs no range check).
constexpr std::uint8_t ttGrammarFault = ttCharacter + 3;
// Internal token kind: a reference to a rule index outside the list. It raises the list's
// index error when the parser reaches it.
constexpr std::uint8_t ttUnknownRule = ttCharacter + 2;
// Internal token kind: closes every sequence's tokens (not counted in Sequence::count),
// so that the parser meets the end of a sequence as a token of its own.
constexpr std::uint8_t ttSequenceEnd = ttCharacter + 1; // next to the kinds: one jump table
// Internal token kinds: the first token of an empty run (see EmptyRun), an optional or a
// rule reference otherwise read as ttOptional or ttNoTerminal.
constexpr std::uint8_t ttOptionalRun = ttCharacter + 4;
constexpr std::uint8_t ttRuleRun = ttCharacter + 5;

// One pre-tokenised token. `pos` is its 1-based position in the text of its
// sequence (the syntax position the parser reports).
struct Token {
    std::uint8_t type = ttCharacter;
    char16_t ch = 0;        // ttCharacter: the character, a..z folded to A..Z; the first token
                            // of an empty run: the run's entry in Program::emptyRuns
    std::int32_t value = 0; // sub-sequence (optional, replicate, literal), first entry in
                            // the choice table (choice), rule index (rule reference),
                            // lexeme digit or -1 (custom), fault index (fault)
    std::int32_t count = 0; // choice: number of alternatives; rule reference: the rule's
                            // top-level sequence (Program::ruleSequence), read with the token
    std::int32_t pos = 0;

    bool operator==(const Token&) const = default;
};

// A token sequence: a rule's syntax, or the text inside a bracket, an alternative or a
// double-quoted literal.
struct Sequence {
    std::int32_t first = 0;  // index of the first token in Program::tokens
    std::int32_t count = 0;  // number of tokens
    std::int32_t length = 0; // length of the sequence's syntax text
    bool simple = false;     // one character, digit or letter token: matched without recursion
    bool allOptional = true; // every token optional (or none): the sequence can match empty
    bool singleRule = false; // one rule reference (an alternative such as <statement>)
    // For a sequence of one rule reference: whenever a choice's candidate mask admits the
    // sequence, the skip check of the rule's own sequence cannot pass the attempt over (that
    // sequence cannot be skipped, or its start set holds the sequence's, which can).
    bool ruleStartKnown = false;
    // One repetition (the bracket of `[( ; )]`): an optional of it is parsed without a
    // parse level of its own.
    bool singleRepetition = false;
    // One choice of two or more alternatives, one of which or more is a single character
    // token (`{+|-|"<>"|div~}`): matched in one step where that alternative is the first
    // candidate for the character and takes it.
    bool characterChoice = false;
    // Blanks, then one or more tokens each blanks or one character (` ; `, ` := `): matched
    // in one step where no remark and no end of the input is in the way.
    bool flat = false;
    // A word: a choice of single characters, then an optional repetition of a class of
    // characters (`{@|_}[({@|#|_})]`): that class's sequence, whose run the parser reads
    // together with the first character in one step; -1 for other sequences.
    std::int32_t wordRun = -1;
    // Blanks, then a character or a literal: the character that must follow the blanks
    // (a..z folded to A..Z; 0 for other sequences), whether it opens a literal, and the
    // syntax position a mismatch there reports.
    char16_t blankThen = 0;
    bool blankThenLiteral = false;
    std::int32_t blankThenPos = 0;
    // For a sequence of one or more optional tokens: its entry in Program::emptyMatches; -1
    // for other sequences.
    std::int32_t emptyMatch = -1;
    // A number-like run: optionals none of which can start with a character of a class, one
    // repetition of that class, then at most an empty run of optionals that makes no node
    // (`[{-|+}](#)[<frac>][<exp>]`): the index of the repetition token within the sequence,
    // whose run the parser reads in one step where the optionals around it match empty;
    // -1 for other sequences.
    std::int32_t classRunToken = -1;
    // Whether a rule of the sequence may be matched in one step, as a word, a sequence of
    // optionals, a character choice or a class run: a reference to it looks at its kind
    // only then.
    bool oneStep = false;

    bool operator==(const Sequence&) const = default;
};

// What a sequence can start with, for skipping attempts that cannot match the next
// character. `skippable` holds when every match of the sequence takes its first input
// character from `first` (ASCII only) and the attempt has no effect beyond failing:
// no handler can accept a character, nothing matches empty, no grammar fault is met.
struct StartSet {
    std::bitset<128> first;
    bool skippable = false;
    bool nullable = true;
    bool charClass = false; // one character of `first` and nothing else (a class or one of
                            // several single characters)
    std::int32_t depth = 0; // parse levels an attempt descends before its first character
    // The rule an attempt that fails on its first character names as the furthest
    // failure (the first one it records): FailsInCaller for the rule the attempt is made
    // for, or a rule index; FailsUnknown when that is not plain from the first token.
    std::int32_t failRule = -2;
    // `blankSkippable` holds when an attempt takes any blanks and then fails, recording
    // `blankFailRule` (as failRule), on a first character after them outside
    // `afterBlanks`: the sequence starts with blanks and then a token that cannot match
    // empty, or repeats such a sequence. `blankDepth` is as `depth` for that attempt.
    bool blankSkippable = false;
    std::bitset<128> afterBlanks;
    std::int32_t blankFailRule = -2;
    std::int32_t blankDepth = 0;
    // For a sequence that is one repetition of a character class (`(#)`, `({@|#|_})`):
    // the class's sequence, whose run the parser reads in one step; -1 otherwise.
    std::int32_t classRun = -1;
    // For a word (Sequence::wordRun), its rest, a classRun or a repeated charClass, whose
    // characters the parser reads in one step: the bit of its `first` in
    // Program::classChars, one of eight; 0 when it has none (more such sets than bits).
    std::uint8_t classBit = 0;

    bool operator==(const StartSet&) const = default;
};
constexpr std::int32_t FailsUnknown = -2;
constexpr std::int32_t FailsInCaller = -1;

// What the skip checks decide for all the tokens of a sequence of optional tokens at
// once, by the first character c at the position (ASCII, no remark opener), so that
// the sequence is matched empty in one step where the checks would pass over every
// token in turn.
struct EmptyMatch {
    // Characters on which every token is skippable and cannot start (StartSet::first).
    std::bitset<128> onFirst;
    // Characters on which no token is passed over that way and every token is
    // blankSkippable: all are passed over when the first character after the blanks is
    // one of `afterBlanks` (outside every token's StartSet::afterBlanks).
    std::bitset<128> blankFirst;
    std::bitset<128> afterBlanks;
    // The failures the first token's attempt records (StartSet::failRule, blankFailRule);
    // the later tokens' records find the furthest position already taken.
    std::int32_t failRule = FailsUnknown;
    std::int32_t blankFailRule = FailsUnknown;

    bool operator==(const EmptyMatch&) const = default;
};

// Two or more tokens running in a sequence, each an optional or a reference to a rule of
// optional tokens (the first one of which is not a rule of none), that the parser passes
// over in one step when the next character lets every one of them match only empty: the
// optionals passed over, the rules taken empty, each with its node. `match` is the
// EmptyMatch of all their optional tokens in turn (a rule's own ones in its place), with
// the failures recorded first named by rule (FailsInCaller only for an optional of the
// sequence itself).
struct EmptyRun {
    std::int32_t match = 0;
    std::int32_t length = 0;    // tokens in the run
    std::uint32_t ruleMask = 0; // bit i set when token i is a rule reference
    std::int32_t syntaxPos = 0; // the syntax position the last rule's empty match reports
    bool endsWithRule = false;

    bool operator==(const EmptyRun&) const = default;
};

// A read-only table of a Program: the elements of a program built at run time, or of
// one compiled into the library for a built-in grammar.
template <typename T> class Table {
public:
    constexpr Table() = default;
    constexpr Table(const T* data, size_t size) : m_data(data), m_size(size) {}
    template <size_t N> constexpr Table(const T (&data)[N]) : m_data(data), m_size(N) {}
    explicit Table(const std::vector<T>& data) : m_data(data.data()), m_size(data.size()) {}

    constexpr const T& operator[](size_t index) const { return m_data[index]; }
    constexpr size_t size() const { return m_size; }
    constexpr bool empty() const { return m_size == 0; }
    constexpr const T* data() const { return m_data; }
    constexpr const T* begin() const { return m_data; }
    constexpr const T* end() const { return m_data + m_size; }

private:
    const T* m_data = nullptr;
    size_t m_size = 0;
};

// The whole compiled grammar: built once per grammar load, read by every parse.
struct Program {
    Table<Token> tokens;
    Table<Sequence> sequences;
    Table<std::int32_t> choices;      // sequence indexes of choice alternatives
    Table<QString> faults;            // messages of ttGrammarFault tokens
    Table<std::int32_t> ruleSequence; // top-level sequence of each rule
    Table<StartSet> starts;           // per sequence
    Table<EmptyMatch> emptyMatches;   // see Sequence::emptyMatch
    // For choices of 2 to 64 alternatives, indexed by the choice's first entry in
    // `choices`: where its 128 candidate masks start in `choiceMasks` (-1: none). Bit a
    // of the mask for an ASCII character is clear when alternative a is skippable and
    // cannot start with that character, so a parse goes straight to the candidates.
    Table<std::int32_t> choiceMaskStart;
    Table<std::uint64_t> choiceMasks;
    Table<std::int32_t> choiceDepth; // by the same index: the deepest skippable alternative's depth
    Table<EmptyRun> emptyRuns;       // see ttOptionalRun and ttRuleRun
    std::int32_t emptySequence = 0;
    // The most parse levels any skip check looks ahead (the largest depth, blankDepth
    // and choiceDepth, and the few levels the parser's one-step reads stand for).
    std::int32_t skipDepth = 0;
    // By ASCII character (128 entries): the StartSet::classBit of every class holding it.
    Table<std::uint8_t> classChars;
};

} // namespace grammar

// One grammar rule.
class TNoTerminal {
public:
    const QString& IdS() const { return m_ids; }
    void SetIdS(const QString& ids) { m_ids = ids; }
    const QString& SyntaxText() const { return m_syntaxText; }
    const QString& Syntax() const { return m_syntax; }
    void SetSyntax(const QString& syntax);
    bool ReverseScanning() const { return m_reverseScanning; }
    void SetReverseScanning(bool value) { m_reverseScanning = value; }
    TNoTerminals* NoTerminals() const { return m_owner; }
    int Index() const;

    // Sets both scan handlers; an empty function leaves that side without one.
    void AssignNodeScanningEvents(TNodeScanProc before, TNodeScanProc after);

    TNodeScanProc OnBeforeNodeScan;
    TNodeScanProc OnAfterNodeScan;
    TAcceptNodeProc OnAcceptNode;
    TAcceptCharProc OnAcceptCharacter;
    TNodeStringChangeProc OnNodeStringChange;

private:
    friend class TNoTerminals;
    explicit TNoTerminal(TNoTerminals* owner) : m_owner(owner) {}

    TNoTerminals* m_owner;
    QString m_ids;
    QString m_syntaxText;
    QString m_syntax;
    bool m_reverseScanning = false;
};

// A rule reference in a grammar text that names no rule.
struct TUnknownRuleReference {
    QString ruleName;      // the rule whose syntax holds the reference
    QString referenceName; // the name referred to
};

// The rules of one grammar, in grammar order; the rule index is the line number.
class TNoTerminals {
public:
    TNoTerminals();
    ~TNoTerminals();
    TNoTerminals(const TNoTerminals&) = delete;
    TNoTerminals& operator=(const TNoTerminals&) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    TNoTerminal* Items(int index) const {
        if (index < 0 || index >= Count()) outOfRange(index);
        return m_items[static_cast<size_t>(index)].get();
    }
    // Items without the range check, for an index known to be in range.
    TNoTerminal* ItemAt(int index) const { return m_items[static_cast<size_t>(index)].get(); }
    // The rules in index order, for a reader that keeps the list unchanged meanwhile (a parse).
    const std::unique_ptr<TNoTerminal>* ItemData() const { return m_items.data(); }
    TNoTerminal* Add(const QString& ids, const QString& syntax);
    void Delete(int index);
    void Clear();
    int IndexOf(const QString& ids) const;

    // Clears the list and compiles the grammar lines `<name>modifiers:syntax`.
    void LoadFromStrings(const QStringList& lines);

    // References to unknown rules found by the last LoadFromStrings (compiled to <-1>).
    const std::vector<TUnknownRuleReference>& UnknownReferences() const { return m_unknown; }

    // The pre-tokenised rules, rebuilt after any change of the list. The compiled form
    // depends only on the rules' names and syntaxes, and is immutable once built, so
    // lists of the same rules (every scripter of one language) share one, in any thread.
    // A list loaded from the lines of a built-in grammar uses the program compiled into
    // the library with it, until a rule changes.
    const grammar::Program& Program() const;
    // Whether the rules are those of a built-in grammar as loaded, none changed since.
    bool BuiltinProgram() const { return m_builtinProgram && m_program.get() == m_builtinProgram; }

    // Set by the parser while a parse reads the compiled rules in place: the
    // list refuses changes meanwhile.
    void SetParsing(bool parsing) { m_parsing = parsing; }

private:
    friend class TNoTerminal;
    void changed();
    void checkNotParsing() const;
    // Appends a rule read from a grammar text.
    void addRead(const QString& ids, const QString& syntaxText, const QString& syntax, bool reverseScanning);
    [[noreturn]] static void outOfRange(int index);

    bool m_parsing = false;
    std::vector<std::unique_ptr<TNoTerminal>> m_items;
    std::vector<TUnknownRuleReference> m_unknown;
    mutable std::shared_ptr<const grammar::Program> m_program;
    const grammar::Program* m_builtinProgram = nullptr; // the built-in program last loaded
};

} // namespace vorn
