#pragma once

// The grammar-driven syntax parser: interprets a compiled grammar directly against a
// source text (no separate lexer), builds the parse tree and scans it with the rules'
// handlers.

#include "engine/compiler/grammar.h"
#include "engine/compiler/parse_tree.h"
#include "engine/compiler/source_text.h"
#include "platform/rtl/ascii_case.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <bitset>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace vorn {

enum TSyntaxResult : std::uint8_t {
    srNotDefined = 0,
    srCorrect = 1,
    srIncomplete = 2,
    srOverFlow = 3,
    srIncorrect = 4,
};

// Outcome of a parse, filled through the whole recursive parse.
struct TParsingResults {
    TSyntaxResult Result = srNotDefined;
    QChar Suggestion;        // a character that would have let the input go on; 0 if unknown
    int InputPos = 0;        // input position where the last sub-parse stopped
    int SyntaxPos = 0;       // syntax position where it stopped
    int NoTerminalIndex = 0; // rule of the furthest failure
    int MaxInputPos = 0;     // furthest input position any sub-parse ended at without srCorrect
    TSyntaxResult LastResult = srNotDefined; // result at that position
};

// A remark delimiter pair. With PriorDelims set the opener counts only at the start of
// the input or right after one of those characters.
struct TSyntaxComment {
    QString OpenString;
    QString CloseString;
    QString PriorDelims;
};

class TSyntaxComments {
public:
    TSyntaxComment& Add(const QString& open, const QString& close);
    void Clear() { m_items.clear(); }
    int Count() const { return static_cast<int>(m_items.size()); }
    TSyntaxComment& Items(int index) { return m_items.at(static_cast<size_t>(index)); }
    const TSyntaxComment& Items(int index) const { return m_items.at(static_cast<size_t>(index)); }
    std::vector<TSyntaxComment>::const_iterator begin() const { return m_items.begin(); }
    std::vector<TSyntaxComment>::const_iterator end() const { return m_items.end(); }

private:
    std::vector<TSyntaxComment> m_items;
};

// An included input buffer.
class TInclude {
public:
    QString Name;
    void* InfoObject = nullptr; // what the include handler returned; not owned
    QString InputBuffer;
};

class TIncludes {
public:
    TInclude* Add(const QString& name, void* info, const QString& buffer);
    TInclude* FindByName(const QString& name) const;
    int IndexOf(const QString& name) const;
    int IndexOf(const TInclude* include) const;
    int Count() const { return static_cast<int>(m_items.size()); }
    TInclude* Items(int index) const { return m_items.at(static_cast<size_t>(index)).get(); }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TInclude>> m_items;
};

// An input that an include interrupted; restored when the included text ends.
struct TSavedInput {
    TInclude* SavedInclude = nullptr;
    int SavedInputPosition = 0;
    int SavedMaxInputPosition = 0;
    QString SavedInputBuffer;
};

class TatSyntaxParser;
using TExtractRemarkEvent = std::function<void(TatSyntaxParser* parser, int startPos, int finalPos)>;
using TNodeNotifyEvent = std::function<void(TNoTerminalNode* node)>;
using TRefuseInputEvent = std::function<void(TInclude* include, int inputPos)>;
using TIncludeInputEvent =
    std::function<void(TatSyntaxParser* parser, const QString& name, QString& input, void*& infoObject)>;

class TatSyntaxParser {
public:
    // Deepest nesting of sub-parses (rule references, brackets, alternatives) a parse
    // may reach. Deeper source fails as a syntax error where the bound is hit, long
    // before the native stack is at risk.
    static constexpr int DefaultMaxParseDepth = 3000;

    TatSyntaxParser();
    ~TatSyntaxParser();
    TatSyntaxParser(const TatSyntaxParser&) = delete;
    TatSyntaxParser& operator=(const TatSyntaxParser&) = delete;

    // Grammar text. Setting it recompiles the rules; a reference to an unknown rule
    // raises EParserError (the rules stay loaded with that reference as <-1>).
    const QStringList& Grammar() const { return m_grammar; }
    void SetGrammar(const QStringList& lines);
    void SetGrammarText(const QString& text);
    TNoTerminals& NoTerminals() { return *m_noTerminals; }
    const TNoTerminals& NoTerminals() const { return *m_noTerminals; }

    // Source lines; setting them sets Input to the lines joined by CR LF, one after the
    // last line.
    const QStringList& Strings() const { return m_strings.Lines(); }
    void SetStrings(const QStringList& lines);
    // Sets Input to a text already joined that way (SourceTextFromRaw); the
    // lines are split from it only when Strings is asked for.
    void SetText(const QString& sourceText);

    const QString& Input() const { return m_input; }
    // Only a remark handler may replace the input.
    void SetInput(const QString& input);

    TNoTerminalNode* Node() const { return m_root; }
    TSyntaxComments& Comments() { return m_comments; }
    QChar StringDelimitter() const { return m_stringDelimitter; }
    void SetStringDelimitter(QChar c) { m_stringDelimitter = c; }
    QString GetCustomLexeme(int index) const { return m_customLexemes.at(static_cast<size_t>(index)); }
    void SetCustomLexeme(int index, const QString& chars) {
        m_customLexemes.at(static_cast<size_t>(index)) = chars;
    }
    bool AllowUnicodeIds() const { return m_allowUnicodeIds; }
    void SetAllowUnicodeIds(bool value) { m_allowUnicodeIds = value; }
    int TargetPos() const { return m_targetPos; }
    void SetTargetPos(int pos) {
        m_targetPos = pos;
        m_matching = 0b1010u | (pos > 0 ? 0b100u : 0u);
    }
    int EndPos() const { return m_endPos; }
    bool Parsing() const { return m_parsing; }
    int ScanningInputPos() const { return m_scanningInputPos; }
    // For a caller that walks the tree itself and fires its own handlers.
    void SetScanningInputPos(int pos) { m_scanningInputPos = pos; }
    bool DisableBranching() const { return m_disableBranching; }
    void SetDisableBranching(bool value) { m_disableBranching = value; }
    int BranchCount() const { return m_branchCount; }
    int MaxParseDepth() const { return m_maxParseDepth; }
    void SetMaxParseDepth(int depth) {
        m_maxParseDepth = depth;
        refreshDepthLimit();
    }

