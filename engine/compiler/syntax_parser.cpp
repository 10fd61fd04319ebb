#include "engine/compiler/syntax_parser.h"
#include "platform/rtl/ascii_case.h"
#include "platform/rtl/scope_exit.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace vorn {

namespace {

QStringList splitLines(const QString& text) {
    // Lines as a string list reads them: CR LF, LF or CR end a line, and a break at
    // the very end does not start another one.
    QStringList lines;
    const char16_t* const begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = begin + text.size();
    const char16_t* start = begin;
    for (const char16_t* at = begin; at != end; ++at) {
        if (*at != u'\r' && *at != u'\n') continue;
        lines.append(QString(reinterpret_cast<const QChar*>(start), at - start));
        if (*at == u'\r' && at + 1 != end && at[1] == u'\n') ++at;
        start = at + 1;
    }
    if (start != end) lines.append(QString(reinterpret_cast<const QChar*>(start), end - start));
    return lines;
}

// Keeps the parser's Parsing flag set for the scope, and its grammar told that
// a parse reads it, cleared however the scope ends.
class ParsingScope {
public:
    ParsingScope(bool& flag, TNoTerminals& rules) : m_flag(flag), m_rules(rules) {
        m_flag = true;
        m_rules.SetParsing(true);
    }
    ~ParsingScope() {
        m_flag = false;
        m_rules.SetParsing(false);
    }
    ParsingScope(const ParsingScope&) = delete;
    ParsingScope& operator=(const ParsingScope&) = delete;

private:
    bool& m_flag;
    TNoTerminals& m_rules;
};

// Forgets the compiled grammar of a parse when the parse ends, however it ends.
class ProgramScope {
public:
    explicit ProgramScope(const grammar::Program*& program) : m_program(program) {}
    ~ProgramScope() { m_program = nullptr; }
    ProgramScope(const ProgramScope&) = delete;
    ProgramScope& operator=(const ProgramScope&) = delete;

private:
    const grammar::Program*& m_program;
};

} // namespace

// ---------------------------------------------------------------------------------
// Collections

TSyntaxComment& TSyntaxComments::Add(const QString& open, const QString& close) {
    m_items.push_back({open, close, QString()});
    return m_items.back();
}

TInclude* TIncludes::Add(const QString& name, void* info, const QString& buffer) {
    auto include = std::make_unique<TInclude>();
    include->Name = name;
    include->InfoObject = info;
    include->InputBuffer = buffer;
    m_items.push_back(std::move(include));
    return m_items.back().get();
}

int TIncludes::IndexOf(const QString& name) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->Name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

int TIncludes::IndexOf(const TInclude* include) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == include) return static_cast<int>(i);
    return -1;
}

TInclude* TIncludes::FindByName(const QString& name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : m_items[static_cast<size_t>(i)].get();
}

// ---------------------------------------------------------------------------------
// Parser set-up

TatSyntaxParser::TatSyntaxParser() : m_noTerminals(std::make_unique<TNoTerminals>()) {
    m_comments.Add(QStringLiteral("{"), QStringLiteral("}"));
    m_root = m_arena.allocateRoot();
}

TatSyntaxParser::~TatSyntaxParser() = default;

void TatSyntaxParser::SetGrammar(const QStringList& lines) {
    if (m_parsing) throw Exception(QStringLiteral("Cannot change the grammar while parsing"));
    m_grammar = lines;
    m_noTerminals->LoadFromStrings(lines);
    const auto& unknown = m_noTerminals->UnknownReferences();
    if (!unknown.empty()) {
        throw EParserError(QStringLiteral("Incorrect grammar. Unknown rule '%1' referenced on '%2'")
                               .arg(unknown.front().referenceName, unknown.front().ruleName));
    }
}

void TatSyntaxParser::SetGrammarText(const QString& text) {
    SetGrammar(splitLines(text));
}

void TatSyntaxParser::SetText(const QString& sourceText) {
    m_strings.SetText(sourceText);
    setCurrentBuffer(sourceText);
}

void TatSyntaxParser::SetStrings(const QStringList& lines) {
    m_strings.SetLines(lines);
    QString text;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    setCurrentBuffer(text);
}

void TatSyntaxParser::setCurrentBuffer(const QString& text) {
    m_input = text;
    m_data = m_input.constData();
    m_length = static_cast<int>(m_input.size());
    refreshEnd();
}

void TatSyntaxParser::SetInput(const QString& input) {
    if (!m_processingRemarks)
        throw Exception(QStringLiteral("SetInput should only be called when processing input remarks"));
    setCurrentBuffer(input);
    // The remark handler may change the length of the text being read; keep the end
    // of the main input within it.
    if (!m_currentInclude) m_endPos = m_targetPos > 0 ? m_targetPos : m_length;
    refreshEnd();
}

void TatSyntaxParser::SetContinueOnRemarks(bool value) {
    if (!m_processingRemarks)
        throw Exception(
            QStringLiteral("SetContinueOnRemarks should only be called when processing input remarks"));
    m_continueOnRemarks = value;
    refreshRemarkStop();
}

void TatSyntaxParser::SetCurrentInputPos(int pos) {
    if (!m_processingRemarks)
        throw Exception(
            QStringLiteral("SetCurrentInputPos should only be called when processing input remarks"));
    m_currentInputPos = pos;
}

void TatSyntaxParser::SetCurrentMaxInputPos(int pos) {
    if (!m_processingRemarks)
        throw Exception(
            QStringLiteral("SetCurrentMaxInputPos should only be called when processing input remarks"));
    m_currentMaxInputPos = pos;
}

const QString& TatSyntaxParser::MainInput() const {
    return m_savedInputs.empty() ? m_input : m_savedInputs.front().SavedInputBuffer;
}

void TatSyntaxParser::dropFromRebuildList(TNoTerminalNode* node) {
    std::vector<TNoTerminalNode*> subtree{node};
    for (size_t i = 0; i < subtree.size(); ++i)
        for (TNoTerminalNode* child : subtree[i]->Nodes())
            subtree.push_back(child);
    auto& list = *m_tempNodeList;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](TNoTerminalNode* n) {
                                  return std::find(subtree.begin(), subtree.end(), n) != subtree.end();
                              }),
               list.end());
}

void TatSyntaxParser::Clear() {
    if (m_parsing) throw Exception(QStringLiteral("Cannot clear parser when parsing"));
    if (!m_savedInputs.empty()) setCurrentBuffer(m_savedInputs.front().SavedInputBuffer);
    m_arena.reset();
    m_root->reset(0, nullptr);
    m_scanningInputPos = 0;
    m_savedInputs.clear();
    m_includes.Clear();
    setCurrentInclude(nullptr);
    m_continueOnRemarks = false;
    refreshRemarkStop();
    refreshEnd();
}

void TatSyntaxParser::FreeTree() {
    if (m_parsing) throw Exception(QStringLiteral("Cannot clear parser when parsing"));
    m_arena.freeMemory();
    m_root->reset(0, nullptr);
}

// ---------------------------------------------------------------------------------
// Parsing

void TatSyntaxParser::prepareParse(TParsingResults& results) {
    m_branchCount = 0;
    results = TParsingResults();
    m_endPos = m_targetPos > 0 ? m_targetPos : m_length;
    refreshEnd();
    m_program = &m_noTerminals->Program();
    m_tokens = m_program->tokens.data();
    m_sequences = m_program->sequences.data();
    m_starts = m_program->starts.data();
    m_emptyMatches = m_program->emptyMatches.data();
    m_emptyRuns = m_program->emptyRuns.data();
    m_choices = m_program->choices.data();
    m_choiceMaskStart = m_program->choiceMaskStart.data();
    m_choiceMasks = m_program->choiceMasks.data();
    m_rules = m_noTerminals->ItemData();
    refreshNodeIndexesFit();
    m_depth = 0;
    m_depthExceeded = false;
    m_unterminatedString = 0;
    refreshDepthLimit();
    refreshQuickDepth();
    m_lastRemarkFound = 0;
    m_remarkStart.fill(false);
    for (int i = 0; i < m_comments.Count(); ++i) {
        const QString& open = m_comments.Items(i).OpenString;
        if (open.isEmpty()) continue;
        const char16_t c = open[0].unicode();
        // Register both cases of a letter: openers compare with a..z folded.
        if (c < 128) {
            m_remarkStart[asciiUpper(c)] = true;
            m_remarkStart[asciiLower(c)] = true;
        } else {
            m_remarkStart[128] = true;
        }
    }
    refreshRemarkStop();
    refreshClassChars();
}

void TatSyntaxParser::StreamNextParse(std::function<void()> onRootChildrenFinal) {
    if (m_parsing) throw Exception(QStringLiteral("Cannot change the parse while parsing"));
    m_onRootChildrenFinal = std::move(onRootChildrenFinal);
}

void TatSyntaxParser::DropRootChildrenSubtrees() {
    // The tree holds nothing but the root and its children with their subtrees.
    if (m_inRootChildrenFinal) m_arena.dropRootGrandchildren(m_root);
}

