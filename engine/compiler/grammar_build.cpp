#include "engine/compiler/grammar_build.h"

#include "platform/rtl/ascii_case.h"

#include <QHash>
#include <algorithm>
#include <bit>
#include <deque>
#include <span>
#include <string>
#include <utility>

namespace vorn::grammar {

namespace {

// The token kind of a one-character class of the notation: # digit, @ letter, ~ special
// character, $ string, % anything.
std::uint8_t characterClassKind(char16_t c) {
    switch (c) {
    case u'#':
        return ttNumeric;
    case u'@':
        return ttAlfabetic;
    case u'~':
        return ttSpecial;
    case u'$':
        return ttString;
    default:
        return ttAnything;
    }
}

// Tokenises syntax texts into a Program. Faults of the notation become fault tokens at
// the place they occur, so they are raised only when a parse reaches them.
class ProgramBuilder {
public:
    ProgramBuilder(ProgramTables& program, size_t ruleCount) : m_program(program), m_ruleCount(ruleCount) {}

    std::int32_t build(const QString& syntax, const QString& ruleName) {
        m_ruleName = ruleName;
        return compile(syntax, 0, syntax.size(), false);
    }

private:
    // Index of the closer matching the opener at `open`, nesting only the opener's own
    // kind and skipping double-quoted text; -1 when there is none before `to`.
    static int matchingCloser(const QString& s, int open, int to) {
        const QChar opener = s[open];
        const QChar closer = opener == u'[' ? u']' : opener == u'(' ? u')' : opener == u'{' ? u'}' : u'>';
        int depth = 1;
        bool quoted = false;
        for (int i = open + 1; i < to; ++i) {
            const QChar c = s[i];
            if (c == u'"') {
                quoted = !quoted;
            } else if (!quoted) {
                if (c == opener) {
                    ++depth;
                } else if (c == closer && --depth == 0) {
                    return i;
                }
            }
        }
        return -1;
    }

    std::int32_t fault(const char* format) {
        m_program.faults.push_back(QString::fromLatin1(format).arg(m_ruleName));
        return static_cast<std::int32_t>(m_program.faults.size() - 1);
    }