    // Exchange values with a remark handler; the setters raise outside one.
    bool ContinueOnRemarks() const { return m_continueOnRemarks; }
    void SetContinueOnRemarks(bool value);
    int CurrentInputPos() const { return m_currentInputPos; }
    void SetCurrentInputPos(int pos);
    int CurrentMaxInputPos() const { return m_currentMaxInputPos; }
    void SetCurrentMaxInputPos(int pos);
    bool ProcessingRemarks() const { return m_processingRemarks; }
    int LastRemarkFound() const { return m_lastRemarkFound; }

    const std::vector<TSavedInput>& SavedInputs() const { return m_savedInputs; }
    const TIncludes& Includes() const { return m_includes; }
    TInclude* CurrentInclude() const { return m_currentInclude; }

    TExtractRemarkEvent OnExtractRemark;
    TNodeNotifyEvent OnRefuseNode;
    TRefuseInputEvent OnRefuseRemarks;
    TIncludeInputEvent OnIncludeInput;
    TNodeNotifyEvent OnNewNode;

    // Called during the next CheckLanguage (only) each time the root's children so far
    // have become final: a round of a repetition that the root's own sequence holds in an
    // optional (`[( <rule>)]`) has matched and been kept, and nothing but a failure of
    // the whole parse can drop it any more (any retry or other alternative lies inside the
    // rounds to come). A caller that consumes the tree as it grows (scans the new children,
    // then DropRootChildrenSubtrees) sets it just before the parse; the parse drops it when
    // it ends. The handler must leave the root's child list alone.
    void StreamNextParse(std::function<void()> onRootChildrenFinal);
    // From StreamNextParse's handler (nothing is done elsewhere): forgets the subtrees
    // of the root's children, which then stay without children of their own; the rest
    // of the parse reuses the memory of the nodes and lists.
    void DropRootChildrenSubtrees();

    // The last parse stopped at the nesting bound.
    bool DepthExceeded() const { return m_depthExceeded; }
    // Where the string literal the last parse found without its closing
    // delimiter opens (input position of the delimiter); 0 for none. Such a
    // string runs to the end of the input, where the parse then fails.
    int UnterminatedStringPos() const { return m_unterminatedString; }
    // Parses the whole input (or up to TargetPos) into a new tree.
    TParsingResults CheckLanguage();
    // Parses like CheckLanguage but leaves the tree alone (nodes are built in a scratch
    // tree and dropped).
    TParsingResults CheckExpression();

    // Fires the rules' before/after handlers over the tree (iteratively: any depth).
    bool ScanSyntaxTree();
    void ScanNode(TNoTerminalNode* node);

    void Clear();
    // Drops the tree and gives its memory back, for a caller done with the tree (a
    // compile once its code is generated); the next parse allocates anew.
    void FreeTree();
    bool TestInputString(int pos, const QString& text, bool caseSensitive) const;
    // Only a remark handler may switch to an included input.
    void IncludeInput(const QString& name);

    // Tree editing, to turn a tree back into source text.
    void ChangePositions(TNoTerminalNode* node, int delta);
    QString RebuildFromNodes();
    TNoTerminalNode* FindNodeByPosition(int pos) const;

    // The main input (the current Input unless an include is being read).
    const QString& MainInput() const;
    // Length of the opener of the remark that starts at `pos` of `text` (0 when
    // none), with the prior-delimiter test made against `text` itself. Used for
    // StrToken.
    int RemarkOpenerAt(QStringView text, int pos) const;
    // Length of the whole remark that starts at `pos` of `text`, found as
    // RemarkOpenerAt finds it: its opener, its text and its closer, or the rest
    // of `text` when it is not closed there; 0 when none starts there.
    qsizetype RemarkLengthAt(QStringView text, qsizetype pos) const;

private:
    friend class TNoTerminalNode;
    friend class TNoTerminalNodes;
    // Lets the tests parse with the in-place paths off, to compare them with the full ones.
    friend struct SyntaxParserPaths;