TParsingResults TatSyntaxParser::CheckLanguage() {
    TParsingResults results;
    // The handler serves this parse only, however it ends.
    std::function<void()> onRootChildrenFinal = std::move(m_onRootChildrenFinal);
    m_onRootChildrenFinal = nullptr;
    Clear();
    prepareParse(results);
    m_root->m_noTerminalIndex = 0;
    m_root->SetInputInitialPos(1);
    {
        ParsingScope scope(m_parsing, *m_noTerminals);
        ProgramScope program(m_program);
        const int start =
            m_program->ruleSequence.empty() ? m_program->emptySequence : m_program->ruleSequence[0];
        m_finalRounds.clear();
        if (onRootChildrenFinal) {
            // The repetitions the root's sequence holds as the whole of an optional: a
            // round of one, kept, is final (see keptRootRound).
            // A sequence that another token of the root's sequence runs too (as a
            // repetition, whose rounds may be dropped when they take no input, an
            // alternative or a literal) is left out.
            const grammar::Sequence& seq = m_sequences[start];
            const grammar::Token* const tokens = m_tokens + seq.first;
            const auto runsElsewhere = [&](std::int32_t sequence) {
                for (std::int32_t t = 0; t < seq.count; ++t) {
                    const grammar::Token& other = tokens[t];
                    if (other.type == ttReplicate || other.type == ttLiterate) {
                        if (other.value == sequence) return true;
                    } else if (other.type == ttAchoice) {
                        for (std::int32_t a = 0; a < other.count; ++a)
                            if (m_choices[other.value + a] == sequence) return true;
                    }
                }
                return false;
            };
            for (std::int32_t t = 0; t < seq.count; ++t) {
                const grammar::Token& tk = tokens[t];
                if (tk.type != ttOptional && tk.type != grammar::ttOptionalRun) continue;
                const grammar::Sequence& optional = m_sequences[tk.value];
                if (optional.count == 1 && m_tokens[optional.first].type == ttReplicate &&
                    !runsElsewhere(tk.value))
                    m_finalRounds.push_back(&m_tokens[optional.first]);
            }
            m_onRootChildrenFinal = std::move(onRootChildrenFinal);
            m_streamedNodes = &m_root->m_nodes;
        }
        ScopeExit streamed([this] {
            m_streamedNodes = nullptr;
            m_onRootChildrenFinal = nullptr;
        });
        parseInput(m_root->Nodes(), start, 1, 0, results);
    }
    m_root->m_inputFinalPos = results.InputPos - 1;
    return results;
}

TParsingResults TatSyntaxParser::CheckExpression() {
    TParsingResults results;
    prepareParse(results);
    // Nodes are needed by the rule hooks; build them under a scratch root that the
    // tree never sees.
    TNoTerminalNode* scratch = allocateNode(-1, nullptr);
    scratch->SetInputInitialPos(1);
    try {
        ParsingScope scope(m_parsing, *m_noTerminals);
        ProgramScope program(m_program);
        const int start =
            m_program->ruleSequence.empty() ? m_program->emptySequence : m_program->ruleSequence[0];
        parseInput(scratch->Nodes(), start, 1, -1, results);
    } catch (...) {
        releaseNode(scratch);
        throw;
    }
    releaseNode(scratch);
    return results;
}

int TatSyntaxParser::inputEndedSlow(int inputPos, TSyntaxResult resultSoFar, TParsingResults& results) {
    while (inputPos > currentEnd()) {
        if ((resultSoFar == srNotDefined || resultSoFar == srCorrect) && !m_savedInputs.empty()) {
            TSavedInput saved = std::move(m_savedInputs.back());
            m_savedInputs.pop_back();
            setCurrentInclude(saved.SavedInclude);
            inputPos = saved.SavedInputPosition;
            results.MaxInputPos = saved.SavedMaxInputPosition;
            setCurrentBuffer(saved.SavedInputBuffer);
            ++m_inputSwitches;
            skipRemarks(inputPos, results);
            continue;
        }
        break;
    }
    return inputPos;
}

bool TatSyntaxParser::matchesAt(int inputPos, const QString& text) const {
    const int end = currentEnd();
    if (inputPos < 1 || inputPos + text.size() - 1 > end) return false;
    const QChar* p = m_data + inputPos - 1;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (asciiUpper(p[i].unicode()) != asciiUpper(text[i].unicode())) return false;
    return true;
}

int TatSyntaxParser::findRemark(int inputPos) const {
    // Runs for every character that may open a remark, most often one that does not (the
    // `(` of `(*`): each opener is compared in place, its first character first.
    const QChar* const at = m_data + inputPos - 1;
    const qsizetype left = currentEnd() - inputPos + 1; // characters from inputPos on
    const char16_t first = asciiUpper(at->unicode());
    int index = 0;
    for (const TSyntaxComment& comment : m_comments) {
        const QString& open = comment.OpenString;
        const qsizetype size = open.size();
        const QChar* const o = open.constData();
        if (size > 0 && size <= left && asciiUpper(o->unicode()) == first) {
            qsizetype k = 1;
            while (k < size && asciiUpper(at[k].unicode()) == asciiUpper(o[k].unicode()))
                ++k;
            if (k == size &&
                (comment.PriorDelims.isEmpty() || inputPos == 1 || comment.PriorDelims.contains(at[-1])))
                return index;
        }
        ++index;
    }
    return -1;
}

namespace {

// Whether `what` (not empty) stands at `at` of `text`, letters compared
// ignoring ASCII case, as the parser compares remark delimiters.
bool delimiterAt(QStringView text, qsizetype at, const QString& what) {
    if (what.isEmpty() || at < 0 || at + what.size() > text.size()) return false;
    for (qsizetype k = 0; k < what.size(); ++k)
        if (asciiUpper(text[at + k].unicode()) != asciiUpper(what[k].unicode())) return false;
    return true;
}

} // namespace

const TSyntaxComment* TatSyntaxParser::remarkAt(QStringView text, qsizetype pos) const {
    for (const TSyntaxComment& comment : m_comments) {
        if (!delimiterAt(text, pos, comment.OpenString)) continue;
        if (!comment.PriorDelims.isEmpty() && pos > 0 && !comment.PriorDelims.contains(text[pos - 1]))
            continue;
        return &comment;
    }
    return nullptr;
}

int TatSyntaxParser::RemarkOpenerAt(QStringView text, int pos) const {
    const TSyntaxComment* comment = remarkAt(text, pos);
    return comment ? static_cast<int>(comment->OpenString.size()) : 0;
}

qsizetype TatSyntaxParser::RemarkLengthAt(QStringView text, qsizetype pos) const {
    const TSyntaxComment* comment = remarkAt(text, pos);
    if (!comment) return 0;
    // Remarks do not nest; an unterminated one runs to the end.
    qsizetype at = pos + comment->OpenString.size();
    while (at < text.size() && !delimiterAt(text, at, comment->CloseString))
        ++at;
    return at < text.size() ? at + comment->CloseString.size() - pos : text.size() - pos;
}

int TatSyntaxParser::skipRemarksSlow(int inputPos, TParsingResults& results) {
    for (;;) {
        const int end = currentEnd();
        if (inputPos < 1 || inputPos > end) return inputPos;
        if (!m_continueOnRemarks) {
            // Fast rejection: this runs after every character read.
            const char16_t c = m_data[inputPos - 1].unicode();
            if (!remarkCanStart(c)) return inputPos;
        }
        const int index = findRemark(inputPos);
        if (index < 0) {
            if (!m_continueOnRemarks) return inputPos;
            ++inputPos;
            continue;
        }
        const TSyntaxComment& comment = m_comments.Items(index);
        const int start = inputPos;
        inputPos += static_cast<int>(comment.OpenString.size());
        // Remarks do not nest; an unterminated one runs to the end.
        while (inputPos <= end && !matchesAt(inputPos, comment.CloseString))
            ++inputPos;
        if (inputPos <= end) inputPos += static_cast<int>(comment.CloseString.size());
        if (OnExtractRemark) {
            m_processingRemarks = true;
            m_currentInputPos = inputPos;
            m_currentMaxInputPos = results.MaxInputPos;
            m_lastRemarkFound = inputPos - 1;
            try {
                OnExtractRemark(this, start, inputPos - 1);
            } catch (...) {
                m_processingRemarks = false;
                refreshQuickDepth();
                throw;
            }
            m_processingRemarks = false;
            refreshQuickDepth();
            inputPos = std::max(m_currentInputPos, 1); // a handler cannot move before the text
            results.MaxInputPos = m_currentMaxInputPos;
            continue; // consecutive remarks are all skipped
        }
        if (!m_continueOnRemarks) return inputPos;
    }
}

void TatSyntaxParser::dropNodes(TNoTerminalNodes& nodes, int count) {
    // Most cuts drop one leaf, in a few steps and no frame of their own.
    if (!OnRefuseNode && !m_tempNodeList && m_arena.dropLastLeaf(nodes.Node(), count)) return;
    dropNodesSlow(nodes, count);
}

void TatSyntaxParser::dropNodesSlow(TNoTerminalNodes& nodes, int count) {
    if (OnRefuseNode) {
        while (nodes.Count() > count) {
            TNoTerminalNode* node = nodes.back();
            OnRefuseNode(node);
            refreshQuickDepth();
            m_arena.truncate(nodes.Node(), nodes.Count() - 1);
            releaseNode(node);
        }
        return;
    }
    if (!m_tempNodeList) {
        m_arena.dropChildren(nodes.Node(), count);
        return;
    }
    TNoTerminalNode* const* items = nodes.begin();
    for (int i = nodes.Count() - 1; i >= count; --i)
        releaseNode(items[i]);
    m_arena.truncate(nodes.Node(), count);
}