    std::int32_t compile(const QString& s, int from, int to, bool literal) {
        // The token list of each nesting level is kept for the next sequence compiled at
        // that level, so building a grammar allocates a few lists rather than one each.
        if (m_level == m_lists.size()) m_lists.emplace_back();
        std::vector<grammar::Token>& tokens = m_lists[m_level++];
        tokens.clear();
        int p = from;
        while (p < to) {
            const char16_t c = s[p].unicode();
            grammar::Token t;
            t.pos = p - from + 1;
            if (literal) {
                t.type = ttCharacter;
                t.ch = asciiUpper(c);
                tokens.push_back(t);
                ++p;
                continue;
            }
            switch (c) {
            case u'[':
            case u'(':
            case u'{':
            case u'<': {
                const int close = matchingCloser(s, p, to);
                if (close < 0) {
                    t.type = grammar::ttGrammarFault;
                    t.value = fault("Incorrect grammar. Subexpression not terminated on '%1'");
                    tokens.push_back(t);
                    p = to;
                    break;
                }
                if (close == p + 1) {
                    t.type = grammar::ttGrammarFault;
                    t.value = fault("Incorrect grammar. Subexpression is empty on '%1'");
                    tokens.push_back(t);
                    p = to;
                    break;
                }
                if (c == u'[' || c == u'(') {
                    t.type = c == u'[' ? ttOptional : ttReplicate;
                    t.value = compile(s, p + 1, close, false);
                } else if (c == u'{') {
                    t.type = ttAchoice;
                    compileChoice(s, p + 1, close, t);
                } else {
                    bool ok = false;
                    const int index = QStringView(s).mid(p + 1, close - p - 1).toInt(&ok);
                    t.value = ok ? index : -1;
                    const bool known = t.value >= 0 && static_cast<size_t>(t.value) < m_ruleCount;
                    t.type = known ? std::uint8_t{ttNoTerminal} : grammar::ttUnknownRule;
                }
                tokens.push_back(t);
                p = close + 1;
                break;
            }
            case u'"': {
                const int close = s.indexOf(u'"', p + 1);
                if (close < 0 || close >= to) {
                    t.type = grammar::ttGrammarFault;
                    t.value = fault("Incorrect grammar. Literal string not terminated on '%1'");
                    tokens.push_back(t);
                    p = to;
                    break;
                }
                t.type = ttLiterate;
                t.value = compile(s, p + 1, close, true);
                tokens.push_back(t);
                p = close + 1;
                break;
            }
            case u'#':
            case u'@':
            case u'~':
            case u'$':
            case u'%':
                t.type = characterClassKind(c);
                tokens.push_back(t);
                ++p;
                break;
            case u'&':
                t.type = ttCustom;
                if (p + 1 < to && s[p + 1] >= u'0' && s[p + 1] <= u'9') {
                    t.value = s[p + 1].unicode() - u'0';
                    p += 2;
                } else {
                    t.value = -1;
                    ++p;
                }
                tokens.push_back(t);
                break;
            case u' ':
                // A modifier counts only when another syntax character follows it.
                if (p + 2 < to && (s[p + 1] == u'\\' || s[p + 1] == u'^')) {
                    t.type = s[p + 1] == u'\\' ? ttLineFeed : ttSameLine;
                    p += 2;
                } else {
                    t.type = ttSpaces;
                    ++p;
                }
                tokens.push_back(t);
                break;
            default:
                t.type = ttCharacter;
                t.ch = asciiUpper(c);
                tokens.push_back(t);
                ++p;
                break;
            }
        }
        grammar::Sequence seq;
        seq.first = static_cast<std::int32_t>(m_program.tokens.size());
        seq.count = static_cast<std::int32_t>(tokens.size());
        seq.length = to - from;
        seq.simple = tokens.size() == 1 && (tokens[0].type == ttCharacter || tokens[0].type == ttNumeric ||
                                            tokens[0].type == ttAlfabetic);
        seq.singleRule = tokens.size() == 1 && tokens[0].type == ttNoTerminal;
        seq.singleRepetition = tokens.size() == 1 && tokens[0].type == ttReplicate;
        if (tokens.size() == 1 && tokens[0].type == ttAchoice && tokens[0].count > 1) {
            const auto alternatives = m_program.choices.begin() + tokens[0].value;
            seq.characterChoice =
                std::any_of(alternatives, alternatives + tokens[0].count, [this](std::int32_t alternative) {
                    return m_program.sequences[static_cast<size_t>(alternative)].simple;
                });
        }
        seq.flat = tokens.size() >= 2 && tokens[0].type == ttSpaces &&
                   std::all_of(tokens.begin(), tokens.end(), [](const grammar::Token& t) {
                       return t.type == ttSpaces || t.type == ttCharacter;
                   });
        seq.allOptional = std::all_of(tokens.begin(), tokens.end(),
                                      [](const grammar::Token& t) { return t.type == ttOptional; });
        if (tokens.size() >= 2 && tokens[0].type == ttSpaces) {
            if (tokens[1].type == ttCharacter) {
                seq.blankThen = tokens[1].ch;
                seq.blankThenPos = tokens[1].pos;
            } else if (tokens[1].type == ttLiterate) {
                // A literal's tokens are all characters; a mismatch on its first one
                // reports the literal's position plus that token's (1).
                const grammar::Sequence& literal = m_program.sequences[static_cast<size_t>(tokens[1].value)];
                if (literal.count > 0) {
                    seq.blankThen = m_program.tokens[static_cast<size_t>(literal.first)].ch;
                    seq.blankThenLiteral = true;
                    seq.blankThenPos =
                        tokens[1].pos + m_program.tokens[static_cast<size_t>(literal.first)].pos;
                }
            }
        }
        m_program.tokens.insert(m_program.tokens.end(), tokens.begin(), tokens.end());
        grammar::Token end;
        end.type = grammar::ttSequenceEnd;
        end.pos = seq.length + 1;
        m_program.tokens.push_back(end);
        m_program.sequences.push_back(seq);
        --m_level;
        return static_cast<std::int32_t>(m_program.sequences.size() - 1);
    }

    // Splits a choice at the `|` that are outside quotes and outside nested braces.
    void compileChoice(const QString& s, int from, int to, grammar::Token& t) {
        std::vector<std::pair<int, int>> parts;
        int depth = 0;
        bool quoted = false;
        int start = from;
        for (int i = from; i < to; ++i) {
            const QChar c = s[i];
            if (c == u'"') {
                quoted = !quoted;
            } else if (!quoted) {
                if (c == u'{') {
                    ++depth;
                } else if (c == u'}') {
                    --depth;
                } else if (c == u'|' && depth == 0) {
                    parts.emplace_back(start, i);
                    start = i + 1;
                }
            }
        }
        parts.emplace_back(start, to);
        std::vector<std::int32_t> alternatives;
        alternatives.reserve(parts.size());
        for (const auto& [a, b] : parts)
            alternatives.push_back(compile(s, a, b, false));
        t.value = static_cast<std::int32_t>(m_program.choices.size());
        t.count = static_cast<std::int32_t>(alternatives.size());
        m_program.choices.insert(m_program.choices.end(), alternatives.begin(), alternatives.end());
    }