    // Matches one grammar sequence at the input position: its tokens in turn,
    // each by the step for its kind, until one fails or all have matched.
    void parseInput(TNoTerminalNodes& nodes, int sequence, int inputPos, int ruleIndex,
                    TParsingResults& results) {
        parseInput(nodes, m_sequences[sequence], inputPos, ruleIndex, results);
    }
    // The same for the sequence at hand (the callers have read it already).
    void parseInput(TNoTerminalNodes& nodes, const grammar::Sequence& seq, int inputPos, int ruleIndex,
                    TParsingResults& results);
    // What parseInput keeps while it walks a sequence, shared by its steps.
    struct SequenceState {
        TNoTerminalNodes& nodes;
        TParsingResults& R;
        int ruleIndex;
        int ip; // input position
        int reportedRule;
        int sp = 1; // syntax position
        bool endOfInput = false;
        TSyntaxResult result = srNotDefined;
        QChar suggestion;
        bool allowSuggestion = true;
        // The state a step left in a copy (the references are the same). Member by member:
        // tuples of references would each take room in parseInput's frame in a build
        // without optimisation.
        void takeProgress(const SequenceState& step) {
            ip = step.ip;
            reportedRule = step.reportedRule;
            sp = step.sp;
            endOfInput = step.endOfInput;
            result = step.result;
            suggestion = step.suggestion;
            allowSuggestion = step.allowSuggestion;
        }
    };
    // The steps parseInput runs out of line get a copy of its state, so that the state
    // itself stays in registers; the same holds for positions handed to the slow paths.
    // The step is a template argument, not a closure that would take room in parseInput's
    // frame in a build without optimisation.
    template <void (TatSyntaxParser::*Step)(SequenceState&, const grammar::Token&)>
    void runOutOfLine(SequenceState& s, const grammar::Token& tk) {
        SequenceState copy = s;
        (this->*Step)(copy, tk);
        s.takeProgress(copy);
    }
    void failTooDeep(int inputPos, int ruleIndex, TParsingResults& results);
    // A step taken at once, in place of the step-by-step parse, stands aside where the two
    // could differ: within `levels` of the skip checks' look-ahead bound, with a remark
    // found and pending, a target position set or an included text being read.
    bool oneStepAllowed(int ip, int levels) const {
        return m_depth + levels < m_quickDepth && m_lastRemarkFound == 0 && m_targetPos <= 0 &&
               m_savedInputs.empty() && ip >= 1;
    }
    // The errors of a reference to an unknown rule and of a fault the grammar recorded.
    // Out of line: their temporaries would take room in parseInput's frame.
    [[noreturn, gnu::cold, gnu::noinline]] void throwUnknownRule(int index);
    [[noreturn, gnu::cold, gnu::noinline]] void throwGrammarFault(int fault);
    // A failure or an incomplete match at pos, for the rule, is the furthest one when
    // no earlier one reached as far.
    static void recordFurthest(TParsingResults& R, int pos, int ruleIndex, TSyntaxResult result) {
        if (pos > R.MaxInputPos) {
            R.MaxInputPos = pos;
            R.NoTerminalIndex = ruleIndex;
            R.LastResult = result;
        }
    }
    // The outcome a sequence hands its caller, without a suggestion.
    static void setOutcome(TParsingResults& R, TSyntaxResult result, int inputPos, int syntaxPos) {
        R.Result = result;
        R.InputPos = inputPos;
        R.SyntaxPos = syntaxPos;
        R.Suggestion = QChar();
    }
    // A sequence's parse goes one level down, or fails at the nesting bound (false).
    bool enterSequence(int inputPos, int ruleIndex, TParsingResults& results) {
        ++m_branchCount;
        if (m_depth >= m_depthLimit) {
            failTooDeep(inputPos, ruleIndex, results);
            return false;
        }
        ++m_depth;
        return true;
    }
    // The steps run inside parseInput's loop, where their state stays in registers.
    // Whether an attempt of the sequence at ip, for the rule ruleIndex, is sure to fail on
    // its first character with no effect but an incorrect-input failure at ip. When so,
    // records that failure as the furthest one where the attempt would have.
    bool cannotStart(int sequence, int ip, TParsingResults& R, int ruleIndex) const {
        const grammar::StartSet& set = m_starts[sequence];
        if (!set.skippable || m_depth >= m_quickDepth ||
            static_cast<unsigned>(ip - 1) >= static_cast<unsigned>(currentEnd()))
            return false;
        const char16_t c = m_data[ip - 1].unicode();
        if (c >= 128 || set.first[c] || m_remarkStart[c]) return false;
        return ip <= R.MaxInputPos || recordFirstFailure(set, ip, R, ruleIndex);
    }
    // The position of the first character after the blanks at ip, that character in
    // m_blanksChar; 0 when the input ends first or a remark may start on the way.
    // The last answer is kept: the checks of one position ask several times running.
    // The callers read the character from the member, not through a reference: a
    // variable of their own would take room in parseInput's frame in a build without
    // optimisation.
    int firstAfterBlanks(int ip) const { return ip == m_blanksFrom ? m_blanksEnd : blanksEnd(ip); }
    // firstAfterBlanks's position found anew, that and its character kept (m_blanksChar;
    // 0 when no character was read).
    int blanksEnd(int ip) const {
        const int end = currentEnd();
        int found = 0;
        char16_t c = 0;
        for (int p = ip; p <= end; ++p) {
            c = m_data[p - 1].unicode();
            if (remarkCanStart(c)) break;
            if (c > 32) {
                found = p;
                break;
            }
        }
        m_blanksFrom = ip;
        m_blanksEnd = found;
        m_blanksChar = c;
        return found;
    }
    // Whether an attempt of the sequence at ip, for the rule ruleIndex, is sure to take
    // the blanks there and fail on the first character after them, with no effect but an
    // incorrect-input failure there. When so, records that failure as the furthest one
    // where the attempt would have.
    bool cannotStartAfterBlanks(int sequence, int ip, TParsingResults& R, int ruleIndex) const {
        const grammar::StartSet& set = m_starts[sequence];
        if (!set.blankSkippable || m_depth >= m_quickDepth || m_lastRemarkFound != 0 || ip < 1) return false;
        const int p = firstAfterBlanks(ip);
        if (p == 0) return false;
        const char16_t c = m_blanksChar;
        if (c >= 128 || set.afterBlanks[c]) return false;
        if (p > R.MaxInputPos) {
            R.MaxInputPos = p;
            R.NoTerminalIndex = failingRule(set.blankFailRule, ruleIndex);
            R.LastResult = srIncorrect;
        }
        return true;
    }
    // The rule a skip check's recorded failure names: the attempt's own rule or another.
    static int failingRule(std::int32_t failRule, int ruleIndex) {
        return failRule == grammar::FailsInCaller ? ruleIndex : failRule;
    }
    // For an attempt passed over at ip beyond the furthest failure: records the failure
    // the attempt would have recorded first, or returns false when that is not known.
    static bool recordFirstFailure(const grammar::StartSet& set, int ip, TParsingResults& R, int ruleIndex) {
        return recordFirstFailure(set.failRule, ip, R, ruleIndex);
    }
    static bool recordFirstFailure(std::int32_t failRule, int ip, TParsingResults& R, int ruleIndex) {
        if (failRule == grammar::FailsUnknown) return false;
        R.MaxInputPos = ip;
        R.NoTerminalIndex = failingRule(failRule, ruleIndex);
        R.LastResult = srIncorrect;
        return true;
    }
    // Whether cannotStart holds for exactly the alternatives of a choice whose bit is
    // clear in `mask`, the choice's candidates for the character at ip, the alternatives
    // being tried from `from` on (whose failure, when it is passed over, is recorded).
    bool choiceCandidates(const grammar::Token& choice, int from, int ip, TParsingResults& R, int ruleIndex,
                          std::uint64_t& mask) const {
        const std::int32_t start = m_choiceMaskStart[choice.value];
        if (start < 0 || from >= choice.count || m_depth >= m_quickDepth ||
            static_cast<unsigned>(ip - 1) >= static_cast<unsigned>(currentEnd()))
            return false;
        // The character opens no remark, and skipRemarks passes over it at once (so that
        // a candidate needs no look for one, see parseCandidateRule).
        const char16_t c = m_data[ip - 1].unicode();
        if (c >= 128 || m_remarkStop[c]) return false;
        const std::uint64_t candidates = m_choiceMasks[start + c];
        if (ip > R.MaxInputPos && ((candidates >> from) & 1) == 0) {
            const auto alternative = m_choices[choice.value + from];
            if (!recordFirstFailure(m_starts[alternative], ip, R, ruleIndex)) return false;
        }
        mask = candidates;
        return true;
    }
    // parseInput of a word sequence (Sequence::wordRun) in one step: its first character
    // and the run of its class after it, with the outcome parseInput gives. False, with
    // nothing changed, when the quick path does not apply (not a character the word can
    // start with, or one that may open a remark; a remark or text outside ASCII on the way,
    // the input ending within the word, handlers or the nesting bound in the way).
    [[gnu::always_inline]] inline bool takeWord(const grammar::Sequence& seq, int sequence, int ip,
                                                int ruleIndex, TParsingResults& R);
    // takeWord's outcome for the word from ip to the position `end` after it.
    [[gnu::always_inline]] inline void takenWord(const grammar::Sequence& seq, int ip, int end, int ruleIndex,
                                                 TParsingResults& R);
    // takeWord from the position `from` of the word that starts at ip, where a character
    // that may open a remark stands: the word is taken in one step all the same (with
    // takeWord's outcome) where no remark opens on the way and the steps would read that
    // character as any other. Out of line: such characters are rare within and after a
    // word, and the check would take room in parseInput.
    [[gnu::noinline]] bool takeWordFrom(const grammar::Sequence& seq, int ip, int from, int ruleIndex,
                                        TParsingResults& R);
    // parseInput of a sequence of one choice (`{+|-|*|"<>"|...}`) in one step, when the
    // choice's first candidate for the character at ip is one character token that takes
    // it, or follows only literals that fail on the character after it, or is a keyword
    // (`mod~`) that matches: the outcome parseInput gives. False, with nothing changed, when that does not
    // hold or the quick path does not apply (a remark at or after the character, the input ending after it, a
    // furthest failure the choice's check cannot tell, handlers or the nesting bound in the
    // way).
    bool takeCharacterChoice(const grammar::Sequence& seq, int ip, int ruleIndex, TParsingResults& R);
    // For the one-step paths of a rule of one choice: the choice's candidates for the
    // character at ip, in ASCII and opening no remark; 0 when there are none or the quick
    // path does not apply (the input ending after the character, a furthest failure the
    // choice's check cannot tell, handlers or the nesting bound in the way).
    [[gnu::always_inline]] inline std::uint64_t quickChoiceCandidates(const grammar::Token& choice, int ip,
                                                                      const TParsingResults& R) const;
    // For a rule of one choice (Sequence::characterChoice) whose candidates for the character
    // at ip are all keywords (`div~` on `do`) that fail on a later character of theirs:
    // records what the attempt of the rule's sequence records and returns true; the attempt
    // fails at ip as one that cannotStart passes over does. False, with nothing changed, when
    // that does not hold or the quick path does not apply (a remark on the way, the input
    // ending, a furthest failure the choice's check cannot tell, handlers or the nesting
    // bound in the way).
    [[gnu::noinline]] bool keywordChoiceFails(const grammar::Sequence& seq, int ip, int ruleIndex,
                                              TParsingResults& R);
    // For a choice's alternative of characters and then a special token (`mod~`): the
    // position after what its steps take from ip when they match it, with no remark on the
    // way and the input going on after it; 0 otherwise.
    int keywordEnd(const grammar::Sequence& alternative, int ip) const;
    // Whether a literal of two characters or more starts with c and fails on `next` as its
    // second one.
    bool literalFailsOnSecond(const grammar::Sequence& literal, char16_t c, char16_t next) const;
    // parseInput of a sequence of a class run with optionals around it
    // (Sequence::classRunToken) in one step, when the character at ip is one of the class,
    // the optionals before the run cannot start with it and those after it match empty on
    // the character after the run: the outcome parseInput gives. False, with nothing
    // changed, when that does not hold or the quick path does not apply (see classRunEnd
    // and takeEmptyRun).
    [[gnu::noinline]] bool takeClassRunSequence(const grammar::Sequence& seq, int ip, int ruleIndex,
                                                TParsingResults& R);
    // The position after the run of characters of the class of sequence `sequence` at ip
    // that the rounds of a repetition of it would take one by one (see the definition).
    // Takes and returns the position by value: the callers' state stays in registers.
    int readCharacterRun(int sequence, int ip, int ruleIndex, TParsingResults& R);
    // For a run of characters of the class of sequence `cls` from ip that every round of a
    // repetition of it would take one by one: the position after the run, when the run
    // is read in one step with the same outcome; 0 otherwise (no character of the class
    // at ip, the run reaching the end of the input, a remark on the way, text outside
    // ASCII after it, handlers or the nesting bound in the way).
    int classRunEnd(int cls, int ip) const;
    // For a sequence of optional tokens none of which can start at ip: matches it empty
    // with the outcome parseInput would give (every attempt passed over, the furthest
    // failure recorded as each would have) and returns true; false, leaving only what
    // parseInput records the same way again, when it cannot tell.
    [[gnu::always_inline]] inline bool matchesEmpty(const grammar::Sequence& seq, int ip, int ruleIndex,
                                                    TParsingResults& R);
    // matchesEmpty's checks for all the tokens at once (see grammar::EmptyMatch), for the
    // ASCII character c at ip, which opens no remark: true, with the failures recorded
    // that the checks would record, when every token is passed over; false, with
    // nothing recorded, when the checks must go token by token.
    [[gnu::always_inline]] inline bool emptyAtOnce(const grammar::EmptyMatch& match, char16_t c, int ip,
                                                   int ruleIndex, TParsingResults& R) const;
    // matchesEmpty's checks token by token, for the character c at ip (no remark
    // opener): whether every token is passed over.
    bool emptyTokenByToken(const grammar::Sequence& seq, char16_t c, int ip, int ruleIndex,
                           TParsingResults& R) const;
    // The tokens of the empty run that starts at tk (a ttOptionalRun or ttRuleRun token)
    // passed over in one step, with the outcome their steps would give, when the character
    // at s.ip lets every one of them match only empty: tk then moves past the run. False,
    // with nothing changed, when the steps must go one by one (the character, a remark,
    // an acceptance handler or the nesting bound in the way).
    [[gnu::always_inline]] inline bool takeEmptyRun(SequenceState& s, const grammar::Token*& tk);
    // takeEmptyRun's nodes: an empty node at ip for the rule of each token of the run (from
    // tk) whose bit is set in `rules`, appended to the list. Out of line: the loop keeps
    // its state in registers of its own.
    [[gnu::noinline]] void addEmptyRunNodes(TNoTerminalNodes& nodes, const grammar::Token* tk,
                                            std::uint32_t rules, int ip);
    // A repetition of a class run taken in one step: the furthest position reached moves
    // to its end, as the last round would have moved it.
    void takeClassRun(SequenceState& s, int end) {
        m_branchCount += end - s.ip;
        s.ip = end;
        if (end > s.R.MaxInputPos) {
            s.R.MaxInputPos = end;
            s.R.NoTerminalIndex = s.ruleIndex;
            s.R.LastResult = srOverFlow;
        }
        s.R.Result = srOverFlow;
        s.R.InputPos = end;
    }
    [[gnu::always_inline]] inline void finishSequence(const SequenceState& s);
    [[gnu::always_inline]] inline void finishMatched(const SequenceState& s, TSyntaxResult result,
                                                     int syntaxPos);
    // The outcome of both, the state's position and reported rule with the rest as given.
    [[gnu::always_inline]] inline void handOnOutcome(const SequenceState& s, TSyntaxResult result,
                                                     int syntaxPos, QChar suggestion);
    [[gnu::always_inline]] inline void matchCharacter(SequenceState& s, const grammar::Token& tk);
    void matchCharacters(SequenceState& s, const grammar::Token& tk);
    [[gnu::always_inline]] inline void matchSpaces(SequenceState& s);
    void matchLineBreak(SequenceState& s, const grammar::Token& tk);
    // The steps that parse a sub-sequence return true when their token matched and the
    // parse goes on (the nesting bound was not hit), so the next token follows at once.
    [[nodiscard, gnu::always_inline]] inline bool matchOptional(SequenceState& s, const grammar::Token& tk);
    [[nodiscard, gnu::always_inline]] inline bool matchReplicate(SequenceState& s, const grammar::Token& tk);
    // parseSequence of a sequence of one repetition, in the frame of the step that
    // makes the attempt: the same levels, counts and outcome.
    [[gnu::always_inline]] inline void parseRepetitionSequence(SequenceState& s,
                                                               const grammar::Sequence& seq);
    [[nodiscard, gnu::always_inline]] inline bool matchChoice(SequenceState& s, const grammar::Token& tk);
    // With startKnown the caller knows that the skip check of the rule's sequence cannot
    // pass the attempt over, and it is not made.
    [[nodiscard, gnu::always_inline]] inline bool matchRule(SequenceState& s, const grammar::Token& tk,
                                                            bool startKnown = false);
    [[nodiscard, gnu::always_inline]] inline bool matchLiteral(SequenceState& s, const grammar::Token& tk);
    // parseInput of a sub-sequence; a one-token sequence is matched in place with the
    // same outcome, which saves most of the recursion on identifiers and numbers. Inlined
    // into the steps (themselves inside parseInput's loop): the choice of path costs no
    // call of its own on every sub-sequence.
    [[gnu::always_inline]] inline void parseSequence(TNoTerminalNodes& nodes, int sequence, int inputPos,
                                                     int ruleIndex, TParsingResults& results) {
        const grammar::Sequence& seq = m_sequences[sequence];
        if (seq.simple && m_depth < m_depthLimit)
            parseSimpleSequence(seq, inputPos, ruleIndex, results);
        else if (seq.singleRule)
            parseRuleSequence(nodes, seq, inputPos, ruleIndex, results);
        else if (!seq.blankThen || !failsAfterBlanks(seq, inputPos, ruleIndex, results))
            parseInput(nodes, seq, inputPos, ruleIndex, results);
    }
    // parseInput of a sequence of blanks and characters (Sequence::flat) that starts with
    // blanks, in one step with the outcome parseInput gives, for the position `from` after
    // the blanks (firstAfterBlanks found it, with none of those characters opening a remark)
    // with the character the sequence's next token wants. False, with nothing changed, when
    // a position the later steps read may open a remark or lies past the end of the input,
    // or the nesting bound is in the way: parseInput then takes the sequence.
    [[gnu::noinline]] bool takeFlatSequence(const grammar::Sequence& seq, int from, int ruleIndex,
                                            TParsingResults& R);
    // parseInput of a sequence of one rule reference, without the token loop.
    void parseRuleSequence(TNoTerminalNodes& nodes, const grammar::Sequence& seq, int inputPos, int ruleIndex,
                           TParsingResults& results);
    // The same for a choice's alternative of one rule reference (most alternatives of a
    // statement or an operand) that the choice's mask admitted at inputPos: no remark opens
    // there, and the skip check of the rule's sequence is not made when the grammar tells
    // that it would let the attempt go on (Sequence::ruleStartKnown).
    void parseCandidateRule(TNoTerminalNodes& nodes, const grammar::Sequence& seq, int inputPos,
                            int ruleIndex, TParsingResults& results);
    // The steps of both, for a candidate or not.
    [[gnu::always_inline]] inline void parseRuleSequenceSteps(TNoTerminalNodes& nodes,
                                                              const grammar::Sequence& seq, int inputPos,
                                                              int ruleIndex, TParsingResults& results,
                                                              bool candidate);
    // For a sequence of blanks and then a character or literal: when the character after
    // the blanks is not the one required (and no remark, end of input or nesting bound
    // is in the way), fails exactly as parseInput would and returns true. When it is the
    // one required, a sequence of blanks and characters (Sequence::flat) may be matched in
    // one step (takeFlatSequence), which returns true too.
    bool failsAfterBlanks(const grammar::Sequence& seq, int ip, int ruleIndex, TParsingResults& R) {
        if (m_depth >= m_quickDepth || ip < 1) return false;
        const int p = firstAfterBlanks(ip);
        if (p == 0) return false;
        if (asciiUpper(m_blanksChar) == seq.blankThen)
            return seq.flat && takeFlatSequence(seq, p, ruleIndex, R);
        m_branchCount += seq.blankThenLiteral ? 2 : 1;
        R.Result = srIncorrect;
        R.InputPos = p;
        R.SyntaxPos = seq.blankThenPos;
        R.Suggestion = QChar();
        if (p > R.MaxInputPos) {
            R.NoTerminalIndex = ruleIndex;
            R.MaxInputPos = p;
            R.LastResult = srIncorrect;
        }
        if (seq.blankThenLiteral) refuseCheck(p);
        return true;
    }
    void parseSimpleSequence(const grammar::Sequence& seq, int inputPos, int ruleIndex,
                             TParsingResults& results);
    bool matchesCharacterToken(const grammar::Token& token, QChar c) const {
        switch (token.type) {
        case ttCharacter:
            return asciiUpper(c.unicode()) == token.ch;
        case ttNumeric:
            return c >= u'0' && c <= u'9';
        case ttAlfabetic: {
            const char16_t f = asciiUpper(c.unicode());
            return f == u'_' || (f >= u'A' && f <= u'Z') || (m_allowUnicodeIds && c.isLetter());
        }
        default:
            return false;
        }
    }
    // matchesCharacterToken for an ASCII character, a character token decided in place.
    [[gnu::always_inline]] bool takesAsciiCharacter(const grammar::Token& token, char16_t c) const {
        return token.type == ttCharacter ? asciiUpper(c) == token.ch : matchesCharacterToken(token, QChar(c));
    }
    // True when the input position is past the end; an included text that ends first
    // gives way to the input it interrupted.
    bool inputEnded(int& inputPos, TSyntaxResult resultSoFar, TParsingResults& results) {
        if (inputPos <= currentEnd()) return false;
        inputPos = inputEndedSlow(inputPos, resultSoFar, results);
        return inputPos > currentEnd();
    }
    // The slow paths of the checks run on every token are marked cold: the compiler then
    // keeps their set-up out of the parse loop, which holds more of its state in registers.
    // The position inputEnded goes on from: past the end when the input has ended. Takes
    // and returns the position by value, so that no caller keeps a variable in memory for
    // it (each inlined check would have one of its own in a build without optimisation).
    [[gnu::cold]] int inputEndedSlow(int inputPos, TSyntaxResult resultSoFar, TParsingResults& results);
    // Skips remarks at the position. Runs after every character read, so the common
    // case (no remark can start here) is decided inline.
    void skipRemarks(int& inputPos, TParsingResults& results) {
        if (static_cast<unsigned>(inputPos - 1) < static_cast<unsigned>(currentEnd())) {
            const char16_t c = m_data[inputPos - 1].unicode();
            if (!m_remarkStop[c & 0xFF]) return;
        }
        inputPos = skipRemarksSlow(inputPos, results);
    }
    // The position after the remarks at inputPos. Takes and returns the position by
    // value: the callers keep theirs in a register, not in memory the call may change.
    [[gnu::cold]] int skipRemarksSlow(int inputPos, TParsingResults& results);
    // A round of the repetition token `tk` was kept in the root's child list (see
    // StreamNextParse): calls the handler when the round is one of a repetition the root's
    // sequence holds in an optional, parsed one level below it.
    [[gnu::cold, gnu::noinline]] void keptRootRound(const grammar::Token& tk);
    int findRemark(int inputPos) const;
    // The remark whose opener starts at `pos` of `text`; none when no opener does.
    const TSyntaxComment* remarkAt(QStringView text, qsizetype pos) const;
    // Whether c may open a remark; may be true for a character that cannot (see
    // m_remarkMay), where every caller then takes the exact way.
    bool remarkCanStart(char16_t c) const { return m_remarkMay[c & 0xFF]; }
    bool matchesAt(int inputPos, const QString& text) const;
    // Drops the children after the first `count` (what a failed attempt added).
    void restoreNodes(TNoTerminalNodes& nodes, int count) {
        if (nodes.Count() > count) dropNodes(nodes, count);
    }
    void dropNodes(TNoTerminalNodes& nodes, int count);
    [[gnu::noinline]] void dropNodesSlow(TNoTerminalNodes& nodes, int count);
    // A failed attempt that had read a remark further on tells the remark handler.
    void refuseCheck(int inputPos) {
        if (m_lastRemarkFound > inputPos) refuseRemarks(inputPos);
    }
    void refuseRemarks(int inputPos);
    bool matched(const TParsingResults& results) const { return (m_matching >> results.Result) & 1u; }
    // An included text ends with its buffer; the main input at EndPos (never past the
    // text actually held).
    int currentEnd() const { return m_end; }
    // Recomputes currentEnd after a change of buffer, include or EndPos.
    void refreshEnd() {
        m_end = m_currentInclude ? m_length : std::min(m_endPos, m_length);
        m_blanksFrom = 0;
    }
    void prepareParse(TParsingResults& results);
    void setCurrentBuffer(const QString& text);
    void releaseNode(TNoTerminalNode* node) {
        if (m_tempNodeList) dropFromRebuildList(node);
        m_arena.release(node);
    }
    // Keeps RebuildFromNodes's flat list free of a node about to be released and its subtree.
    void dropFromRebuildList(TNoTerminalNode* node);
    TNoTerminalNode* allocateNode(int noTerminalIndex, TNoTerminalNode* parent) {
        return m_arena.allocate(noTerminalIndex, parent);
    }
    // Index of the current include in Includes, or -1 while the main input is read.
    int currentIncludeIndex() const { return m_currentIncludeIndex; }
    void setCurrentInclude(TInclude* include) {
        m_currentInclude = include;
        m_currentIncludeIndex = include ? m_includes.IndexOf(include) : -1;
        refreshNodeIndexesFit();
    }
    // Recomputes m_nodeIndexesFit after a change of rules or include.
    void refreshNodeIndexesFit() {
        m_nodeIndexesFit = NodeArena::indexesFit(m_noTerminals->Count() - 1, m_currentIncludeIndex);
    }