void TatSyntaxParser::refuseRemarks(int inputPos) {
    if (OnRefuseRemarks) {
        OnRefuseRemarks(m_currentInclude, inputPos);
        refreshQuickDepth();
    }
    m_lastRemarkFound = 0;
}

void TatSyntaxParser::parseInput(TNoTerminalNodes& nodes, const grammar::Sequence& seq, int inputPos,
                                 int ruleIndex, TParsingResults& R) {
    if (!enterSequence(inputPos, ruleIndex, R)) return;
    ScopeExit depthScope([&] { --m_depth; });

    SequenceState s{nodes, R, ruleIndex, inputPos, ruleIndex, 1, false, srNotDefined, QChar(), true};
    skipRemarks(s.ip, R);

    // The sequence's tokens, closed by an end token, each matched by the step for its
    // kind. The steps are reached through a table of labels, indexed by the kind, which
    // costs half what the jump of a switch does on every token. Only the tokens that
    // parse a sub-sequence can meet the nesting bound; after them a parse stopped there
    // ends here.
    static const void* const steps[] = {
        &&optional,     // ttOptional
        &&replicate,    // ttReplicate
        &&choice,       // ttAchoice
        &&rule,         // ttNoTerminal
        &&literal,      // ttLiterate
        &&character,    // ttNumeric
        &&character,    // ttAlfabetic
        &&characters,   // ttSpecial
        &&spaces,       // ttSpaces
        &&lineBreak,    // ttLineFeed
        &&lineBreak,    // ttSameLine
        &&characters,   // ttString
        &&characters,   // ttAnything
        &&characters,   // ttCustom
        &&oneCharacter, // ttCharacter
        &&sequenceEnd,  // grammar::ttSequenceEnd
        &&unknownRule,  // grammar::ttUnknownRule
        &&grammarFault, // grammar::ttGrammarFault
        &&optionalRun,  // grammar::ttOptionalRun
        &&ruleRun,      // grammar::ttRuleRun
    };
    static_assert(std::size(steps) == grammar::ttRuleRun + 1);
    const grammar::Token* tk = m_tokens + seq.first;
next:
    goto* steps[tk->type];
oneCharacter: // the commonest step goes straight on to the next token's
    // A character token before the end of the input is one comparison; at the end the
    // step of every character token takes it.
    if (s.ip > currentEnd()) goto character;
    if (asciiUpper(m_data[s.ip - 1].unicode()) != tk->ch) {
        s.result = srIncorrect; // s.ip points at the offending character
        s.sp = tk->pos;
        goto finished;
    }
    ++s.ip;
    skipRemarks(s.ip, R);
    goto* steps[(++tk)->type];
character:
    matchCharacter(s, *tk);
    if (s.result != srNotDefined) goto finished;
    goto* steps[(++tk)->type];
characters:
    runOutOfLine<&TatSyntaxParser::matchCharacters>(s, *tk);
    goto matched;
spaces:
    matchSpaces(s);
    goto matched;
lineBreak:
    runOutOfLine<&TatSyntaxParser::matchLineBreak>(s, *tk);
    goto matched;
optionalRun:
    if (takeEmptyRun(s, tk)) goto next;
optional:
    if (matchOptional(s, *tk)) goto advance;
    goto nested;
ruleRun:
    if (takeEmptyRun(s, tk)) goto next;
    goto rule;
sequenceEnd: // the end token stands after the sequence's text
    finishMatched(s, inputEnded(s.ip, s.result, R) ? srCorrect : srOverFlow, tk->pos);
    return;
replicate:
    if (matchReplicate(s, *tk)) goto advance;
    goto nested;
unknownRule:
    throwUnknownRule(tk->value);
choice:
    if (matchChoice(s, *tk)) goto advance;
    goto nested;
grammarFault:
    throwGrammarFault(tk->value);
rule:
    if (matchRule(s, *tk)) goto advance;
    goto nested;
literal:
    if (matchLiteral(s, *tk)) goto advance;
nested:
    if (s.result == srNotDefined && m_depthExceeded) s.result = srIncorrect;
matched:
    if (s.result != srNotDefined) goto finished;
advance:
    ++tk;
    goto next;
finished:
    finishSequence(s);
}