    ProgramTables& m_program;
    size_t m_ruleCount;
    QString m_ruleName;
    std::deque<std::vector<grammar::Token>> m_lists; // by nesting level (stable references)
    size_t m_level = 0;
};

// Sequence::ruleStartKnown of every sequence of one rule reference. A choice's mask admits
// such a sequence for a character when the sequence cannot be skipped or starts with the
// character; the rule's sequence then cannot be passed over on it when it cannot be
// skipped either, or when its start set holds every character the sequence starts with.
void findRuleStartsKnown(ProgramTables& program) {
    for (size_t i = 0; i < program.sequences.size(); ++i) {
        grammar::Sequence& seq = program.sequences[i];
        if (!seq.singleRule) continue;
        const grammar::Token& tk = program.tokens[static_cast<size_t>(seq.first)];
        const grammar::StartSet& own = program.starts[i];
        const grammar::StartSet& rule = program.starts[static_cast<size_t>(tk.count)];
        seq.ruleStartKnown = !rule.skippable || (own.skippable && (own.first & ~rule.first).none());
    }
}

// The candidate masks of every choice token (see Program::choiceMasks).
void buildChoiceMasks(ProgramTables& program) {
    program.choiceMaskStart.assign(program.choices.size(), -1);
    program.choiceDepth.assign(program.choices.size(), 0);
    // The masks of each choice in the order the tokens first name it, in one table
    // taken at its full size.
    constexpr std::int32_t MasksPerChoice = 128;
    std::int32_t masked = 0;
    for (const grammar::Token& tk : program.tokens) {
        if (tk.type != ttAchoice || tk.count < 2 || tk.count > 64) continue;
        std::int32_t& start = program.choiceMaskStart[static_cast<size_t>(tk.value)];
        if (start < 0) start = MasksPerChoice * masked++;
    }
    program.choiceMasks.assign(static_cast<size_t>(MasksPerChoice * masked), 0);
    std::vector<bool> done(program.choices.size());
    for (const grammar::Token& tk : program.tokens) {
        if (tk.type != ttAchoice || tk.count < 2 || tk.count > 64) continue;
        const auto first = static_cast<size_t>(tk.value);
        if (done[first]) continue;
        done[first] = true;
        std::int32_t depth = 0;
        for (std::int32_t a = 0; a < tk.count; ++a)
            if (const grammar::StartSet& set =
                    program.starts[static_cast<size_t>(program.choices[first + a])];
                set.skippable)
                depth = std::max(depth, set.depth);
        program.choiceDepth[first] = depth;
        // Bit a is set for every character alternative a can start with, and for all of
        // them when it cannot be skipped.
        const std::span<std::uint64_t> masks(program.choiceMasks.data() + program.choiceMaskStart[first],
                                             MasksPerChoice);
        for (std::int32_t a = 0; a < tk.count; ++a) {
            const grammar::StartSet& set = program.starts[static_cast<size_t>(program.choices[first + a])];
            const std::uint64_t bit = std::uint64_t{1} << a;
            if (!set.skippable) {
                for (std::uint64_t& mask : masks)
                    mask |= bit;
                continue;
            }
            const std::uint64_t words[2] = {(set.first & std::bitset<128>(~std::uint64_t{0})).to_ullong(),
                                            (set.first >> 64).to_ullong()};
            for (int w = 0; w < 2; ++w)
                for (std::uint64_t rest = words[w]; rest != 0; rest &= rest - 1)
                    masks[static_cast<size_t>(64 * w + std::countr_zero(rest))] |= bit;
        }
    }
}

// The EmptyMatch of optional tokens checked in turn, given the sequences they make
// optional; the failures it names are the first token's.
grammar::EmptyMatch emptyMatchOf(const ProgramTables& program, const std::vector<std::int32_t>& optionals) {
    grammar::EmptyMatch match;
    match.onFirst.set();
    match.blankFirst.set();
    match.afterBlanks.set();
    for (const std::int32_t optional : optionals) {
        const grammar::StartSet& set = program.starts[static_cast<size_t>(optional)];
        const std::bitset<128> skipped = set.skippable ? ~set.first : std::bitset<128>();
        match.onFirst &= skipped;
        match.blankFirst &= set.blankSkippable ? ~skipped : std::bitset<128>();
        match.afterBlanks &= ~set.afterBlanks;
    }
    if (!optionals.empty()) {
        const grammar::StartSet& first = program.starts[static_cast<size_t>(optionals.front())];
        match.failRule = first.failRule;
        match.blankFailRule = first.blankFailRule;
    }
    return match;
}

// The EmptyMatch of every sequence of optional tokens.
void buildEmptyMatches(ProgramTables& program) {
    program.emptyMatches.clear();
    std::vector<std::int32_t> optionals;
    for (grammar::Sequence& seq : program.sequences) {
        if (!seq.allOptional || seq.count == 0) continue;
        optionals.clear();
        for (std::int32_t t = 0; t < seq.count; ++t)
            optionals.push_back(program.tokens[static_cast<size_t>(seq.first + t)].value);
        seq.emptyMatch = static_cast<std::int32_t>(program.emptyMatches.size());
        program.emptyMatches.push_back(emptyMatchOf(program, optionals));
    }
}

// Marks the empty runs of every sequence (see EmptyRun): each longest run of two or more
// tokens that can be passed over together.
void findEmptyRuns(ProgramTables& program) {
    constexpr size_t MaxRunTokens = 32; // EmptyRun::ruleMask
    for (const grammar::Sequence& seq : program.sequences) {
        std::int32_t t = 0;
        while (t < seq.count) {
            // The optional tokens the run's checks look at, in turn, and the rule whose failure
            // the first one's FailsInCaller names (-1: the sequence's own rule).
            std::vector<std::int32_t> optionals;
            std::int32_t firstRule = -1;
            grammar::EmptyRun run;
            std::int32_t end = t;
            for (; end < seq.count && static_cast<size_t>(end - t) < MaxRunTokens; ++end) {
                const grammar::Token& tk = program.tokens[static_cast<size_t>(seq.first + end)];
                if (tk.type == ttOptional) {
                    optionals.push_back(tk.value);
                    run.endsWithRule = false;
                    continue;
                }
                if (tk.type != ttNoTerminal) break;
                const grammar::Sequence& body = program.sequences[static_cast<size_t>(tk.count)];
                // A rule of no tokens records a failure of its own where it is the first.
                if (!body.allOptional || (body.count == 0 && optionals.empty())) break;
                if (optionals.empty()) firstRule = tk.value;
                for (std::int32_t b = 0; b < body.count; ++b)
                    optionals.push_back(program.tokens[static_cast<size_t>(body.first + b)].value);
                run.ruleMask |= std::uint32_t{1} << (end - t);
                run.syntaxPos = body.length + 1;
                run.endsWithRule = true;
            }
            if (end - t < 2 || program.emptyRuns.size() > 0xFFFF) {
                t = std::max(end, t + 1);
                continue;
            }
            grammar::EmptyMatch match = emptyMatchOf(program, optionals);
            if (firstRule >= 0) {
                const auto named = [&](std::int32_t failRule) {
                    return failRule == grammar::FailsInCaller ? firstRule : failRule;
                };
                match.failRule = named(match.failRule);
                match.blankFailRule = named(match.blankFailRule);
            }
            run.match = static_cast<std::int32_t>(program.emptyMatches.size());
            program.emptyMatches.push_back(match);
            run.length = end - t;
            grammar::Token& first = program.tokens[static_cast<size_t>(seq.first + t)];
            first.ch = static_cast<char16_t>(program.emptyRuns.size());
            first.type = first.type == ttOptional ? grammar::ttOptionalRun : grammar::ttRuleRun;
            program.emptyRuns.push_back(run);
            t = end;
        }
    }
}

// Marks the sequences that read a word (see Sequence::wordRun).
void findWords(ProgramTables& program) {
    for (grammar::Sequence& seq : program.sequences) {
        if (seq.count != 2) continue;
        const grammar::Token& choice = program.tokens[static_cast<size_t>(seq.first)];
        const grammar::Token& rest = program.tokens[static_cast<size_t>(seq.first + 1)];
        if (choice.type != ttAchoice || choice.count < 2 || choice.count > 64 || rest.type != ttOptional ||
            program.choiceMaskStart[static_cast<size_t>(choice.value)] < 0)
            continue;
        bool characters = true;
        for (std::int32_t a = 0; a < choice.count && characters; ++a) {
            const grammar::Sequence& alternative =
                program
                    .sequences[static_cast<size_t>(program.choices[static_cast<size_t>(choice.value + a)])];
            const grammar::Token& tk = program.tokens[static_cast<size_t>(alternative.first)];
            characters = alternative.simple && (tk.type != ttCharacter || tk.ch < 128);
        }
        if (characters) seq.wordRun = program.starts[static_cast<size_t>(rest.value)].classRun;
    }
}

// Marks the sequences that read a run of a class of characters with optionals around it
// (see Sequence::classRunToken). Runs after findEmptyRuns, whose run tokens it reads.
void findClassRunSequences(ProgramTables& program) {
    for (grammar::Sequence& seq : program.sequences) {
        const auto token = [&](std::int32_t t) -> const grammar::Token& {
            return program.tokens[static_cast<size_t>(seq.first + t)];
        };
        std::int32_t r = 0;
        while (r < seq.count && token(r).type == ttOptional)
            ++r;
        if (r == seq.count || token(r).type != ttReplicate) continue;
        const grammar::StartSet& run = program.starts[static_cast<size_t>(token(r).value)];
        if (!run.charClass) continue;
        // The optionals before the run are passed over by their skip checks on any character
        // of the class (and none is a class run that could take one).
        bool before = true;
        for (std::int32_t t = 0; t < r && before; ++t) {
            const grammar::StartSet& set = program.starts[static_cast<size_t>(token(t).value)];
            before = set.skippable && (set.first & run.first).none() &&
                     (set.classRun < 0 ||
                      (program.starts[static_cast<size_t>(set.classRun)].first & run.first).none());
        }
        if (!before) continue;
        // After the run: nothing, or one empty run (of optionals only) to the end.
        const std::int32_t rest = seq.count - r - 1;
        if (rest > 0) {
            const grammar::Token& tail = token(r + 1);
            if (tail.type != grammar::ttOptionalRun) continue;
            const grammar::EmptyRun& empty = program.emptyRuns[tail.ch];
            if (empty.length != rest || empty.ruleMask != 0) continue;
        }
        seq.classRunToken = r;
    }
}

// Gives the classes whose runs the parser reads in one step a bit each (see
// StartSet::classBit), classes of the same characters one bit, the words' characters
// first, as far as the bits go.
void assignClassBits(ProgramTables& program) {
    program.classChars.assign(128, 0);
    std::vector<std::pair<std::bitset<128>, std::uint8_t>> given;
    const auto assign = [&](std::int32_t cls) {
        grammar::StartSet& set = program.starts[static_cast<size_t>(cls)];
        if (set.classBit != 0) return;
        for (const auto& [characters, bit] : given)
            if (characters == set.first) set.classBit = bit;
        if (set.classBit != 0 || given.size() == 8) return;
        set.classBit = static_cast<std::uint8_t>(1U << given.size());
        given.emplace_back(set.first, set.classBit);
        for (size_t c = 0; c < 128; ++c)
            if (set.first[c]) program.classChars[c] |= set.classBit;
    };
    for (size_t s = 0; s < program.sequences.size(); ++s) {
        if (program.sequences[s].wordRun < 0) continue;
        assign(static_cast<std::int32_t>(s));
        assign(program.sequences[s].wordRun);
    }
    for (size_t s = 0; s < program.starts.size(); ++s)
        if (program.starts[s].classRun >= 0) assign(program.starts[s].classRun);
    for (const grammar::Token& tk : program.tokens)
        if (tk.type == ttReplicate && program.starts[static_cast<size_t>(tk.value)].charClass)
            assign(tk.value);
}

// Computes the start set of every sequence. A rule reached again while its own start
// set is being computed (left recursion) is treated as able to start anywhere.
class StartSetBuilder {
public:
    explicit StartSetBuilder(ProgramTables& program)
        : m_program(program), m_state(program.sequences.size(), 0), m_done(program.sequences.size()) {
        m_program.starts.assign(program.sequences.size(), grammar::StartSet());
    }