    std::unique_ptr<TNoTerminals> m_noTerminals;
    QStringList m_grammar;
    SourceLines m_strings;
    QString m_input;
    const QChar* m_data = nullptr; // m_input's characters, refreshed whenever it changes
    int m_length = 0;
    int m_end = 0; // what currentEnd returns
    // firstAfterBlanks's last answer: the position asked (0: none since the text or its
    // end changed), the position found and the character read last.
    mutable int m_blanksFrom = 0;
    mutable int m_blanksEnd = 0;
    mutable char16_t m_blanksChar = 0;

    NodeArena m_arena{this};
    // The root is the first node of the arena's first chunk, outside the pools; the arena
    // keeps that chunk when it drops every other node (FreeTree).
    TNoTerminalNode* m_root = nullptr;
    TSyntaxComments m_comments;
    QChar m_stringDelimitter = u'\'';
    int m_unterminatedString = 0;
    std::array<QString, 10> m_customLexemes;
    bool m_allowUnicodeIds = false;
    int m_targetPos = 0;
    // The results a sub-parse counts as matched, by bit: srCorrect and srOverFlow, and
    // srIncomplete while a target position is set.
    unsigned m_matching = 0b1010u;
    int m_endPos = 0;
    bool m_parsing = false;
    int m_scanningInputPos = 0;
    bool m_disableBranching = false;
    int m_branchCount = 0;
    int m_maxParseDepth = DefaultMaxParseDepth;
    bool m_continueOnRemarks = false;
    int m_currentInputPos = 0;
    int m_currentMaxInputPos = 0;
    bool m_processingRemarks = false;
    int m_lastRemarkFound = 0;
    std::vector<TSavedInput> m_savedInputs;
    TIncludes m_includes;
    TInclude* m_currentInclude = nullptr;
    int m_currentIncludeIndex = -1; // its index in m_includes