void TatSyntaxParser::throwUnknownRule(int index) {
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void TatSyntaxParser::throwGrammarFault(int fault) {
    throw EParserError(m_program->faults[static_cast<size_t>(fault)]);
}

void TatSyntaxParser::parseRuleSequence(TNoTerminalNodes& nodes, const grammar::Sequence& seq, int inputPos,
                                        int ruleIndex, TParsingResults& R) {
    parseRuleSequenceSteps(nodes, seq, inputPos, ruleIndex, R, false);
}

void TatSyntaxParser::parseCandidateRule(TNoTerminalNodes& nodes, const grammar::Sequence& seq, int inputPos,
                                         int ruleIndex, TParsingResults& R) {
    parseRuleSequenceSteps(nodes, seq, inputPos, ruleIndex, R, true);
}

void TatSyntaxParser::parseRuleSequenceSteps(TNoTerminalNodes& nodes, const grammar::Sequence& seq,
                                             int inputPos, int ruleIndex, TParsingResults& R,
                                             bool candidate) {
    if (!enterSequence(inputPos, ruleIndex, R)) return;
    ScopeExit depthScope([&] { --m_depth; });
    SequenceState s{nodes, R, ruleIndex, inputPos, ruleIndex, 1, false, srNotDefined, QChar(), true};
    // A candidate's character opens no remark (see choiceCandidates): there is none to skip.
    if (!candidate) skipRemarks(s.ip, R);
    // The rounds of parseInput's loop: the token, then the end of the sequence.
    if (!m_depthExceeded)
        static_cast<void>(matchRule(s, m_tokens[seq.first], candidate && seq.ruleStartKnown));
    if (s.result == srNotDefined) {
        if (!m_depthExceeded) {
            finishMatched(s, inputEnded(s.ip, s.result, R) ? srCorrect : srOverFlow, seq.length + 1);
            return;
        }
        s.result = srIncorrect;
    }
    finishSequence(s);
}

// Too deep: the whole parse fails here, at this input position.
void TatSyntaxParser::failTooDeep(int inputPos, int ruleIndex, TParsingResults& R) {
    if (!m_depthExceeded) {
        m_depthExceeded = true;
        refreshDepthLimit();
        refreshQuickDepth();
        recordFurthest(R, inputPos, ruleIndex, srIncorrect);
    }
    setOutcome(R, srIncorrect, inputPos, 1);
}

// Hands the sequence's outcome to the caller and remembers the furthest failure.
void TatSyntaxParser::finishSequence(const SequenceState& s) {
    handOnOutcome(s, s.result, s.sp, s.suggestion);
}

// finishSequence for a sequence that has matched all its tokens: no step has set a
// suggestion (each one that does ends the sequence with a failure).
void TatSyntaxParser::finishMatched(const SequenceState& s, TSyntaxResult result, int syntaxPos) {
    handOnOutcome(s, result, syntaxPos, QChar());
}

void TatSyntaxParser::handOnOutcome(const SequenceState& s, TSyntaxResult result, int syntaxPos,
                                    QChar suggestion) {
    TParsingResults& R = s.R;
    R.Result = result;
    R.InputPos = s.ip;
    R.SyntaxPos = syntaxPos;
    R.Suggestion = suggestion;
    // Most sequences end short of the furthest position: that test goes first.
    if (s.ip > R.MaxInputPos && result != srCorrect && !m_depthExceeded) {
        R.NoTerminalIndex = s.reportedRule;
        R.MaxInputPos = s.ip;
        R.LastResult = result;
    }
}

// One character of the input against a character or class token.
void TatSyntaxParser::matchCharacter(SequenceState& s, const grammar::Token& tk) {
    if (inputEnded(s.ip, s.result, s.R)) {
        s.endOfInput = true;
        s.result = srIncomplete;
        if (tk.type == ttCharacter && s.allowSuggestion) s.suggestion = QChar(tk.ch);
        s.sp = tk.pos;
        return;
    }
    if (!matchesCharacterToken(tk, m_data[s.ip - 1])) {
        s.result = srIncorrect; // s.ip points at the offending character
        s.sp = tk.pos;
        return;
    }
    ++s.ip;
    skipRemarks(s.ip, s.R);
}

// One character of the input against a character, class, lexeme or string
// token (a string token reads the whole quoted text).
void TatSyntaxParser::matchCharacters(SequenceState& s, const grammar::Token& tk) {
    if (inputEnded(s.ip, s.result, s.R)) {
        s.endOfInput = true;
        s.result = srIncomplete;
        if (tk.type == ttCharacter && s.allowSuggestion) s.suggestion = QChar(tk.ch);
        if (tk.type == ttString) s.suggestion = QChar();
        s.sp = tk.pos;
        return;
    }
    const int charPos = s.ip;
    const QChar c = m_data[s.ip - 1];
    ++s.ip;
    bool ok = true;
    switch (tk.type) {
    case ttCharacter:
    case ttNumeric:
    case ttAlfabetic:
        ok = matchesCharacterToken(tk, c);
        break;
    case ttSpecial:
        if (c.unicode() <= 32) {
            ok = true;
        } else if (c == u'(' || c == u';') {
            s.ip = charPos; // accepted but left for the next token
        } else {
            ok = false;
        }
        break;
    case ttAnything:
        s.allowSuggestion = false;
        break;
    case ttCustom:
        if (tk.value >= 0) {
            ok = m_customLexemes[static_cast<size_t>(tk.value)].contains(c);
        } else {
            const TNoTerminal* rule = (s.ruleIndex >= 0 && s.ruleIndex < m_noTerminals->Count())
                                          ? m_noTerminals->Items(s.ruleIndex)
                                          : nullptr;
            ok = rule && rule->OnAcceptCharacter && rule->OnAcceptCharacter(s.nodes.Node(), s.ip - 1);
            refreshQuickDepth();
        }
        break;
    case ttString: {
        if (c != m_stringDelimitter) {
            ok = false;
            break;
        }
        const int end = currentEnd();
        for (;;) {
            if (s.ip > end) {
                s.result = srIncomplete;
                s.suggestion = QChar();
                s.endOfInput = true;
                if (!m_currentInclude && (m_unterminatedString == 0 || charPos < m_unterminatedString))
                    m_unterminatedString = charPos;
                break;
            }
            const QChar d = m_data[s.ip - 1];
            ++s.ip;
            if (d == m_stringDelimitter) {
                if (s.ip <= end && m_data[s.ip - 1] == m_stringDelimitter) {
                    ++s.ip; // a doubled delimiter stands for one
                    continue;
                }
                break;
            }
        }
        if (s.result == srIncomplete) s.sp = tk.pos;
        break;
    }
    default:
        break;
    }
    if (!ok) {
        s.result = srIncorrect;
        s.ip = charPos; // point at the offending character
        s.sp = tk.pos;
    } else if (s.ip > charPos && tk.type != ttCustom) {
        // Remarks are skipped after a character the token took, not after one
        // it refused, so a remark handler never sees a failed look-ahead. A
        // string literal takes its characters without skipping any: remarks
        // are skipped after its closing delimiter, as after any other token.
        skipRemarks(s.ip, s.R);
    }
}

// Any run of white space (none included).
void TatSyntaxParser::matchSpaces(SequenceState& s) {
    s.allowSuggestion = false;
    if (s.ip == m_blanksFrom && m_blanksEnd > 0 && !m_continueOnRemarks) {
        s.ip = m_blanksEnd;
        return;
    }
    for (;;) {
        if (inputEnded(s.ip, s.result, s.R)) {
            s.endOfInput = true;
            break;
        }
        if (m_data[s.ip - 1].unicode() > 32) break;
        ++s.ip;
        skipRemarks(s.ip, s.R);
    }
}

// White space that holds a line break (ttLineFeed) or none (ttSameLine).
void TatSyntaxParser::matchLineBreak(SequenceState& s, const grammar::Token& tk) {
    const int startIp = s.ip;
    if (s.endOfInput) {
        s.result = srIncomplete;
        s.sp = tk.pos;
        return;
    }
    const bool sameLine = tk.type == ttSameLine;
    bool ok = true;
    bool sawBreak = false;
    // Past the end of the text the character counts as code 0.
    const char16_t first = s.ip <= currentEnd() ? m_data[s.ip - 1].unicode() : 0;
    if (first > 32 || (sameLine && (first == 13 || first == 10))) {
        ok = false;
    } else {
        sawBreak = first == 13 || first == 10;
        if (s.ip <= currentEnd()) {
            ++s.ip;
            skipRemarks(s.ip, s.R);
        }
        for (;;) {
            if (inputEnded(s.ip, s.result, s.R)) {
                s.endOfInput = true;
                break;
            }
            const char16_t c = m_data[s.ip - 1].unicode();
            if (c > 32) break;
            if (c == 13 || c == 10) {
                if (sameLine) {
                    ok = false;
                    break;
                }
                sawBreak = true;
            }
            ++s.ip;
            skipRemarks(s.ip, s.R);
        }
        if (!sameLine && !sawBreak) ok = false;
    }
    if (!ok) {
        s.result = srIncorrect;
        s.ip = startIp - 1;
        s.sp = tk.pos;
    }
}

// An optional sub-sequence: its s.nodes stay only when it matched.
bool TatSyntaxParser::matchOptional(SequenceState& s, const grammar::Token& tk) {
    const std::int32_t run = m_starts[tk.value].classRun;
    if (run >= 0) {
        if (const int end = classRunEnd(run, s.ip)) {
            takeClassRun(s, end);
            s.allowSuggestion = true;
            return true;
        }
    }
    if (cannotStart(tk.value, s.ip, s.R, s.ruleIndex) ||
        cannotStartAfterBlanks(tk.value, s.ip, s.R, s.ruleIndex)) {
        refuseCheck(s.ip);
        s.allowSuggestion = false;
        return true;
    }
    const int count = s.nodes.Count();
    const grammar::Sequence& seq = m_sequences[tk.value];
    if (seq.singleRepetition && m_repetitionsInPlace)
        parseRepetitionSequence(s, seq);
    else
        parseSequence(s.nodes, tk.value, s.ip, s.ruleIndex, s.R);
    if (!m_depthExceeded && matched(s.R)) {
        s.ip = s.R.InputPos;
        s.allowSuggestion = true;
        m_lastRemarkFound = 0;
        return true;
    }
    refuseCheck(s.ip);
    restoreNodes(s.nodes, count);
    s.allowSuggestion = false;
    return false;
}

// parseInput's rounds for the one token, then the end of the sequence.
void TatSyntaxParser::parseRepetitionSequence(SequenceState& s, const grammar::Sequence& seq) {
    TParsingResults& R = s.R;
    if (!enterSequence(s.ip, s.ruleIndex, R)) return;
    ScopeExit depthScope([&] { --m_depth; });
    SequenceState t{s.nodes, R, s.ruleIndex, s.ip, s.ruleIndex, 1, false, srNotDefined, QChar(), true};
    skipRemarks(t.ip, R);
    const bool next = matchReplicate(t, m_tokens[seq.first]);
    if (!next && t.result == srNotDefined && m_depthExceeded) t.result = srIncorrect;
    if (next || t.result == srNotDefined) {
        t.endOfInput = inputEnded(t.ip, t.result, R);
        t.result = t.endOfInput ? srCorrect : srOverFlow;
        t.sp = seq.length + 1;
    }
    finishSequence(t);
}

// A sub-sequence once, then as often as it matches and takes input.
bool TatSyntaxParser::matchReplicate(SequenceState& s, const grammar::Token& tk) {
    if (m_starts[tk.value].charClass) {
        if (const int end = classRunEnd(tk.value, s.ip)) {
            takeClassRun(s, end);
            s.allowSuggestion = false;
            return true;
        }
    }
    int count = s.nodes.Count();
    parseSequence(s.nodes, tk.value, s.ip, s.ruleIndex, s.R);
    if (m_depthExceeded || !matched(s.R)) {
        refuseCheck(s.ip);
        restoreNodes(s.nodes, count);
        s.result = m_depthExceeded ? srIncorrect : s.R.Result;
        if (s.allowSuggestion) s.suggestion = s.R.Suggestion;
        s.ip = s.R.InputPos;
        s.sp = tk.pos + s.R.SyntaxPos;
        return false;
    }
    s.ip = s.R.InputPos;
    s.allowSuggestion = false;
    for (;;) {
        // The round just kept (the first one, or one that took input).
        if (&s.nodes == m_streamedNodes) [[unlikely]]
            keptRootRound(tk);
        if (m_targetPos > 0 && inputEnded(s.ip, s.result, s.R)) return false;
        if (cannotStart(tk.value, s.ip, s.R, s.ruleIndex) ||
            cannotStartAfterBlanks(tk.value, s.ip, s.R, s.ruleIndex)) {
            refuseCheck(s.ip);
            return true;
        }
        if (m_starts[tk.value].charClass) s.ip = readCharacterRun(tk.value, s.ip, s.ruleIndex, s.R);
        count = s.nodes.Count();
        const int switches = m_inputSwitches;
        parseSequence(s.nodes, tk.value, s.ip, s.ruleIndex, s.R);
        if (m_depthExceeded) {
            restoreNodes(s.nodes, count);
            s.result = srIncorrect;
            return false;
        }
        if (!matched(s.R)) {
            refuseCheck(s.ip);
            restoreNodes(s.nodes, count);
            return true;
        }
        if (s.R.InputPos <= s.ip && switches == m_inputSwitches) {
            // The body matched without consuming anything: another round would
            // match the same way forever.
            restoreNodes(s.nodes, count);
            return true;
        }
        s.ip = s.R.InputPos;
    }
}

void TatSyntaxParser::keptRootRound(const grammar::Token& tk) {
    // At depth 2 the rounds run in the sequence of an optional that the root's sequence
    // holds (a token's sequence is the only one that runs it), with the root's list: once
    // one round is kept, the repetition matches and so does the optional, which keeps
    // what it matched. Only the nesting bound could drop the round, and it fails the
    // whole parse.
    if (m_depth != 2 || m_depthExceeded ||
        std::find(m_finalRounds.begin(), m_finalRounds.end(), &tk) == m_finalRounds.end())
        return;
    m_inRootChildrenFinal = true;
    ScopeExit inHandler([this] { m_inRootChildrenFinal = false; });
    m_onRootChildrenFinal();
    refreshQuickDepth();
}

// The first alternative that matches; the failures combined when none does.
bool TatSyntaxParser::matchChoice(SequenceState& s, const grammar::Token& tk) {
    const int startIp = s.ip;
    bool anyFailure = false;
    TSyntaxResult combinedResult = srNotDefined;
    QChar combinedSuggestion;
    int combinedInputPos = s.ip;
    int combinedSyntaxPos = 0;
    // With the candidate mask, a run of alternatives that cannot start here is passed
    // over at once: skipping more than one changes the combined failure no further.
    std::uint64_t mask = 0;
    bool useMask = tk.count > 1 && choiceCandidates(tk, 0, s.ip, s.R, s.ruleIndex, mask);
    int a = 0;
    if (useMask && (mask & 1) == 0) {
        // The alternatives before the first candidate, passed over at once as in the loop.
        refuseCheck(s.ip);
        anyFailure = true;
        combinedResult = srIncorrect;
        a = mask == 0 ? tk.count : std::countr_zero(mask);
    }
    for (; a < tk.count; ++a) {
        const int alternative = m_choices[tk.value + a];
        if (useMask ? ((mask >> a) & 1) == 0
                    : tk.count > 1 && cannotStart(alternative, s.ip, s.R, s.ruleIndex)) {
            // The attempt would fail on this character as an incorrect input at s.ip,
            // which is all the combined failure below would take from it.
            refuseCheck(s.ip);
            if (!anyFailure) {
                anyFailure = true;
                combinedResult = srIncorrect;
                combinedSuggestion = QChar();
                combinedInputPos = s.ip;
                combinedSyntaxPos = 0; // a second failure always follows and clears it
            } else {
                combinedResult = srIncorrect;
                combinedSuggestion = QChar();
                combinedSyntaxPos = 0;
                if (s.ip != combinedInputPos) combinedInputPos = startIp;
            }
            if (useMask) {
                const std::uint64_t rest = mask >> a;
                if (rest == 0) break;
                a += std::countr_zero(rest) - 1; // the next candidate
            }
            continue;
        }
        const int count = s.nodes.Count();
        // The mask admitted the alternative: one of a rule reference is parsed without the
        // checks whose outcome that decides.
        if (const grammar::Sequence& seq = m_sequences[alternative];
            useMask && seq.singleRule && m_candidateChecksSpared)
            parseCandidateRule(s.nodes, seq, s.ip, s.ruleIndex, s.R);
        else
            parseSequence(s.nodes, alternative, s.ip, s.ruleIndex, s.R);
        if (m_depthExceeded) {
            restoreNodes(s.nodes, count);
            break;
        }
        if (matched(s.R)) {
            s.ip = s.R.InputPos;
            s.allowSuggestion = true;
            m_lastRemarkFound = 0;
            return true;
        }
        refuseCheck(s.ip);
        restoreNodes(s.nodes, count);
        if (!anyFailure) {
            anyFailure = true;
            combinedResult = s.R.Result;
            combinedSuggestion = s.R.Suggestion;
            combinedInputPos = s.R.InputPos;
            combinedSyntaxPos = s.R.SyntaxPos;
        } else if (s.R.Result == combinedResult && s.R.Result != srIncorrect) {
            if (s.R.Suggestion != combinedSuggestion) combinedSuggestion = QChar();
        } else {
            combinedResult = srIncorrect;
            combinedSuggestion = QChar();
            combinedSyntaxPos = 0;
            if (s.R.InputPos != combinedInputPos) combinedInputPos = startIp;
        }
        // The attempt may have moved the furthest position: decide the mask again.
        useMask = choiceCandidates(tk, a + 1, s.ip, s.R, s.ruleIndex, mask);
    }
    if (m_depthExceeded) {
        s.result = srIncorrect;
    } else {
        s.result = anyFailure ? combinedResult : srIncorrect;
        if (s.allowSuggestion) s.suggestion = combinedSuggestion;
        s.ip = combinedInputPos;
        s.sp = tk.pos + combinedSyntaxPos;
    }
    return false;
}

// A rule: a node of its own, which the rule's acceptance handler may still refuse.
bool TatSyntaxParser::matchRule(SequenceState& s, const grammar::Token& tk, bool startKnown) {
    const int rule = tk.value;              // a rule of the list (other indexes are compiled apart)
    const std::int32_t sequence = tk.count; // the rule's sequence
    const grammar::Sequence& seq = m_sequences[sequence];
    // A word, a sequence the next character lets match only empty, or a choice whose
    // candidate is that one character, is taken in one step. No such step applies while a
    // node handler is set, so each is decided before the node is made; an attempt they
    // take cannot fail on its first character either.
    const bool taken = seq.oneStep && (seq.wordRun >= 0      ? takeWord(seq, sequence, s.ip, rule, s.R)
                                       : seq.allOptional     ? matchesEmpty(seq, s.ip, rule, s.R)
                                       : seq.characterChoice ? takeCharacterChoice(seq, s.ip, rule, s.R)
                                                             : takeClassRunSequence(seq, s.ip, rule, s.R));
    if (!taken && ((!startKnown && cannotStart(sequence, s.ip, s.R, rule)) ||
                   (seq.characterChoice && keywordChoiceFails(seq, s.ip, rule, s.R)))) {
        // What the failed attempt below leaves, without a node made and dropped.
        refuseCheck(s.ip);
        if (s.allowSuggestion) s.suggestion = QChar();
        s.result = srIncorrect;
        s.sp = tk.pos;
        s.reportedRule = rule;
        return false;
    }
    const int count = s.nodes.Count();
    const int include = currentIncludeIndex();
    if (!m_nodeIndexesFit && !NodeArena::indexesFit(rule, include)) NodeArena::indexesDoNotFit(rule);
    TNoTerminalNode* node = m_arena.addChild(s.nodes.Node(), count, rule, s.ip, include);
    if (!taken) {
        if (OnNewNode) {
            OnNewNode(node);
            refreshQuickDepth();
        }
        parseInput(node->Nodes(), seq, s.ip, rule, s.R);
        if (currentIncludeIndex() != include) node->SetInputFinalPos(s.R.InputPos - 1); // raises
    }
    node->m_inputFinalPos = s.R.InputPos - 1;
    bool ok = taken || (!m_depthExceeded && matched(s.R));
    if (ok) {
        const TNoTerminal* target = m_rules[rule].get();
        if (target->OnAcceptNode) {
            ok = target->OnAcceptNode(node);
            refreshQuickDepth();
            if (!ok) s.R.Result = srIncorrect;
        }
    }
    if (ok) {
        s.ip = s.R.InputPos;
        s.allowSuggestion = true;
        m_lastRemarkFound = 0;
        return true;
    }
    if (!m_depthExceeded) refuseCheck(s.ip);
    restoreNodes(s.nodes, count);
    if (s.allowSuggestion) s.suggestion = s.R.Suggestion;
    s.result = m_depthExceeded ? srIncorrect : s.R.Result;
    s.ip = s.R.InputPos;
    s.sp = tk.pos;
    s.reportedRule = rule;
    return false;
}

// A literal sub-sequence, matched without s.nodes of its own.
bool TatSyntaxParser::matchLiteral(SequenceState& s, const grammar::Token& tk) {
    parseSequence(s.nodes, tk.value, s.ip, s.ruleIndex, s.R);
    if (!m_depthExceeded && (s.R.Result == srCorrect || s.R.Result == srOverFlow)) {
        s.ip = s.R.InputPos;
        s.allowSuggestion = true;
        m_lastRemarkFound = 0;
        return true;
    }
    if (!m_depthExceeded) refuseCheck(s.ip);
    if (s.allowSuggestion) s.suggestion = s.R.Suggestion;
    s.result = m_depthExceeded ? srIncorrect : s.R.Result;
    s.ip = s.R.InputPos;
    s.sp = tk.pos + s.R.SyntaxPos;
    return false;
}

// A repetition of one character of a class reads its run in one pass, up to the last
// character before the end of the input, a remark or a non-ASCII character; the
// rounds there are left to the caller. Each round it takes would have matched one
// character and recorded the position after it as the furthest one reached.
int TatSyntaxParser::readCharacterRun(int sequence, int from, int ruleIndex, TParsingResults& R) {
    const grammar::StartSet& set = m_starts[sequence];
    if (!set.charClass || m_depth >= m_quickDepth || m_targetPos > 0 || !m_savedInputs.empty() || from < 1)
        return from;
    const int last = currentEnd() - 1; // the last position a round may start at here
    int ip = from;
    while (ip <= last) {
        const char16_t c = m_data[ip - 1].unicode();
        const char16_t next = m_data[ip].unicode();
        if (c >= 128 || !set.first[c] || m_remarkStart[c] || (remarkCanStart(next))) break;
        ++ip;
        ++m_branchCount;
    }
    if (ip == from) return from;
    m_lastRemarkFound = 0;
    if (ip > R.MaxInputPos) {
        R.MaxInputPos = ip;
        R.NoTerminalIndex = ruleIndex;
        R.LastResult = srOverFlow;
    }
    return ip;
}

bool TatSyntaxParser::matchesEmpty(const grammar::Sequence& seq, int ip, int ruleIndex, TParsingResults& R) {
    // The checks are cannotStart and cannotStartAfterBlanks one level down, as inside
    // parseInput, with what they share tested once. What they record before one fails,
    // parseInput finds recorded and records no further.
    if (m_depth + 1 >= m_quickDepth || m_lastRemarkFound != 0 || ip < 1 || ip > currentEnd()) return false;
    const char16_t c = m_data[ip - 1].unicode();
    if (remarkCanStart(c)) return false;
    if ((seq.emptyMatch < 0 || c >= 128 ||
         !emptyAtOnce(m_emptyMatches[seq.emptyMatch], c, ip, ruleIndex, R)) &&
        !emptyTokenByToken(seq, c, ip, ruleIndex, R))
        return false;
    ++m_branchCount;
    setOutcome(R, srOverFlow, ip, seq.length + 1);
    recordFurthest(R, ip, ruleIndex, srOverFlow);
    return true;
}

bool TatSyntaxParser::emptyAtOnce(const grammar::EmptyMatch& match, char16_t c, int ip, int ruleIndex,
                                  TParsingResults& R) const {
    if (match.onFirst[c]) {
        // Every token's check passes it over on c; the first one records its failure.
        return ip <= R.MaxInputPos || recordFirstFailure(match.failRule, ip, R, ruleIndex);
    }
    if (!match.blankFirst[c]) return false;
    // Every token's check takes the blanks and passes it over on the character after them.
    // The empty rules after a word ask at one position in turn: the kept answer is read.
    const int after = firstAfterBlanks(ip);
    const char16_t next = m_blanksChar;
    if (after == 0 || next >= 128 || !match.afterBlanks[next]) return false;
    recordFurthest(R, after, failingRule(match.blankFailRule, ruleIndex), srIncorrect);
    return true;
}

bool TatSyntaxParser::emptyTokenByToken(const grammar::Sequence& seq, char16_t c, int ip, int ruleIndex,
                                        TParsingResults& R) const {
    int after = -1; // the first character after the blanks at ip, found when first asked
    char16_t next = 0;
    for (std::int32_t t = 0; t < seq.count; ++t) {
        const grammar::StartSet& set = m_starts[m_tokens[seq.first + t].value];
        if (set.skippable && c < 128 && !set.first[c] &&
            (ip <= R.MaxInputPos || recordFirstFailure(set, ip, R, ruleIndex)))
            continue;
        if (set.blankSkippable && after < 0) {
            after = firstAfterBlanks(ip);
            next = m_blanksChar;
        }
        if (!set.blankSkippable || after == 0 || next >= 128 || set.afterBlanks[next]) return false;
        recordFurthest(R, after, failingRule(set.blankFailRule, ruleIndex), srIncorrect);
    }
    return true;
}

bool TatSyntaxParser::takeEmptyRun(SequenceState& s, const grammar::Token*& tk) {
    // The checks matchesEmpty makes for each rule, one level down, are the strictest of
    // those the run's steps make.
    const int ip = s.ip;
    if (!m_emptyRunsAtOnce || m_depth + 1 >= m_quickDepth || m_lastRemarkFound != 0 || !m_nodeIndexesFit ||
        static_cast<unsigned>(ip - 1) >= static_cast<unsigned>(currentEnd()))
        return false;
    const char16_t c = m_data[ip - 1].unicode();
    if (c >= 128 || remarkCanStart(c)) return false;
    const grammar::EmptyRun& run = m_emptyRuns[tk->ch];
    // An acceptance handler may refuse a rule's node or change what the later steps see.
    for (std::uint32_t rules = run.ruleMask; rules != 0; rules &= rules - 1)
        if (m_rules[tk[std::countr_zero(rules)].value]->OnAcceptNode) return false;
    if (!emptyAtOnce(m_emptyMatches[run.match], c, ip, s.ruleIndex, s.R)) return false;
    // What the steps leave: each rule's node, empty, and the outcome of the last rule's
    // empty match; the failures the later steps would record find the first one's taken.
    if (run.ruleMask != 0) {
        addEmptyRunNodes(s.nodes, tk, run.ruleMask, ip);
        setOutcome(s.R, srOverFlow, ip, run.syntaxPos);
    }
    s.allowSuggestion = run.endsWithRule;
    tk += run.length;
    return true;
}

void TatSyntaxParser::addEmptyRunNodes(TNoTerminalNodes& nodes, const grammar::Token* tk, std::uint32_t rules,
                                       int ip) {
    // One branch per rule taken.
    m_branchCount += m_arena.addEmptyLeaves(nodes.Node(), tk, rules, ip, currentIncludeIndex());
}

bool TatSyntaxParser::takeWord(const grammar::Sequence& seq, int sequence, int ip, int ruleIndex,
                               TParsingResults& R) {
    // The attempt descends two levels (the sequence, the alternative that takes the first
    // character) beside the skip checks' look-ahead.
    if (!oneStepAllowed(ip, 2)) return false;
    const int end = currentEnd();
    if (ip > end) return false;
    const char16_t first = m_data[ip - 1].unicode();
    // The word's first character and its rest by their class bits (none where a remark may
    // open); a class without one goes the exact way.
    if (first >= 128 || !(m_classChars[first] & m_starts[sequence].classBit)) return false;
    const std::uint8_t rest = m_starts[seq.wordRun].classBit;
    if (rest == 0) return takeWordFrom(seq, ip, ip + 1, ruleIndex, R);
    int p = ip + 1;
    char16_t c;
    for (;; ++p) {
        if (p > end) return false; // the word ends the input: the rounds end another way
        c = m_data[p - 1].unicode();
        if (c >= 128) return false;
        if (!(m_classChars[c] & rest)) break;
    }
    if (remarkCanStart(c)) return takeWordFrom(seq, ip, p, ruleIndex, R);
    takenWord(seq, ip, p, ruleIndex, R);
    return true;
}

void TatSyntaxParser::takenWord(const grammar::Sequence& seq, int ip, int end, int ruleIndex,
                                TParsingResults& R) {
    // What the steps record: the sequence, the alternative and each round of the run
    // count as branches; the alternative and then the run reach on past every earlier
    // failure (the first character's passed-over alternatives included), the input going
    // on after the word.
    m_branchCount += end - ip + 1;
    recordFurthest(R, end, ruleIndex, srOverFlow);
    setOutcome(R, srOverFlow, end, seq.length + 1);
}

bool TatSyntaxParser::takeWordFrom(const grammar::Sequence& seq, int ip, int from, int ruleIndex,
                                   TParsingResults& R) {
    // The rounds of the run read a character that may open a remark, where none opens, as
    // any other (see classRunEnd). After a word of one character, though, the skip check
    // of the run does not pass such a character over.
    if (!m_wordsPastRemarkOpeners) return false;
    const std::bitset<128>& rest = m_starts[seq.wordRun].first;
    const int end = currentEnd();
    int p = from;
    for (;; ++p) {
        if (p > end) return false;
        const char16_t c = m_data[p - 1].unicode();
        if (c >= 128) return false;
        if (remarkCanStart(c) && ((p == ip + 1 && !rest[c]) || findRemark(p) >= 0)) return false;
        if (!rest[c]) break;
    }
    takenWord(seq, ip, p, ruleIndex, R);
    return true;
}

std::uint64_t TatSyntaxParser::quickChoiceCandidates(const grammar::Token& choice, int ip,
                                                     const TParsingResults& R) const {
    // The sequence and the choice's candidate stay clear of the skip checks' look-ahead and
    // of the nesting bound; the character is not the input's last one.
    if (!m_characterChoicesAtOnce || !oneStepAllowed(ip, 2) || ip >= currentEnd()) return 0;
    const std::int32_t start = m_choiceMaskStart[choice.value];
    const char16_t c = m_data[ip - 1].unicode();
    if (start < 0 || c >= 128 || remarkCanStart(c)) return 0;
    const std::uint64_t candidates = m_choiceMasks[start + c];
    // The choice passes over the alternatives before the first candidate at once, recording
    // the failure the first one's attempt would record when it is beyond the furthest one;
    // one it cannot tell sends the choice the slow way.
    if ((candidates & 1) == 0 && ip > R.MaxInputPos &&
        m_starts[m_choices[choice.value]].failRule == grammar::FailsUnknown)
        return 0;
    return candidates;
}

bool TatSyntaxParser::takeCharacterChoice(const grammar::Sequence& seq, int ip, int ruleIndex,
                                          TParsingResults& R) {
    const grammar::Token& choice = m_tokens[seq.first];
    // No remark opens after the character either.
    std::uint64_t candidates = quickChoiceCandidates(choice, ip, R);
    if (candidates == 0 || remarkCanStart(m_data[ip].unicode())) return false;
    const char16_t c = m_data[ip - 1].unicode();
    // The candidate that takes c is one character, alone or as a literal (`+`, `">"`). Before
    // it may come literals that fail on their second character (`">="` on `> `): each is
    // attempted, as an alternative and a literal one level further down, and fails there;
    // the first one records that failure, beyond every earlier one.
    const char16_t next = m_data[ip].unicode();
    int literals = 0;
    bool candidateLiteral = false;
    int keyword = 0; // where a keyword candidate (`mod~`) leaves the input
    for (;; candidates &= candidates - 1) {
        if (candidates == 0) return false;
        const grammar::Sequence& alternative =
            m_sequences[m_choices[choice.value + std::countr_zero(candidates)]];
        const grammar::Token& tk = m_tokens[alternative.first];
        if (alternative.simple) {
            if (!takesAsciiCharacter(tk, c)) return false;
            break;
        }
        if (tk.type == ttCharacter && literals == 0) {
            keyword = keywordEnd(alternative, ip);
            if (keyword == 0) return false;
            break;
        }
        if (alternative.count != 1 || tk.type != ttLiterate) return false;
        const grammar::Sequence& literal = m_sequences[tk.value];
        if (literal.simple) {
            if (!takesAsciiCharacter(m_tokens[literal.first], c)) return false;
            candidateLiteral = true;
            break;
        }
        if (!literalFailsOnSecond(literal, c, next)) return false;
        ++literals;
    }
    // A literal is parsed a level further down.
    if ((candidateLiteral || literals > 0) && m_depth + 3 >= m_quickDepth) return false;
    // What the steps leave: the sequence and the candidate's alternative count as branches,
    // and so does the literal of each alternative attempted (one that failed included); the
    // candidate's match, the input going on after it, ends where the first failed literal
    // recorded its failure, or else reaches past every earlier failure (that of the
    // alternatives passed over included).
    m_branchCount += 2 + 2 * literals + (candidateLiteral ? 1 : 0);
    const int after = keyword != 0 ? keyword : ip + 1;
    recordFurthest(R, after, ruleIndex, literals > 0 ? srIncorrect : srOverFlow);
    setOutcome(R, srOverFlow, after, seq.length + 1);
    return true;
}

bool TatSyntaxParser::keywordChoiceFails(const grammar::Sequence& seq, int ip, int ruleIndex,
                                         TParsingResults& R) {
    const grammar::Token& choice = m_tokens[seq.first];
    const std::uint64_t candidates = quickChoiceCandidates(choice, ip, R);
    if (candidates == 0) return false;
    const char16_t c = m_data[ip - 1].unicode();
    // Each candidate is a keyword (`div~` on `do`) whose first character is c and that fails
    // on a later character of its, where its attempt records that failure. The choice's one
    // character alternative is then no candidate: passed over at ip, it makes the choice's
    // combined failure hand back ip, as the check that passes the whole attempt over does.
    const int end = currentEnd();
    std::uint64_t rest = candidates;
    for (; rest != 0; rest &= rest - 1) {
        const grammar::Token* tk =
            m_tokens + m_sequences[m_choices[choice.value + std::countr_zero(rest)]].first;
        if (tk->type != ttCharacter || tk->ch != asciiUpper(c)) return false;
        int p = ip;
        do {
            ++p, ++tk;
            // The steps look for a remark after each character taken.
            if (p > end || m_remarkStop[m_data[p - 1].unicode() & 0xFF]) return false;
        } while (tk->type == ttCharacter && asciiUpper(m_data[p - 1].unicode()) == tk->ch);
        if (tk->type != ttCharacter) return false;
    }
    // What the steps leave: the sequence and each attempt count as branches, and each
    // attempt records its failure where it is beyond the furthest one. (The attempts are
    // counted in the loop: std::popcount is a library call without the POPCNT instruction.)
    ++m_branchCount;
    for (rest = candidates; rest != 0; rest &= rest - 1) {
        ++m_branchCount;
        const grammar::Token* tk =
            m_tokens + m_sequences[m_choices[choice.value + std::countr_zero(rest)]].first;
        int p = ip + 1;
        while (asciiUpper(m_data[p - 1].unicode()) == (++tk)->ch)
            ++p;
        recordFurthest(R, p, ruleIndex, srIncorrect);
    }
    return true;
}

int TatSyntaxParser::keywordEnd(const grammar::Sequence& alternative, int ip) const {
    // Each position the steps read is within the text and opens no remark, so that looking
    // for one there (after each character taken) finds none.
    const int end = currentEnd();
    const auto clear = [this, end](int p) {
        return p <= end && !m_remarkStop[m_data[p - 1].unicode() & 0xFF];
    };
    const grammar::Token* tk = m_tokens + alternative.first;
    for (; tk->type == ttCharacter; ++tk, ++ip)
        if (asciiUpper(m_data[ip - 1].unicode()) != tk->ch || !clear(ip + 1)) return 0;
    if (tk->type != ttSpecial || tk[1].type != grammar::ttSequenceEnd) return 0;
    // The special token takes a blank, and accepts `(` or `;` without taking it.
    const char16_t c = m_data[ip - 1].unicode();
    if (c <= 32) return clear(ip + 1) ? ip + 1 : 0;
    return c == u'(' || c == u';' ? ip : 0;
}

bool TatSyntaxParser::literalFailsOnSecond(const grammar::Sequence& literal, char16_t c,
                                           char16_t next) const {
    if (literal.count < 2) return false;
    const grammar::Token* const tk = m_tokens + literal.first;
    return tk[0].type == ttCharacter && tk[0].ch == asciiUpper(c) && tk[1].type == ttCharacter &&
           tk[1].ch != asciiUpper(next);
}

bool TatSyntaxParser::takeFlatSequence(const grammar::Sequence& seq, int from, int ruleIndex,
                                       TParsingResults& R) {
    if (!m_flatSequencesAtOnce || m_depth >= m_depthLimit) return false;
    // Each position the later steps read is within the text and opens no remark, so that
    // looking for one there (after each character taken) finds none.
    const int end = currentEnd();
    const auto clear = [this, end](int p) {
        return p <= end && !m_remarkStop[m_data[p - 1].unicode() & 0xFF];
    };
    int ip = from;
    TSyntaxResult result = srOverFlow;                   // the input goes on after the sequence
    const grammar::Token* tk = m_tokens + seq.first + 1; // after the first token's blanks
    for (; tk->type != grammar::ttSequenceEnd; ++tk) {
        if (tk->type == ttCharacter) {
            if (asciiUpper(m_data[ip - 1].unicode()) != tk->ch) {
                result = srIncorrect; // at the offending character
                break;
            }
            ++ip;
            if (!clear(ip)) return false;
        } else {
            while (m_data[ip - 1].unicode() <= 32) {
                ++ip;
                if (!clear(ip)) return false;
            }
        }
    }
    // What the steps leave: the sequence counts as a branch, and its outcome at the token it
    // stopped at (the end token when it matched) is the furthest one when it reaches beyond.
    ++m_branchCount;
    setOutcome(R, result, ip, tk->pos);
    recordFurthest(R, ip, ruleIndex, result);
    return true;
}

bool TatSyntaxParser::takeClassRunSequence(const grammar::Sequence& seq, int ip, int ruleIndex,
                                           TParsingResults& R) {
    // The sequence and the empty run after the class run stay clear of the skip checks'
    // look-ahead and of the nesting bound.
    if (!m_classRunSequencesAtOnce || !oneStepAllowed(ip, 2)) return false;
    const grammar::Token* const tokens = m_tokens + seq.first;
    const std::int32_t run = seq.classRunToken;
    const grammar::StartSet& cls = m_starts[tokens[run].value];
    // The run, and the character after it, in ASCII and opening no remark (the steps look
    // for one after every character taken; one that may open there sends them the slow
    // way). A run to the end of the input ends the rounds another way. A character of the
    // class that opens no remark is told by one byte where the class has a bit.
    const int end = currentEnd();
    int p = ip;
    char16_t c;
    for (;; ++p) {
        if (p > end) return false;
        c = m_data[p - 1].unicode();
        if (c >= 128) return false;
        if (m_classChars[c] & cls.classBit) continue;
        if (remarkCanStart(c)) return false;
        if (!cls.first[c]) break;
    }
    if (p == ip) return false;
    // The optionals before the run cannot start with its first character (the grammar
    // tells); the first one's skip check records its failure at ip when that is beyond the
    // furthest one, which it must then know. The run's end, further on, takes its place.
    if (run > 0 && ip > R.MaxInputPos && m_starts[tokens[0].value].failRule == grammar::FailsUnknown)
        return false;
    // The empty run after it (a ttOptionalRun token) is passed over on c as takeEmptyRun
    // does: on c itself, where its first check finds the run's end recorded, or on the
    // character after the blanks, which records that failure where it is further on.
    int blankFailure = 0;
    std::int32_t blankFailRule = 0;
    if (run + 1 < seq.count) {
        if (!m_emptyRunsAtOnce || !m_nodeIndexesFit) return false;
        const grammar::EmptyMatch& match = m_emptyMatches[m_emptyRuns[tokens[run + 1].ch].match];
        if (!match.onFirst[c]) {
            if (!match.blankFirst[c]) return false;
            blankFailure = firstAfterBlanks(p);
            if (blankFailure == 0 || m_blanksChar >= 128 || !match.afterBlanks[m_blanksChar]) return false;
            blankFailRule = failingRule(match.blankFailRule, ruleIndex);
        }
    }
    // What the steps leave: the sequence and each character of the run count as branches,
    // the run reaches on past every earlier failure, and the sequence's match, the input
    // going on after it, ends where the run does.
    m_branchCount += p - ip + 1;
    recordFurthest(R, p, ruleIndex, srOverFlow);
    if (blankFailure != 0) recordFurthest(R, blankFailure, blankFailRule, srIncorrect);
    setOutcome(R, srOverFlow, p, seq.length + 1);
    return true;
}

int TatSyntaxParser::classRunEnd(int cls, int ip) const {
    if (!oneStepAllowed(ip, 0)) return 0;
    const grammar::StartSet& set = m_starts[cls];
    const std::uint8_t bit = set.classBit;
    const int end = currentEnd();
    int p = ip;
    for (; p <= end; ++p) {
        const char16_t c = m_data[p - 1].unicode();
        // Remarks are looked for after every character taken, and a character outside
        // ASCII after the run is left to the rounds (a handler may take it).
        if (c >= 128) return 0;
        // A character of the class that opens no remark, told by one byte.
        if (m_classChars[c] & bit) continue;
        if (remarkCanStart(c) && findRemark(p) >= 0) return 0;
        if (!set.first[c]) break;
    }
    // A run to the end of the input ends the rounds another way.
    return p == ip || p > end ? 0 : p;
}

void TatSyntaxParser::parseSimpleSequence(const grammar::Sequence& seq, int ip, int ruleIndex,
                                          TParsingResults& R) {
    // Exactly what parseInput does for a sequence of one such token.
    ++m_branchCount;
    const grammar::Token& tk = m_tokens[seq.first];
    TSyntaxResult result;
    QChar suggestion;
    int sp;
    skipRemarks(ip, R);
    if (inputEnded(ip, srNotDefined, R)) {
        result = srIncomplete;
        if (tk.type == ttCharacter) suggestion = QChar(tk.ch);
        sp = tk.pos;
    } else if (!matchesCharacterToken(tk, m_data[ip - 1])) {
        result = srIncorrect;
        sp = tk.pos;
    } else {
        ++ip;
        skipRemarks(ip, R);
        result = inputEnded(ip, srNotDefined, R) ? srCorrect : srOverFlow;
        sp = seq.length + 1;
    }
    R.Result = result;
    R.InputPos = ip;
    R.SyntaxPos = sp;
    R.Suggestion = suggestion;
    if (ip > R.MaxInputPos && result != srCorrect) {
        R.NoTerminalIndex = ruleIndex;
        R.MaxInputPos = ip;
        R.LastResult = result;
    }
}

// ---------------------------------------------------------------------------------
// Includes

void TatSyntaxParser::IncludeInput(const QString& name) {
    if (!m_processingRemarks)
        throw Exception(QStringLiteral("IncludeInput should only be called when processing input remarks"));
    m_savedInputs.push_back({m_currentInclude, m_currentInputPos, m_currentMaxInputPos, m_input});
    m_currentInputPos = 1;
    m_currentMaxInputPos = 0;
    ++m_inputSwitches;
    if (TInclude* existing = m_includes.FindByName(name)) {
        setCurrentInclude(existing);
        setCurrentBuffer(existing->InputBuffer);
        return;
    }
    QString text = m_input;
    void* info = nullptr;
    if (OnIncludeInput) OnIncludeInput(this, name, text, info);
    setCurrentInclude(m_includes.Add(name, info, text));
    setCurrentBuffer(text);
}

// ---------------------------------------------------------------------------------
// Tree scan

bool TatSyntaxParser::ScanSyntaxTree() {
    ScanNode(m_root);
    return true;
}

void TatSyntaxParser::ScanNode(TNoTerminalNode* node) {
    // Iterative depth-first walk, so the depth of the tree never reaches the native
    // stack. `next` is the next child to visit, counted in scan order.
    struct Frame {
        TNoTerminalNode* node;
        const TNoTerminal* rule;
        int next;
        bool reverse;
    };
    std::vector<Frame> stack;
    const TNoTerminals& rules = *m_noTerminals;
    const int ruleCount = rules.Count();
    auto enter = [&](TNoTerminalNode* n) {
        // The node's rule (n->NoTerminal()), read from this parser's rules directly.
        const int index = n->NoTerminalIndex();
        const TNoTerminal* rule = index >= 0 && index < ruleCount ? rules.Items(index) : nullptr;
        m_disableBranching = false;
        if (rule && rule->OnBeforeNodeScan) {
            m_scanningInputPos = n->InputInitialPos();
            rule->OnBeforeNodeScan(n);
        }
        // A node whose children are skipped is left at once (next = child count).
        const bool reverse = rule && rule->ReverseScanning();
        stack.push_back({n, rule, m_disableBranching ? n->Count() : 0, reverse});
    };
    enter(node);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const int count = top.node->Count();
        if (top.next < count) {
            const int index = top.reverse ? count - 1 - top.next : top.next;
            ++top.next;
            enter(top.node->Nodes().begin()[static_cast<size_t>(index)]);
            continue;
        }
        TNoTerminalNode* done = top.node;
        const TNoTerminal* rule = top.rule;
        stack.pop_back();
        if (rule && rule->OnAfterNodeScan) {
            m_scanningInputPos = done->InputFinalPos();
            rule->OnAfterNodeScan(done);
        }
    }
}