    void build() {
        for (size_t i = 0; i < m_program.sequences.size(); ++i)
            sequence(static_cast<std::int32_t>(i));
    }

private:
    static constexpr std::int32_t Unbounded = 1 << 20;

    struct Part {
        std::bitset<128> first;
        bool anyChar = false;
        bool nullable = false;
        std::int32_t depth = 0;
    };

    static Part anything() {
        Part p;
        p.anyChar = true;
        p.nullable = true;
        p.depth = Unbounded;
        return p;
    }

    Part sequence(std::int32_t index) {
        if (index < 0 || static_cast<size_t>(index) >= m_state.size()) return anything();
        const auto i = static_cast<size_t>(index);
        if (m_state[i] == 1) return anything();
        if (m_state[i] == 2) return m_done[i];
        m_state[i] = 1;
        const grammar::Sequence seq = m_program.sequences[i];
        Part result;
        result.nullable = true;
        std::int32_t depth = 0;
        for (std::int32_t t = 0; t < seq.count && result.nullable && !result.anyChar; ++t) {
            const Part part = token(m_program.tokens[static_cast<size_t>(seq.first + t)]);
            result.first |= part.first;
            result.anyChar = part.anyChar;
            result.nullable = part.nullable;
            depth = std::max(depth, part.depth);
        }
        result.depth = std::min(Unbounded, depth + 1);
        m_state[i] = 2;
        m_done[i] = result;
        grammar::StartSet& set = m_program.starts[i];
        set.first = result.first;
        set.nullable = result.nullable;
        set.skippable = !result.anyChar && !result.nullable && result.depth < Unbounded;
        set.depth = result.depth;
        set.charClass = set.skippable && seq.count == 1 &&
                        singleCharacter(m_program.tokens[static_cast<size_t>(seq.first)]);
        set.failRule = firstFailure(seq);
        blankStart(seq, set);
        classRun(seq, set);
        return result;
    }