    // Per-parse state.
    const grammar::Program* m_program = nullptr;
    // The program's tables, read on every step.
    const grammar::Token* m_tokens = nullptr;
    const grammar::Sequence* m_sequences = nullptr;
    const grammar::StartSet* m_starts = nullptr;
    const grammar::EmptyMatch* m_emptyMatches = nullptr;
    const grammar::EmptyRun* m_emptyRuns = nullptr;
    const std::int32_t* m_choices = nullptr;
    const std::int32_t* m_choiceMaskStart = nullptr;
    const std::uint64_t* m_choiceMasks = nullptr;
    // The rules, read for their acceptance handlers (the list cannot change while parsing).
    const std::unique_ptr<TNoTerminal>* m_rules = nullptr;
    int m_depth = 0;
    // Below this depth the skip checks may pass attempts over: the program's skipDepth
    // levels under the nesting bound, while no remark handler reads on (ContinueOnRemarks),
    // the bound has not been hit and no node handler wants every attempt; lower otherwise.
    // Refreshed whenever a handler has run, since a handler may change any of that.
    int m_quickDepth = -1;
    void refreshQuickDepth() {
        m_quickDepth =
            !m_continueOnRemarks && !m_depthExceeded && !OnNewNode && !OnRefuseNode ? m_quickDepthBound : -1;
    }
    // m_quickDepth where nothing holds it lower: the program's skipDepth levels under the
    // nesting bound (-1 without a program). Refreshed with m_depthLimit.
    int m_quickDepthBound = -1;
    bool m_depthExceeded = false;
    // Whether a node made now can hold any rule index and the current include's index
    // (see NodeArena::indexesFit), so that making one needs no check.
    bool m_nodeIndexesFit = true;
    // The depth a sub-parse may not reach: the nesting bound, or none at all once the
    // bound was hit (so one comparison tells both).
    int m_depthLimit = DefaultMaxParseDepth;
    void refreshDepthLimit() {
        m_depthLimit = m_depthExceeded ? std::numeric_limits<int>::min() : m_maxParseDepth;
        m_quickDepthBound = m_program ? m_maxParseDepth - m_program->skipDepth - 1 : -1;
    }
    int m_inputSwitches = 0; // includes entered or left; positions of two buffers do not compare
    // Whether a remark opener can start with a character: ASCII characters (both cases of
    // a letter) by their code, any other character at index 128.
    std::array<bool, 129> m_remarkStart{};
    // m_remarkStart by the low byte of a character (one load, no clamp): set where a
    // character with that low byte may open a remark, a character outside ASCII counting
    // for every low byte. A set entry only sends its reader to the exact test.
    std::array<bool, 256> m_remarkMay{};
    // What skipRemarks checks first, by the same index: m_remarkMay, or every character
    // while ContinueOnRemarks is set (the remarks are then looked for at every position).
    std::array<bool, 256> m_remarkStop{};
    void refreshRemarkStop() {
        if (m_remarkStart[128]) {
            m_remarkMay.fill(true);
        } else {
            std::copy_n(m_remarkStart.begin(), 128, m_remarkMay.begin());
            std::fill(m_remarkMay.begin() + 128, m_remarkMay.end(), false);
        }
        if (m_continueOnRemarks)
            m_remarkStop.fill(true);
        else
            m_remarkStop = m_remarkMay;
    }
    // By ASCII character: the program's class bits (grammar::Program::classChars), none
    // where m_remarkMay is set, so that a run's loop tests one byte for both.
    std::array<std::uint8_t, 128> m_classChars{};
    void refreshClassChars() {
        if (m_program->classChars.size() == m_classChars.size())
            std::copy_n(m_program->classChars.begin(), m_classChars.size(), m_classChars.begin());
        else
            m_classChars.fill(0);
        for (size_t c = 0; c < m_classChars.size(); ++c)
            if (m_remarkMay[c]) m_classChars[c] = 0;
    }
    std::vector<TNoTerminalNode*>* m_tempNodeList = nullptr; // during RebuildFromNodes
    // StreamNextParse's handler, and while CheckLanguage runs with it the root's child list
    // (null otherwise: the repetition rounds compare their list with it) and the repetition
    // tokens whose kept rounds make the root's children final.
    std::function<void()> m_onRootChildrenFinal;
    TNoTerminalNodes* m_streamedNodes = nullptr;
    std::vector<const grammar::Token*> m_finalRounds;
    // While the handler runs: the tree is the root and its children with their subtrees.
    bool m_inRootChildrenFinal = false;
    // Whether an optional of one repetition is parsed in place (parseRepetitionSequence);
    // off only in the tests, which compare that path with parseInput's.
    bool m_repetitionsInPlace = true;
    // Whether a choice parses a candidate alternative of one rule reference without the
    // checks its mask makes needless (parseCandidateRule); off only in the tests, which
    // compare that path with parseRuleSequence's.
    bool m_candidateChecksSpared = true;
    // Whether empty runs are passed over in one step (takeEmptyRun); off only in the tests,
    // which compare that step with the steps of the run's tokens.
    bool m_emptyRunsAtOnce = true;
    // Whether a word is matched in one step (takeWord) past characters that may open a remark
    // where none opens; off only in the tests, which compare that step with parseInput's.
    bool m_wordsPastRemarkOpeners = true;
    // Whether a sequence of one choice is matched in one step where its first candidate is
    // one character (takeCharacterChoice); off only in the tests, which compare that step
    // with parseInput's.
    bool m_characterChoicesAtOnce = true;
    // Whether a sequence of blanks and characters is matched in one step where the character
    // after its first blanks is the one it wants (takeFlatSequence); off only in the tests,
    // which compare that step with parseInput's.
    bool m_flatSequencesAtOnce = true;
    // Whether a sequence of a class run with optionals around it is matched in one step
    // (takeClassRunSequence); off only in the tests, which compare that step with parseInput's.
    bool m_classRunSequencesAtOnce = true;
};

// Row and column (both from 1) of a 0-based offset into the lines joined by CR LF; an
// offset on a line break gives the line's last column, one at or past the end gives
// the line after the last, column 1.
void GetRowColFromStrings(const QStringList& lines, int offset, int& row, int& col);

} // namespace vorn