// ---------------------------------------------------------------------------------
// Queries and tree editing

bool TatSyntaxParser::TestInputString(int pos, const QString& text, bool caseSensitive) const {
    if (text.isEmpty()) return true;
    if (pos < 1 || pos - 1 + text.size() > m_input.size()) return false;
    const QStringView part = QStringView(m_input).mid(pos - 1, text.size());
    if (caseSensitive) return part == text;
    return part.toString().toLower() == text.toLower();
}

void TatSyntaxParser::ChangePositions(TNoTerminalNode* node, int delta) {
    const int oldFinal = node->InputFinalPos();
    // Nodes after the changed span move; nodes around it (its ancestors) grow. A node
    // starting on the span's last character is one that contains it (an ancestor of a
    // one-character node), so it grows rather than moves.
    auto shift = [&](TNoTerminalNode* n) {
        if (n == node) return;
        if (n->m_inputInitialPos > oldFinal) {
            n->m_inputInitialPos += delta;
            n->m_inputFinalPos += delta;
        } else if (n->m_inputFinalPos >= oldFinal) {
            n->m_inputFinalPos += delta;
        }
    };
    if (m_tempNodeList) {
        for (auto it = m_tempNodeList->rbegin(); it != m_tempNodeList->rend(); ++it)
            shift(*it);
        return;
    }
    // Children before their parent, without recursion.
    std::vector<std::pair<TNoTerminalNode*, int>> stack{{m_root, 0}};
    while (!stack.empty()) {
        auto& [n, next] = stack.back();
        if (next < n->Count()) {
            TNoTerminalNode* child = n->Nodes().begin()[static_cast<size_t>(next++)];
            stack.emplace_back(child, 0);
            continue;
        }
        TNoTerminalNode* done = n;
        stack.pop_back();
        shift(done);
    }
}