    // StartSet::classRun: one repetition token whose sequence takes one character of a class.
    void classRun(const grammar::Sequence& seq, grammar::StartSet& set) {
        if (seq.count != 1) return;
        const grammar::Token& tk = m_program.tokens[static_cast<size_t>(seq.first)];
        if (tk.type != ttReplicate || tk.value < 0 || static_cast<size_t>(tk.value) >= m_state.size()) return;
        sequence(tk.value);
        if (m_state[static_cast<size_t>(tk.value)] == 2 &&
            m_program.starts[static_cast<size_t>(tk.value)].charClass)
            set.classRun = tk.value;
    }

    // StartSet::blankSkippable and what goes with it.
    void blankStart(const grammar::Sequence& seq, grammar::StartSet& set) {
        if (seq.count == 0) return;
        const grammar::Token& tk = m_program.tokens[static_cast<size_t>(seq.first)];
        if (tk.type == ttReplicate) {
            // The first round fails as the repeated sequence does.
            if (tk.value < 0 || static_cast<size_t>(tk.value) >= m_state.size()) return;
            sequence(tk.value);
            if (m_state[static_cast<size_t>(tk.value)] != 2) return;
            const grammar::StartSet& inner = m_program.starts[static_cast<size_t>(tk.value)];
            if (!inner.blankSkippable || inner.blankDepth + 1 >= Unbounded) return;
            set.blankSkippable = true;
            set.afterBlanks = inner.afterBlanks;
            set.blankFailRule = inner.blankFailRule;
            set.blankDepth = inner.blankDepth + 1;
            return;
        }
        if (tk.type != ttSpaces || seq.count < 2) return;
        const grammar::Token& next = m_program.tokens[static_cast<size_t>(seq.first + 1)];
        const std::int32_t failure = tokenFailure(next);
        const Part part = token(next);
        std::bitset<128> blanks;
        for (char16_t c = 0; c <= 32; ++c)
            blanks.set(c);
        if (failure == grammar::FailsUnknown || part.anyChar || part.nullable ||
            part.depth + 1 >= Unbounded || (part.first & blanks).any())
            return;
        set.blankSkippable = true;
        set.afterBlanks = part.first;
        set.blankFailRule = failure;
        set.blankDepth = part.depth + 1;
    }

    // StartSet::failRule of a sequence: what its first token records when it cannot take
    // the character (nothing before it can, the character being outside the start set).
    std::int32_t firstFailure(const grammar::Sequence& seq) {
        if (seq.count == 0) return grammar::FailsUnknown;
        const grammar::Token& tk = m_program.tokens[static_cast<size_t>(seq.first)];
        // Leading blanks take nothing (the character is no blank); the next token fails.
        if (tk.type == ttSpaces)
            return seq.count >= 2 && m_program.tokens[static_cast<size_t>(seq.first + 1)].type != ttSpaces
                       ? tokenFailure(m_program.tokens[static_cast<size_t>(seq.first + 1)])
                       : grammar::FailsUnknown;
        return tokenFailure(tk);
    }

    std::int32_t tokenFailure(const grammar::Token& tk) {
        switch (tk.type) {
        case ttCharacter:
        case ttNumeric:
        case ttAlfabetic:
        case ttLiterate:
            // A character, or a literal's first one, fails in the rule being parsed.
            return failsAtOnce(tk) ? grammar::FailsInCaller : grammar::FailsUnknown;
        case ttNoTerminal: {
            if (tk.value < 0 || static_cast<size_t>(tk.value) >= m_program.ruleSequence.size())
                return grammar::FailsUnknown;
            const std::int32_t inner = failureOf(m_program.ruleSequence[static_cast<size_t>(tk.value)]);
            return inner == grammar::FailsInCaller ? tk.value : inner;
        }
        case ttAchoice:
            // The first alternative is tried first and fails first.
            if (tk.count < 1) return grammar::FailsUnknown;
            return failureOf(m_program.choices[static_cast<size_t>(tk.value)]);
        case ttReplicate:
        case ttOptional:
            // The first round, or the optional text, is tried first (it cannot take the
            // character either) and fails first.
            return failureOf(tk.value);
        default:
            return grammar::FailsUnknown;
        }
    }