QString TatSyntaxParser::RebuildFromNodes() {
    std::vector<TNoTerminalNode*> list;
    {
        std::vector<TNoTerminalNode*> stack{m_root};
        while (!stack.empty()) {
            TNoTerminalNode* n = stack.back();
            stack.pop_back();
            list.push_back(n);
            for (int i = n->Count() - 1; i >= 0; --i)
                stack.push_back(n->Nodes().begin()[static_cast<size_t>(i)]);
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const TNoTerminalNode* a, const TNoTerminalNode* b) {
        return a->InputFinalPos() > b->InputFinalPos();
    });
    m_tempNodeList = &list;
    try {
        // Children first, then the node.
        std::vector<std::pair<TNoTerminalNode*, int>> stack{{m_root, 0}};
        while (!stack.empty()) {
            auto& [n, next] = stack.back();
            if (next < n->Count()) {
                TNoTerminalNode* child = n->Nodes().begin()[static_cast<size_t>(next++)];
                stack.emplace_back(child, 0);
                continue;
            }
            TNoTerminalNode* done = n;
            stack.pop_back();
            const TNoTerminal* rule = done->NoTerminal();
            if (rule && rule->OnNodeStringChange) done->ChangeNodeString(rule->OnNodeStringChange(done));
        }
    } catch (...) {
        m_tempNodeList = nullptr;
        throw;
    }
    m_tempNodeList = nullptr;
    return m_input;
}

TNoTerminalNode* TatSyntaxParser::FindNodeByPosition(int pos) const {
    if (pos < m_root->InputInitialPos() || pos > m_root->InputFinalPos())
        throw Exception(QStringLiteral("Tentativa de acessar uma posição inexistente no fonte"));
    TNoTerminalNode* node = m_root;
    for (;;) {
        TNoTerminalNode* next = nullptr;
        for (TNoTerminalNode* child : node->Nodes()) {
            if (child->InputInitialPos() <= pos && pos <= child->InputFinalPos()) {
                next = child;
                break;
            }
        }
        if (!next) return node;
        node = next;
    }
}

// ---------------------------------------------------------------------------------
// Position conversions

void GetRowColFromStrings(const QStringList& lines, int offset, int& row, int& col) {
    offset = std::max(offset, 0);
    qsizetype start = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype length = lines[i].size();
        if (offset <= start + length + 1) {
            row = static_cast<int>(i + 1);
            col = static_cast<int>(std::min<qsizetype>(offset - start + 1, length));
            return;
        }
        start += length + 2;
    }
    row = static_cast<int>(lines.size() + 1);
    col = 1;
}
} // namespace vorn