    // A character token, or a literal of at least one character (an empty one matches).
    bool failsAtOnce(const grammar::Token& tk) const {
        if (tk.type == ttCharacter || tk.type == ttNumeric || tk.type == ttAlfabetic) return true;
        return tk.type == ttLiterate && tk.value >= 0 &&
               static_cast<size_t>(tk.value) < m_program.sequences.size() &&
               m_program.sequences[static_cast<size_t>(tk.value)].count > 0;
    }

    // failRule of a sequence met while computing another (unknown under left recursion).
    std::int32_t failureOf(std::int32_t index) {
        if (index < 0 || static_cast<size_t>(index) >= m_state.size()) return grammar::FailsUnknown;
        sequence(index);
        if (m_state[static_cast<size_t>(index)] != 2) return grammar::FailsUnknown;
        return m_program.starts[static_cast<size_t>(index)].failRule;
    }

    bool singleCharacter(const grammar::Token& tk) const {
        if (tk.type == ttCharacter) return tk.ch < 128;
        if (tk.type == ttNumeric || tk.type == ttAlfabetic) return true;
        if (tk.type != ttAchoice || tk.count < 1) return false;
        for (std::int32_t a = 0; a < tk.count; ++a) {
            const auto alt = static_cast<size_t>(m_program.choices[static_cast<size_t>(tk.value + a)]);
            const grammar::Sequence& seq = m_program.sequences[alt];
            if (!seq.simple || !singleCharacter(m_program.tokens[static_cast<size_t>(seq.first)]))
                return false;
        }
        return true;
    }

    Part token(const grammar::Token& tk) {
        Part p;
        switch (tk.type) {
        case ttCharacter:
            if (tk.ch >= 128) return anything();
            p.first.set(tk.ch);
            p.first.set(asciiLower(tk.ch));
            return p;
        case ttNumeric:
            for (char16_t c = u'0'; c <= u'9'; ++c)
                p.first.set(c);
            return p;
        case ttAlfabetic:
            for (char16_t c = u'A'; c <= u'Z'; ++c) {
                p.first.set(c);
                p.first.set(asciiLower(c));
            }
            p.first.set(u'_');
            return p;
        case ttSpaces:
            for (char16_t c = 0; c <= 32; ++c)
                p.first.set(c);
            p.nullable = true;
            return p;
        case ttOptional: {
            p = sequence(tk.value);
            p.nullable = true;
            return p;
        }
        case ttReplicate:
        case ttLiterate:
            return sequence(tk.value);
        case ttAchoice: {
            p.nullable = false;
            for (std::int32_t a = 0; a < tk.count; ++a) {
                const Part alt = sequence(m_program.choices[static_cast<size_t>(tk.value + a)]);
                p.first |= alt.first;
                p.anyChar = p.anyChar || alt.anyChar;
                p.nullable = p.nullable || alt.nullable;
                p.depth = std::max(p.depth, alt.depth);
            }
            if (tk.count == 0) return anything();
            return p;
        }
        case ttNoTerminal:
            if (tk.value < 0 || static_cast<size_t>(tk.value) >= m_program.ruleSequence.size())
                return anything();
            return sequence(m_program.ruleSequence[static_cast<size_t>(tk.value)]);
        default: // special, anything, custom, string, line breaks, grammar faults
            return anything();
        }
    }

    ProgramTables& m_program;
    std::vector<std::uint8_t> m_state; // 0 not seen, 1 in progress, 2 done
    std::vector<Part> m_done;
};

// `name` lower-cased as QString::toLower does it, into `out`, whose buffer is reused: an
// ASCII name (every grammar's) is folded in place without a new string.
void lowerInto(QStringView name, QString& out) {
    out.resize(name.size());
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c >= 128) {
            out = name.toString().toLower();
            return;
        }
        to[i] = asciiLower(c);
    }
}

} // namespace

ReadGrammar readGrammar(const QStringList& lines) {
    ReadGrammar read;
    read.rules.reserve(static_cast<size_t>(lines.size()));
    QHash<QString, int> index; // lower-cased name -> first rule of that name
    index.reserve(lines.size());
    QString key;
    for (const QString& line : lines) {
        ReadRule rule;
        const int lt = line.indexOf(u'<');
        const int gt = line.indexOf(u'>');
        const int colon = gt >= 0 ? line.indexOf(u':', gt) : line.indexOf(u':');
        if (lt >= 0 && gt > lt) rule.ids = line.mid(lt + 1, gt - lt - 1);
        if (gt >= 0 && colon > gt)
            rule.reverseScanning = QStringView(line).mid(gt + 1, colon - gt - 1).contains(u'R');
        if (colon >= 0) rule.syntaxText = line.mid(colon + 1);
        lowerInto(rule.ids, key);
        if (!index.contains(key)) index.insert(key, static_cast<int>(read.rules.size()));
        read.rules.push_back(std::move(rule));
    }

    // Second pass: every <name> outside double quotes becomes <index>. The quote state
    // carries over from one rule to the next.
    bool quoted = false;
    std::u16string out; // the syntax being written, one buffer for every rule
    const auto append = [&out](QStringView text) {
        out.append(reinterpret_cast<const char16_t*>(text.data()), static_cast<size_t>(text.size()));
    };
    for (ReadRule& rule : read.rules) {
        const QString& s = rule.syntaxText;
        out.clear();
        qsizetype copied = 0; // the text before this is in `out`
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            if (c == u'"') {
                quoted = !quoted;
                continue;
            }
            if (quoted || c != u'<') continue;
            append(QStringView(s).mid(copied, i - copied));
            const qsizetype close = s.indexOf(u'>', i + 1);
            copied = s.size();
            if (close < 0) break; // an unterminated reference ends the syntax
            const QStringView name = QStringView(s).mid(i + 1, close - i - 1);
            lowerInto(name, key);
            const int target = index.value(key, -1);
            if (target < 0) read.unknown.push_back({rule.ids, name.toString()});
            // "<" target ">", the digits written backwards from the end of the buffer.
            char16_t text[16];
            qsizetype at = 16;
            text[--at] = u'>';
            unsigned value = target < 0 ? 0u - static_cast<unsigned>(target) : static_cast<unsigned>(target);
            do {
                text[--at] = static_cast<char16_t>(u'0' + value % 10);
                value /= 10;
            } while (value != 0);
            if (target < 0) text[--at] = u'-';
            text[--at] = u'<';
            out.append(text + at, static_cast<size_t>(16 - at));
            i = close;
            copied = close + 1;
        }
        if (copied < s.size()) append(QStringView(s).mid(copied));
        rule.syntax = QString(reinterpret_cast<const QChar*>(out.data()), static_cast<qsizetype>(out.size()));
    }
    return read;
}

ProgramTables compileTables(const std::vector<std::pair<QString, QString>>& rules) {
    ProgramTables tables;
    // Each syntax character makes at most one token and one sequence, and each sequence
    // one end token.
    size_t characters = 1;
    for (const auto& rule : rules)
        characters += static_cast<size_t>(rule.first.size()) + 1;
    tables.tokens.reserve(2 * characters);
    tables.sequences.reserve(characters);
    ProgramBuilder builder(tables, rules.size());
    tables.emptySequence = builder.build(QString(), QString());
    tables.ruleSequence.reserve(rules.size());
    for (const auto& [syntax, ids] : rules)
        tables.ruleSequence.push_back(builder.build(syntax, ids));
    for (grammar::Token& tk : tables.tokens)
        if (tk.type == ttNoTerminal) tk.count = tables.ruleSequence[static_cast<size_t>(tk.value)];
    StartSetBuilder(tables).build();
    findRuleStartsKnown(tables);
    buildChoiceMasks(tables);
    findWords(tables);
    buildEmptyMatches(tables);
    findEmptyRuns(tables);
    findClassRunSequences(tables);
    assignClassBits(tables);
    for (grammar::Sequence& seq : tables.sequences)
        seq.oneStep = seq.wordRun >= 0 || seq.allOptional || seq.characterChoice || seq.classRunToken >= 0;
    tables.skipDepth = 16;
    for (const grammar::StartSet& set : tables.starts) {
        if (set.skippable) tables.skipDepth = std::max(tables.skipDepth, set.depth);
        if (set.blankSkippable) tables.skipDepth = std::max(tables.skipDepth, set.blankDepth);
    }
    for (const std::int32_t depth : tables.choiceDepth)
        tables.skipDepth = std::max(tables.skipDepth, depth);
    return tables;
}

Program ProgramTables::view() const {
    Program program;
    program.tokens = Table<Token>(tokens);
    program.sequences = Table<Sequence>(sequences);
    program.choices = Table<std::int32_t>(choices);
    program.faults = Table<QString>(faults);
    program.ruleSequence = Table<std::int32_t>(ruleSequence);
    program.starts = Table<StartSet>(starts);
    program.emptyMatches = Table<EmptyMatch>(emptyMatches);
    program.choiceMaskStart = Table<std::int32_t>(choiceMaskStart);
    program.choiceMasks = Table<std::uint64_t>(choiceMasks);
    program.choiceDepth = Table<std::int32_t>(choiceDepth);
    program.emptyRuns = Table<EmptyRun>(emptyRuns);
    program.emptySequence = emptySequence;
    program.skipDepth = skipDepth;
    program.classChars = Table<std::uint8_t>(classChars);
    return program;
}

} // namespace vorn::grammar
