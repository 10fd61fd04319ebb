// The code generation the Pascal and Basic front ends share: program
// structure, statements, expressions and literals, argument lists and indexes.
// Name chains are generated in name_chains.cpp.

#include "engine/scripting/script_front_end.h"
#include "engine/compiler/syntax_parser.h"
#include "engine/model/engine_errors.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/scripting/front_end_internal.h"
#include "engine/scripting/scripter.h"
#include "platform/rtl/scope_exit.h"

#include <QLocale>
#include <QSysInfo>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn {

using namespace front_end_detail;

namespace {

constexpr const char* MainRoutineName = "___MAIN___";

// MainRoutineName as one shared string.
const QString& mainRoutineName() {
    static const QString name = QString::fromLatin1(MainRoutineName);
    return name;
}

int digitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return 0;
}

// A decimal literal of at most 15 significant digits whose power of ten lies
// within 22 of them: its digits and that power are both exact doubles, so one
// multiplication or division gives the correctly rounded value. False for any
// other text, which the general reader takes.
bool readShortDecimal(QStringView text, double& value) {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int kMaxPower = 22;
    const qsizetype n = text.size();
    qsizetype i = 0;
    std::uint64_t digits = 0;
    int significant = 0;
    int exponent = 0; // the power of ten of the last digit read
    const auto isDigit = [&](qsizetype at) { return at < n && text[at] >= u'0' && text[at] <= u'9'; };
    // Digits from `i` on; false when there are none or too many significant ones.
    const auto readDigits = [&](bool fraction) {
        if (!isDigit(i)) return false;
        for (; isDigit(i); ++i) {
            const int d = text[i].unicode() - u'0';
            if (fraction) --exponent;
            if (digits == 0 && d == 0) continue;
            if (++significant > 15) return false;
            digits = digits * 10 + std::uint64_t(d);
        }
        return true;
    };
    if (!readDigits(false)) return false;
    if (i < n && text[i] == u'.') {
        ++i;
        if (!readDigits(true)) return false;
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        const bool negative = i < n && text[i] == u'-';
        if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
        if (!isDigit(i)) return false;
        int power = 0;
        for (; isDigit(i); ++i) {
            power = power * 10 + (text[i].unicode() - u'0');
            if (power > 2 * kMaxPower + 15) return false;
        }
        exponent += negative ? -power : power;
    }
    if (i != n) return false;
    if (digits == 0) {
        value = 0;
        return true;
    }
    if (exponent < -kMaxPower || exponent > kMaxPower) return false;
    value =
        exponent >= 0 ? double(digits) * kPowersOfTen[exponent] : double(digits) / kPowersOfTen[-exponent];
    return true;
}

// A number literal read with "." as decimal separator. The short ones, nearly
// all in practice, are read here; the general reader pages in the locale code.
bool readDouble(const QString& text, double& value) {
    if (readShortDecimal(text, value)) return true;
    bool ok = false;
    value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(value);
}

// The bound of an array type written for a parameter: parameters get their
// values from the caller, so the bound must not be left on the stack.
bool isParameterArrayBound(const TNoTerminalNode* node, const TFrontEndDialect& dialect) {
    const TNoTerminalNode* array = node->ParentNode();
    if (dialect.arrayDecl < 0 || !array || array->NoTerminalIndex() != dialect.arrayDecl) return false;
    const TNoTerminalNode* type = array->ParentNode();
    const TNoTerminalNode* group = type ? type->ParentNode() : nullptr;
    return group && (group->NoTerminalIndex() == dialect.byRef || group->NoTerminalIndex() == dialect.byVal);
}

} // namespace

std::int32_t HexToInt(QStringView text) {
    std::uint32_t value = 0;
    for (qsizetype i = 1; i < text.size(); ++i)
        value = (value << 4) | std::uint32_t(digitValue(text[i]));
    return std::int32_t(value);
}

// ---------------------------------------------------------------- construction

TScriptFrontEnd::TScriptFrontEnd(TraDizedis* collection, const TFrontEndDialect& dialect,
                                 TRefactorClass refactorClass)
    : TraDizedi(collection, refactorClass), m_dialect(dialect) {
    Parser()->OnExtractRemark = [this](TatSyntaxParser* p, int first, int last) {
        extractSourceRemark(p, first, last);
    };
    for (int i = 0; i < OperatorCount; ++i) {
        const char* id = m_dialect.operators[i].id;
        const std::size_t length = std::strlen(id);
        if (length > 8) continue; // never matches
        std::uint64_t key = 0;
        for (std::size_t c = 0; c < length; ++c)
            key |= std::uint64_t(std::uint8_t(id[c])) << (8 * c);
        std::size_t slot = operatorSlotOf(key);
        while (m_operatorSlots[slot].code &&
               !(m_operatorSlots[slot].key == key && m_operatorSlots[slot].length == length))
            slot = (slot + 1) % OperatorSlots;
        if (!m_operatorSlots[slot].code)
            m_operatorSlots[slot] = {key, std::uint8_t(length), std::uint8_t(inOperNE + i)};
    }
    for (std::size_t i = 0; i < m_dialect.reservedWordCount; ++i) {
        const char* word = m_dialect.reservedWords[i];
        const std::size_t length = std::strlen(word);
        // Only identifiers of two to nine characters are compared with the words.
        if (length < 2 || length > MaxReservedLength) continue;
        const char first = word[0];
        if (first >= 'a' && first <= 'z')
            m_reservedStarts[first - 'a'] |= std::uint16_t(1u << length);
        else if (first >= 'A' && first <= 'Z')
            m_reservedStarts[first - 'A'] |= std::uint16_t(1u << length);
        std::uint64_t key = 0;
        bool ascii = true;
        for (std::size_t c = 0; c < length; ++c) {
            ascii = ascii && std::uint8_t(word[c]) < 0x80;
            key |= std::uint64_t(std::uint8_t(word[c]) & 0x7F) << (7 * c);
        }
        if (!ascii) continue; // ASCII text never equals it
        std::size_t slot = reservedSlotOf(key);
        while (m_reservedSlots[slot].length &&
               !(m_reservedSlots[slot].key == key && m_reservedSlots[slot].length == length))
            slot = (slot + 1) % ReservedSlots;
        m_reservedSlots[slot] = {key, std::uint8_t(length)};
    }
    resetState();
}

TScriptFrontEnd::~TScriptFrontEnd() = default;

void TScriptFrontEnd::hook(int rule, Handler before, Handler after) {
    if (rule < 0) return;
    if (std::size_t(rule) >= m_handlers.size()) m_handlers.resize(std::size_t(rule) + 1);
    m_handlers[std::size_t(rule)] = {before, after};
}

void TScriptFrontEnd::beginWalk() {
    TatSyntaxParser* parser = Parser();
    TNoTerminals& rules = parser->NoTerminals();
    // One more entry, without handlers, for a node of no rule.
    const std::size_t ruleCount = std::size_t(std::max(rules.Count(), 0));
    m_scanRules.assign(ruleCount + 1, RuleScan{});
    m_scanFlags.assign(ruleCount + 1, 0);
    m_expressionRule = SIZE_MAX;
    // The first rule of each kind a name's first three children have in the
    // walk's short path for a name alone.
    std::fill(std::begin(m_plainChainRules), std::end(m_plainChainRules), NoRuleIndex);
    const auto noteChainRule = [](int& entry, std::size_t rule) {
        if (entry == NoRuleIndex) entry = int(rule);
    };
    for (std::size_t i = 0; i < ruleCount; ++i) {
        RuleScan& r = m_scanRules[i];
        r.rule = rules.Items(int(i));
        if (i < m_handlers.size()) {
            r.before = m_handlers[i].before;
            r.after = m_handlers[i].after;
        }
        ScanFlags& f = m_scanFlags[i];
        if (r.rule->ReverseScanning()) f |= Reverse;
        if (r.before || r.rule->OnBeforeNodeScan) f |= RunsBefore;
        if (r.after || r.rule->OnAfterNodeScan) f |= RunsAfter;
        // An index list without children: its handlers do nothing with it,
        // so such a node (one after nearly every name) is passed over.
        if (r.before == &TScriptFrontEnd::beforeIndexing && r.after == &TScriptFrontEnd::afterIndexing) {
            f |= SkipsLeaf;
            noteChainRule(m_plainChainRules[2], i);
        }
        // An argument list without children (after nearly every name): what
        // its two handlers do with it is done at once (see walkTree).
        if (r.before == &TScriptFrontEnd::beforeArgList && r.after == &TScriptFrontEnd::afterArgList) {
            f |= EmptyArgList;
            noteChainRule(m_plainChainRules[1], i);
        }
        // A name whose only handler is afterId.
        if (f == RunsAfter && r.after == &TScriptFrontEnd::afterId) {
            f |= TakesName;
            noteChainRule(m_plainChainRules[0], i);
        }
        // The node the code of a name read or written hangs on: its before
        // handler takes the name just read from the identifier stack.
        if (r.before == &TScriptFrontEnd::beforeDataValCode) f |= ReadsName;
        if (r.before == &TScriptFrontEnd::beforeDataRefCode) f |= WritesName;
        if (r.before == &TScriptFrontEnd::beforeExpression && r.after == &TScriptFrontEnd::afterExpression)
            m_expressionRule = i;
        // A number literal and an operator (the leaves of nearly every expression):
        // what their after handlers do is done in the walk (see walkTree).
        if (f == RunsAfter && r.after == &TScriptFrontEnd::afterReal) f |= PushesNumber;
        if (f == RunsAfter && r.after == &TScriptFrontEnd::afterOperator) f |= TakesOperator;
    }
    // The characters a remark can begin with (either case), for tokenText.
    m_remarkStarts.reset();
    m_remarkStartsNonAscii = false;
    for (int i = 0; i < parser->Comments().Count(); ++i) {
        const QString& open = parser->Comments().Items(i).OpenString;
        if (open.isEmpty()) continue;
        const char16_t c = open[0].unicode();
        if (c >= 128) {
            m_remarkStartsNonAscii = true;
            continue;
        }
        m_remarkStarts.set(c);
        if (c >= 'a' && c <= 'z') m_remarkStarts.set(c - ('a' - 'A'));
        if (c >= 'A' && c <= 'Z') m_remarkStarts.set(c + ('a' - 'A'));
    }
    // The operators remembered by character are found again: the remarks
    // (which are never remembered) may have changed.
    std::fill(std::begin(m_singleOperators), std::end(m_singleOperators), 0);
    m_walk = WalkState::Begun;
    m_rootNext = 0;
}

void TScriptFrontEnd::endWalk() noexcept {
    m_walk = WalkState::Idle;
    m_rootNext = 0;
    m_streaming = false;
    m_deferReports = false;
    m_streamError = nullptr;
    m_deferredReport = DeferredReport{};
    m_identifierStack.clear(); // views of the scanned text
    // The table serves one compile: its memory goes back with the tree's.
    m_scanRules = {};
    m_scanFlags = {};
}

void TScriptFrontEnd::GenerateCode() {
    TNoTerminalNode* root = Parser()->Node();
    if (!root) return;
    ScopeExit walkEnd([this] { endWalk(); });
    if (m_streamError) {
        // The code generation of the routines done during the parse failed: the parse
        // succeeded, so that failure is the compile's, reported now as it would have
        // been had the whole tree been scanned here.
        const std::exception_ptr error = m_streamError;
        if (m_deferredReport.pending) {
            const DeferredReport report = m_deferredReport;
            m_deferredReport = DeferredReport{};
            if (report.runtime)
                TraDizedi::ReportRuntimeError(report.message);
            else
                TraDizedi::ReportCompileError(report.message, report.row, report.col);
        }
        std::rethrow_exception(error);
    }
    if (m_walk == WalkState::Idle) beginWalk();
    walkTree(true);
}

void TScriptFrontEnd::PrepareCodeDuringParse() {
    endWalk();
    TatSyntaxParser* parser = Parser();
    // Only a full compile of a script of its own, with the dialect's own grammar: a
    // silent compile goes on after a syntax error over what the parse kept, and a
    // debug script shares its symbols.
    if (!m_codeDuringParse || SilentCompilation() || IsDebugScript() ||
        !parser->NoTerminals().BuiltinProgram())
        return;
    // Nor when the host hooks the names the code does not know: it would be asked for
    // those of a routine even when the parse fails later. (A scripter of another kind
    // hooks none: the scripter interface's own hook does nothing.)
    if (const auto* scripter = dynamic_cast<const TatCustomScripter*>(Scripter());
        scripter && scripter->OnUnknownElement)
        return;
    m_streaming = true;
    parser->StreamNextParse([this] { rootChildrenFinal(); });
}

bool TScriptFrontEnd::mayHoldDirective() const {
    const QStringView input = Parser()->MainInput();
    const QLatin1String form(m_dialect.formDirective);
    const QLatin1String cls(m_dialect.classDirective);
    if (form.isEmpty() || cls.isEmpty()) return true;
    const auto opensDirective = [&](qsizetype at) {
        const QStringView rest = input.sliced(at);
        return rest.startsWith(form, Qt::CaseInsensitive) || rest.startsWith(cls, Qt::CaseInsensitive);
    };
    // The directives' first characters (remark openers, no letters: their case does not
    // change), looked for byte-wise by memchr and compared in full where found.
    const char firsts[] = {m_dialect.formDirective[0], m_dialect.classDirective[0]};
    const char* const bytes = reinterpret_cast<const char*>(input.utf16());
    const char* const end = bytes + input.size() * 2;
    const qsizetype lowByte = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 0 : 1;
    for (std::size_t i = 0; i < std::size(firsts); ++i) {
        const char first = firsts[i];
        if (QChar::isLetter(char16_t(first)) || first <= 0) return true;
        if (i > 0 && first == firsts[0]) continue;
        for (const char* at = bytes; at < end; ++at) {
            at = static_cast<const char*>(std::memchr(at, first, std::size_t(end - at)));
            if (!at) break;
            const qsizetype offset = at - bytes;
            if (offset % 2 == lowByte && input[offset / 2] == QLatin1Char(first) &&
                opensDirective(offset / 2))
                return true;
        }
    }
    return false;
}

bool TScriptFrontEnd::reachesHost(const TNoTerminalNode* node) const {
    const auto reaches = [this](const TNoTerminalNode* n) {
        const int rule = n->NoTerminalIndex();
        return rule == m_dialect.uses || rule == m_dialect.imports || rule == m_dialect.external;
    };
    if (reaches(node)) return true;
    for (const TNoTerminalNode* child : node->Nodes())
        if (reaches(child)) return true;
    return false;
}

void TScriptFrontEnd::rootChildrenFinal() {
    if (!m_streaming) return;
    TatSyntaxParser* parser = Parser();
    TNoTerminalNode* root = parser->Node();
    // The generation goes on with the parse only while nothing it does could tell the
    // two apart: what a remark handler did during the parse (a directive, an include)
    // comes before all of it, and what reaches beyond the script (the libraries of a
    // uses clause, an external routine) is not done for a parse that fails later.
    if (parser->Includes().Count() != 0) {
        m_streaming = false;
        return;
    }
    if (m_walk == WalkState::Idle) {
        // The root's children are scanned first to last, as they come.
        const TNoTerminal* rule = root->NoTerminal();
        if ((rule && rule->ReverseScanning()) || mayHoldDirective()) {
            m_streaming = false;
            return;
        }
    }
    const int count = root->Count();
    for (int i = m_rootNext; i < count; ++i)
        if (reachesHost(root->Items(i))) {
            m_streaming = false;
            return;
        }
    m_deferReports = true;
    try {
        if (m_walk == WalkState::Idle) beginWalk();
        walkTree(false);
    } catch (...) {
        // Kept for the end of the parse, where a syntax error still comes first.
        m_streamError = std::current_exception();
        m_streaming = false;
        m_deferReports = false;
        return;
    }
    m_deferReports = false;
    // The children scanned are done with: their nodes serve the rest of the parse.
    parser->DropRootChildrenSubtrees();
}

void TScriptFrontEnd::ReportCompileError(const QString& message, int row, int col) {
    if (!m_deferReports) {
        TraDizedi::ReportCompileError(message, row, col);
        return;
    }
    m_deferredReport = DeferredReport{true, false, message, row, col};
    throw DeferredReportRaised{};
}

void TScriptFrontEnd::ReportRuntimeError(const QString& message) {
    // Without a scripter nothing is reported: the caller raises the error itself.
    if (!m_deferReports || !Scripter()) {
        TraDizedi::ReportRuntimeError(message);
        return;
    }
    m_deferredReport = DeferredReport{true, true, message, 0, 0};
    throw DeferredReportRaised{};
}

void TScriptFrontEnd::walkTree(bool toEnd) {
    TatSyntaxParser* parser = Parser();
    TNoTerminalNode* root = parser->Node();
    const RuleScan* const scan = m_scanRules.data();
    const ScanFlags* const flags = m_scanFlags.data();
    const std::size_t ruleCount = m_scanRules.size() - 1;
    const std::size_t expressionRule = m_expressionRule;
    const int nameRule = m_plainChainRules[0];
    const int argListRule = m_plainChainRules[1];
    const int indexingRule = m_plainChainRules[2];
    // The tree scan parses nothing: when every node reads the main input,
    // tokenView takes it from here while the scan runs.
    m_scanInputSet = parser->Includes().Count() == 0;
    m_scanInput = m_scanInputSet ? QStringView(parser->MainInput()) : QStringView();
    ScopeExit scanInputEnd([this] {
        m_scanInputSet = false;
        m_scanInput = QStringView();
    });
    const auto ruleOf = [ruleCount](const TNoTerminalNode* node) {
        const auto index = std::size_t(unsigned(node->NoTerminalIndex()));
        return index < ruleCount ? index : ruleCount;
    };
    // Before handlers run on the way down and after handlers on the way up,
    // depth first with an explicit stack (the depth of the tree never reaches
    // the native stack). A before handler may skip the node's children
    // (DisableBranching); a node without children is left at once.
    const auto before = [&](TNoTerminalNode* node, std::size_t rule) {
        parser->SetDisableBranching(false);
        parser->SetScanningInputPos(node->InputInitialPos());
        // An expression (several a statement): its handlers' work in place.
        if (rule == expressionRule) {
            m_operatorStack.push_back(OperatorDelimiter);
            return true;
        }
        const RuleScan& r = scan[rule];
        if (r.before)
            (this->*(r.before))(node);
        else
            r.rule->OnBeforeNodeScan(node);
        return !parser->DisableBranching();
    };
    const auto after = [&](TNoTerminalNode* node, std::size_t rule) {
        parser->SetScanningInputPos(node->InputFinalPos());
        if (rule == expressionRule) {
            emitPendingOperators();
            return;
        }
        const RuleScan& r = scan[rule];
        if (r.after)
            (this->*(r.after))(node);
        else
            r.rule->OnAfterNodeScan(node);
    };
    // Enters a node: true when its children are to be visited.
    const auto enter = [&](TNoTerminalNode* node, std::size_t rule, ScanFlags f) {
        if ((f & RunsBefore) && !before(node, rule)) return false;
        return node->Count() > 0;
    };
    const std::size_t rootRule = ruleOf(root);
    const ScanFlags rootFlags = flags[rootRule];
    if (m_walk == WalkState::Begun) {
        // The root is entered once, before any of its children is scanned.
        m_walk = enter(root, rootRule, rootFlags) ? WalkState::Open : WalkState::Closed;
    }
    if (m_walk == WalkState::Closed) {
        // The root's children are skipped: what is left is its after handler, at the end.
        if (toEnd) {
            m_walk = WalkState::Done;
            if (rootFlags & RunsAfter) after(root, rootRule);
            parser->SetDisableBranching(false);
        }
        return;
    }
    if (m_walk != WalkState::Open) return;
    // The open nodes, from `frames` up to `next`, in m_scanStack: the vector
    // only grows (by doubling) and keeps its size between compiles. The loop
    // holds the frames by address (no handler touches them), so that its
    // state stays in registers across the handler calls. A frame walks its
    // node's child list in place (the scan changes no child list). The root's
    // frame covers its children from m_rootNext on; until the end it counts as
    // a node of no rule, so that the walk stops after them without leaving it.
    if (m_scanStack.size() < 64) m_scanStack.resize(64);
    ScanFrame* frames = m_scanStack.data();
    ScanFrame* framesEnd = frames + m_scanStack.size();
    ScanFrame* next = frames;
    const auto open = [](ScanFrame* frame, TNoTerminalNode* node, std::size_t rule, ScanFlags f) {
        TNoTerminalNode* const* first = node->Nodes().begin();
        TNoTerminalNode* const* last = first + node->Count();
        if (f & Reverse)
            *frame = {node, last, first, std::uint32_t(rule), true};
        else
            *frame = {node, first, last, std::uint32_t(rule), false};
    };
    {
        TNoTerminalNode* const* first = root->Nodes().begin();
        const int count = root->Count();
        if (m_rootNext == 0 && toEnd)
            open(next++, root, rootRule, rootFlags);
        else
            *next++ = {root, first + m_rootNext, first + count, std::uint32_t(toEnd ? rootRule : ruleCount),
                       false};
        m_rootNext = count;
        if (toEnd) m_walk = WalkState::Done;
    }
    while (next != frames) {
        ScanFrame& top = next[-1];
        if (top.at == top.end) {
            const std::size_t rule = top.rule;
            --next;
            if (flags[rule] & RunsAfter) after(top.node, rule);
            continue;
        }
        TNoTerminalNode* child = top.reverse ? *--top.at : *top.at++;
        std::size_t rule = ruleOf(child);
        ScanFlags f = flags[rule];
        // A node nothing runs on with one child: straight on to that child.
        while (!(f & (RunsBefore | RunsAfter)) && child->Count() == 1) {
            child = child->Nodes().begin()[0];
            rule = ruleOf(child);
            f = flags[rule];
        }
        if ((f & (SkipsLeaf | EmptyArgList | PushesNumber | TakesOperator)) && child->Count() == 0) {
            if (f & TakesOperator) {
                // An operator: what after() and afterOperator do, without the handler's call.
                parser->SetScanningInputPos(child->InputFinalPos());
                takeOperator(child);
                continue;
            }
            if (f & PushesNumber) {
                // A number literal: what after() and afterReal do with the
                // common one, without the handler's call; any other, afterReal.
                parser->SetScanningInputPos(child->InputFinalPos());
                if (isParameterArrayBound(child, m_dialect) || !pushDigits(child)) afterReal(child);
                continue;
            }
            // beforeArgList and afterArgList of an empty list leave the
            // chain state as it was and make a new, empty push list the last.
            if (f & EmptyArgList) FLastPushVarList = newPushList();
            continue;
        }
        // A name without arguments or indexes (most names): a node nothing
        // runs on of four leaves, the name, an empty argument list, an empty
        // index list and the node its code hangs on. What the walk does with
        // each child in turn is done here at once, without a frame.
        if (f == 0 && child->Count() == 4) {
            TNoTerminalNode* const* leaves = child->Nodes().begin();
            TNoTerminalNode* const name = leaves[0];
            TNoTerminalNode* const code = leaves[3];
            const std::size_t codeRule = ruleOf(code);
            if (name->NoTerminalIndex() == nameRule && leaves[1]->NoTerminalIndex() == argListRule &&
                leaves[2]->NoTerminalIndex() == indexingRule &&
                (name->Count() | leaves[1]->Count() | leaves[2]->Count() | code->Count()) == 0) {
                const ScanFlags codeFlags = flags[codeRule];
                if (codeFlags & (ReadsName | WritesName)) {
                    // What the name's afterId and the code's before handler
                    // do, the name passed on rather than through the stack.
                    // The empty argument list's push list would hold nothing
                    // and be read only as holding nothing, as none (-1) is.
                    FLastPushVarList = -1;
                    parser->SetDisableBranching(false);
                    parser->SetScanningInputPos(code->InputInitialPos());
                    if (codeFlags & ReadsName)
                        plainNameCode<doRead>(code, nameView(name));
                    else
                        plainNameCode<doWrite>(code, nameView(name));
                } else {
                    parser->SetScanningInputPos(name->InputFinalPos());
                    m_identifierStack.push_back(nameView(name));
                    FLastPushVarList = newPushList();
                    if (codeFlags & RunsBefore) before(code, codeRule);
                }
                if (codeFlags & RunsAfter) after(code, codeRule);
                continue;
            }
        }
        if (enter(child, rule, f)) {
            if (next == framesEnd) {
                const std::size_t depth = std::size_t(next - frames);
                m_scanStack.resize(depth * 2);
                frames = m_scanStack.data();
                framesEnd = frames + m_scanStack.size();
                next = frames + depth;
            }
            open(next++, child, rule, f);
        } else if (f & RunsAfter) {
            after(child, rule);
        }
    }
    parser->SetDisableBranching(false);
}

namespace {

// Whether an instruction's text is the text of a source token.
bool sameText(const CodeText& code, QStringView text) {
    const QString& known = code.text();
    return known.size() == text.size() && std::equal(text.begin(), text.end(), known.cbegin());
}

// Fills a free entry of the identifier table with a text met for the first
// time. Out of line as the table's growth is: it runs once per distinct text,
// and the look-up that calls it runs for every name.
template <class Entry>
[[gnu::noinline]] const CodeText& addIdentifier(Entry& entry, std::uint32_t hash, QStringView text,
                                                std::vector<CodeText>& texts) {
    entry = Entry{hash, std::uint32_t(texts.size())};
    if (texts.empty()) texts.reserve(64); // a script names a few dozen things at least
    return texts.emplace_back(text.toString());
}

} // namespace

const CodeText& TScriptFrontEnd::identifierCode(QStringView text) {
    std::size_t wide = 14695981039346656037ull;
    for (const QChar c : text)
        wide = (wide ^ c.unicode()) * 1099511628211ull;
    const auto hash = std::uint32_t(wide) | 1;
    if ((m_identifierTexts.size() + 1) * 2 > m_identifiers.size())
        GrowOpenTable(
            m_identifiers, 256, [](const Identifier& entry) { return entry.hash != 0; },
            [](const Identifier& entry) { return entry.hash; });
    const std::size_t mask = m_identifiers.size() - 1;
    std::size_t i = hash & mask;
    for (; m_identifiers[i].hash; i = (i + 1) & mask) {
        const Identifier& entry = m_identifiers[i];
        if (entry.hash != hash) continue;
        const CodeText& known = m_identifierTexts[entry.text];
        if (sameText(known, text)) return known;
    }
    return addIdentifier(m_identifiers[i], hash, text, m_identifierTexts);
}

// tokenView is inline: only the handlers of this file call it, for nearly
// every name and token of the tree.
inline QStringView TScriptFrontEnd::tokenView(const TNoTerminalNode* node, bool& reachesEnd) const {
    // Without included buffers every node reads the main input: its span
    // there, clamped as InputTokenView clamps it, without finding the buffer.
    QStringView text = m_scanInput;
    if (!m_scanInputSet) {
        const TatSyntaxParser* parser = Parser();
        if (parser->Includes().Count() != 0) {
            reachesEnd = true; // as far as the caller can tell
            return node->InputTokenView();
        }
        text = parser->MainInput();
    }
    const qsizetype first = std::max<qsizetype>(node->InputInitialPos(), 1);
    const qsizetype last = std::min<qsizetype>(node->InputFinalPos(), text.size());
    reachesEnd = last >= text.size();
    if (last < first) return {};
    return text.sliced(first - 1, last - first + 1); // within the text: clamped above
}

inline QStringView TScriptFrontEnd::tokenView(const TNoTerminalNode* node) const {
    bool reachesEnd = false;
    return tokenView(node, reachesEnd);
}

// Inline: it runs for every name, number and string literal of the tree.
inline QStringView TScriptFrontEnd::withoutRemarksAfter(const TNoTerminalNode* node, QChar delimiter) {
    bool reachesEnd = false;
    const QStringView token = tokenView(node, reachesEnd);
    // The parser skips remarks after every character it reads, so a remark
    // written right after a name, a number or a character code (`Total// sum`,
    // `5{five}`, `#13{CR}`) lies in its span. Such a span ends with a remark's
    // closer, never with a letter, a digit, an underscore or a string's
    // closing delimiter, unless an unclosed remark runs to the end of the
    // input.
    if (!token.isEmpty() && !reachesEnd) {
        const char16_t last = token.back().unicode();
        if ((last >= '0' && last <= '9') || (last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z') ||
            last == '_' || last == delimiter)
            return token;
    }
    return withoutTrailingRemarks(token, delimiter);
}

inline QStringView TScriptFrontEnd::nameView(const TNoTerminalNode* node) {
    return withoutRemarksAfter(node, QChar());
}

QStringView TScriptFrontEnd::withoutTrailingRemarks(QStringView token, QChar delimiter) {
    const TatSyntaxParser* parser = Parser();
    bool quoted = false; // inside a quoted part of a string literal
    for (qsizetype i = 0; i < token.size(); ++i) {
        if (!delimiter.isNull() && token[i] == delimiter) {
            quoted = !quoted; // a doubled delimiter leaves and enters again
            continue;
        }
        if (quoted || i == 0) continue;
        qsizetype at = i;
        while (at < token.size())
            if (const qsizetype length = parser->RemarkLengthAt(token, at))
                at += length;
            else
                break;
        if (at == i) continue; // no remark starts here
        // Remarks up to the end are no part of the token; a remark followed by
        // more of it leaves the text as written.
        return at == token.size() ? token.left(i) : token;
    }
    return token;
}

const QString& TScriptFrontEnd::nodeText(const TNoTerminalNode* node) {
    return identifierText(nameView(node));
}

const CodeText& TScriptFrontEnd::nodeCode(const TNoTerminalNode* node) {
    return identifierCode(nameView(node));
}

const CodeText& TScriptFrontEnd::typeNameText(const TNoTerminalNode* node) {
    const QStringView text = nameView(node);
    if (m_lastTypeName.isEmpty() || !sameText(m_lastTypeName, text)) m_lastTypeName = identifierCode(text);
    return m_lastTypeName;
}

QString TScriptFrontEnd::popIdentifier() {
    return popIdentifierCode().text();
}

CodeText TScriptFrontEnd::popIdentifierCode() {
    const QStringView text = popIdentifierText();
    // The main block's name is no name of the source: it is not entered among them.
    const QString& main = mainRoutineName();
    return text.data() == main.constData() ? CodeText(main) : identifierCode(text);
}

void TScriptFrontEnd::afterId(TNoTerminalNode* node) {
    m_identifierStack.push_back(nameView(node));
}

void TScriptFrontEnd::resetState() {
    const std::int32_t init = CounterInit();
    FForCount = FCurrentFor = FWhileCount = FCurrentWhile = FRepeatCount = FCurrentRepeat = init;
    FIfCount = FCurrentIf = FCaseCount = FCurrentCase = FCaseBranchLevel = FCaseVarIndex = init;
    FWithCount = FCurrentWith = FOperatorCount = FCurrentOperator = init;
    FCurrentLoop = lsNone;
    FThereIsAnySubrot = false;
    FCurrentClass = nullptr;
    FIsClassReference = false;
    FByRefArgMask = FLastByRefArgMask = 0;
    FPushVarListObjects.clear();
    m_pushListCount = 0;
    FPushVarList = FLastPushVarList = -1;
    m_argListStates.clear();
    m_indexingStates.clear();
    m_tryStack.clear();
    m_withVariables.clear();
    m_forLoops.clear();
    m_contextStack.clear();
    m_operatorStack.clear();
    m_identifierStack.clear();
    m_identifiers.clear();
    m_identifierTexts.clear();
    m_lastTypeName = CodeText();
}

void TScriptFrontEnd::Clear() {
    TraDizedi::Clear();
    resetState();
    if (!m_deferReports) endWalk(); // not from a handler of a scan in progress
}

// ---------------------------------------------------------------- helpers

void TScriptFrontEnd::error(const QString& message) {
    CompileError(message, ScanningInputPos());
}

TSimplifiedCode* TScriptFrontEnd::appendJump(TInstruction opCode, const QString& label) {
    TSimplifiedCode* code = append(opCode);
    code->vInteger = RegisterReference(label);
    return code;
}

TSimplifiedCode* TScriptFrontEnd::appendJump(TInstruction opCode, const GeneratedLabel& label) {
    TSimplifiedCode* code = append(opCode);
    code->vInteger = RegisterReference(label);
    return code;
}

int TScriptFrontEnd::classIndex(const TatClass* cls) const {
    TatClasses* classes = registry();
    return classes && cls ? classes->IndexOfItem(cls) : -1;
}

bool TScriptFrontEnd::shortBooleanEval() const {
    return Scripter() && Scripter()->ShortBooleanEval();
}

bool TScriptFrontEnd::optionExplicit() const {
    return Scripter() && Scripter()->OptionExplicit();
}

bool TScriptFrontEnd::deferObjectResolution() const {
    TatClasses* classes = registry();
    return classes && classes->FScripter && classes->FScripter->DeferObjectResolution();
}

TScriptFrontEnd::PushList* TScriptFrontEnd::pushListToFill(int index) {
    if (index < 0 || index >= m_pushListCount) return nullptr;
    if (std::size_t(index) >= FPushVarListObjects.size()) FPushVarListObjects.resize(std::size_t(index) + 1);
    return &FPushVarListObjects[std::size_t(index)];
}

// ---------------------------------------------------------------- program structure

void TScriptFrontEnd::afterUses(TNoTerminalNode* node, bool isDefault) {
    for (TNoTerminalNode* id : childrenOf(node, m_dialect.id)) {
        const QString name = popIdentifier();
        void* library = nullptr;
        try {
            library = LoadLibrary(name, isDefault);
        } catch (const EatCompileError&) {
            // The unit's own compile error, already reported with its position;
            // a silent compile reports nothing and goes on without the unit.
            if (!SilentCompilation()) throw;
        } catch (const EAbort&) {
            // the silent abort ends the compile without a report
            if (!SilentCompilation()) throw;
        } catch (const Exception& e) {
            error(e.message());
        }
        TatUsedUnit* unit = UsedUnits().Add();
        unit->UnitName = name;
        unit->IsDefault = isDefault;
        unit->IsScript = library && Scripter() && Scripter()->IsScriptLibrary(library);
        unit->DeclSourcePos = id->InputInitialPos();
    }
}

void TScriptFrontEnd::afterConstExpr(TNoTerminalNode* node) {
    if (node->Count() == 0) return; // a tree cut at the cursor
    TNoTerminalNode* nameNode = node->Items(0);
    TatVariableInfo* constant = DeclareVariable(nodeText(nameNode), -1, moConst, CurrentRoutine == nullptr,
                                                nameNode->InputInitialPos());
    OptimizeStoreVar(constant, true);
}

void TScriptFrontEnd::beforeSubRoutine(TNoTerminalNode*) {
    if (FThereIsAnySubrot) return;
    appendJump(inJump, QString::fromLatin1(MainRoutineName));
    FThereIsAnySubrot = true;
}

void TScriptFrontEnd::checkPrototype(TatRoutineInfo* routine) {
    if (const TatRoutineInfo* prototype = routine->Prototype) {
        const TatVariablesInfo& mine = routine->Variables();
        const TatVariablesInfo& theirs = prototype->Variables();
        const QString message =
            QStringLiteral("Implementation of routine '%1' differs from previous declaration")
                .arg(routine->Name());
        if (mine.Count() != theirs.Count()) {
            error(message);
        } else {
            for (int i = 0; i < mine.Count(); ++i)
                if (!mine.Items(i)->SameDeclaration(*theirs.Items(i))) {
                    CompileError(message, mine.Items(i)->DeclarationSourcePos);
                    break;
                }
        }
    }
}

void TScriptFrontEnd::afterSubRoutine(TNoTerminalNode*) {
    TatRoutineInfo* routine = CurrentRoutine;
    if (!routine || !routine->DeclarationInstruction) return;
    DefineReferenceAddress(GeneratedLabel{"@EndSub", ScriptInfo()->Routines().IndexOfItem(routine)});
    if (routine->IsFunction) {
        TSimplifiedCode* push = append(inPushVar);
        push->vInteger = routine->ResultIndex;
        push->vString = m_dialect.resultNamedAfterRoutine ? routine->Name() : QStringLiteral("Result");
    }
    routine->DeclarationInstruction->vInteger = routine->LocalVarCount();
    append(inRet);
}

void TScriptFrontEnd::beforeMain(TNoTerminalNode* node) {
    m_identifierStack.push_back(mainRoutineName());
    afterLabel(node);
    if (IsDebugScript()) return;
    ScriptInfo()->MainRoutine = CurrentRoutine;
    if (CurrentRoutine && CurrentRoutine->IsFunction) {
        TatVariableInfo* result = CurrentRoutine->DeclareVariable(
            QString::fromLatin1(m_dialect.mainResultName), ScanningInputPos(), -1, moNone);
        CurrentRoutine->ResultIndex = result->VarIndex();
    }
}

void TScriptFrontEnd::afterMain(TNoTerminalNode* node) {
    afterSubRoutine(node);
}

bool TScriptFrontEnd::acceptNodeId(TNoTerminalNode* node) {
    // The node's text is never longer than its span (the text is its span
    // clamped to the buffer): a name of one character is no reserved word,
    // whatever its text.
    if (qsizetype(node->InputFinalPos()) - qsizetype(node->InputInitialPos()) < 1) return true;
    const TNoTerminalNode* parent = node->ParentNode();
    const TNoTerminalNode* grand = parent ? parent->ParentNode() : nullptr;
    if (parent && grand && parent->NoTerminalIndex() == grand->NoTerminalIndex()) return true;
    const QStringView text = nameView(node);
    const qsizetype size = text.size();
    if (size < 2 || size > qsizetype(MaxReservedLength)) return true; // no reserved word is shorter or longer
    // Most names share first letter and length with no word. (A name of
    // another first character takes the comparison below.)
    const char16_t first = text[0].unicode() | 0x20; // lower case, were it a letter
    if (first >= 'a' && first <= 'z' && !(m_reservedStarts[first - 'a'] & (1u << size))) return true;
    // ASCII text is packed in lower case as the (lower-case ASCII) words are;
    // other text takes the full case-insensitive comparison.
    std::uint64_t key = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) return !isReservedText(text);
        key |= std::uint64_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) << (7 * i);
    }
    return !isReservedKey(key, std::uint8_t(size));
}

bool TScriptFrontEnd::isReservedText(QStringView text) const {
    for (std::size_t w = 0; w < m_dialect.reservedWordCount; ++w)
        if (text.compare(QLatin1String(m_dialect.reservedWords[w]), Qt::CaseInsensitive) == 0) return true;
    return false;
}

void TScriptFrontEnd::extractSourceRemark(TatSyntaxParser* parser, int first, int last) {
    const QString remark = parser->Input().mid(first - 1, last - first + 1);
    const QString upper = remark.toUpper();
    TPascalDirectiveType type = pdtNone;
    if (upper.startsWith(QLatin1String(m_dialect.formDirective)))
        type = pdtForm;
    else if (upper.startsWith(QLatin1String(m_dialect.classDirective)))
        type = pdtClass;
    if (type == pdtNone) return;
    // The argument follows the first blank, less the remark's closing
    // character; an input cut at the cursor may end the remark at that blank.
    const qsizetype blank = remark.indexOf(u' ');
    QString argument = blank < 0 ? QString() : remark.mid(blank + 1);
    argument.chop(1);
    argument = argument.trimmed();
    // Directive errors are reported at the directive itself: no node is being
    // scanned while the parser reads remarks.
    if (type == pdtForm) {
        const qsizetype comma = argument.indexOf(u',');
        const QString formClass = comma < 0 ? QString() : argument.left(comma).trimmed();
        const QString formFile = comma < 0 ? QString() : argument.mid(comma + 1).trimmed();
        if (formClass.isEmpty() || formFile.isEmpty())
            CompileError(QString::fromLatin1(m_dialect.formDirectiveError), first);
        compileForm(formClass, formFile, first);
    } else {
        if (argument.isEmpty()) CompileError(QString::fromLatin1(m_dialect.classDirectiveError), first);
        compileScriptClass(argument);
    }
}

void TScriptFrontEnd::compileForm(const QString& formClass, const QString& formFile, int position) {
    TraDizediInfo& info = *ScriptInfo();
    info.ScriptClassName = formClass;
    // A silent compile (code insight) takes the form description when the
    // file is there and reports nothing when it is not.
    if (!SilentCompilation() || (Scripter() && !Scripter()->FindFormFile(formFile).isEmpty()))
        info.FormResource = GetFormFileAsString(formFile);
    info.Behavior = sbForm;
    try {
        CheckScriptFormClass();
    } catch (const EatInternalError& e) {
        // This build has no script form class: the refusal is a compile error
        // at the directive (a silent compile goes on without the form).
        CompileError(e.message(), position);
    }
}

void TScriptFrontEnd::compileScriptClass(const QString& className) {
    ScriptInfo()->ScriptClassName = className;
    ScriptInfo()->Behavior = sbClass;
    if (Scripter() && !SilentCompilation()) Scripter()->RegisterScriptClass(*this);
}

// ---------------------------------------------------------------- statements

void TScriptFrontEnd::beforeIf(TNoTerminalNode*) {
    pushContext(FCurrentIf);
    FCurrentIf = ++FIfCount;
}

void TScriptFrontEnd::beforeElse(TNoTerminalNode*) {
    DefineReferenceAddress(GeneratedLabel{"@Else", FCurrentIf});
}

void TScriptFrontEnd::afterIf(TNoTerminalNode*) {
    DefineReferenceAddress(GeneratedLabel{"@EndIf", FCurrentIf});
    FCurrentIf = popContext();
}

void TScriptFrontEnd::beforeFor(TNoTerminalNode*) {
    pushContext(FCurrentFor);
    FCurrentFor = ++FForCount;
    pushContext(std::int32_t(FCurrentLoop));
    FCurrentLoop = lsFor;
    m_forLoops.emplace_back();
}

void TScriptFrontEnd::afterForControl(TNoTerminalNode* node) {
    if (m_forLoops.empty() || node->Count() < 3 || node->Items(0)->NoTerminalIndex() != m_dialect.id)
        return; // a tree cut at the cursor
    ForLoop& loop = m_forLoops.back();
    TatVariableInfo* stop =
        DeclareVariable(GeneratedLabel{kForStopVariablePrefix, FCurrentFor}.name(), -1, moNone, false);
    OptimizeStoreVar(stop);
    DefineReferenceAddress(GeneratedLabel{"@ForLoop", FCurrentFor});

    const QString name = nodeText(node->Items(0));
    popIdentifierText();
    TatVariableInfo* v = RegisterVariableReference(name);
    // The loop stores into its variable on every pass.
    if (v && v->Modifier == moConst)
        error(QStringLiteral("Cannot assign a value to constant '%1'").arg(v->VarName()));
    loop.global = v && v->Global;
    loop.index = v ? v->VarIndex() : 0;
    loop.name = v ? v->VarName() : name;
    loop.controlled = true;
    TSimplifiedCode* store =
        append(loop.global ? inStoreGlobalVar : (v && v->Modifier == moVar ? inStoreVarRef : inStoreVar));
    store->vInteger = loop.index;
    store->vString = loop.name;

    TSimplifiedCode* push = append(loop.global ? inPushGlobalVar : inPushVar);
    push->vInteger = loop.index;
    push->vString = loop.name;
    TSimplifiedCode* pushStop = append(inPushVar);
    pushStop->vInteger = stop->VarIndex();
    pushStop->vString = stop->CodeName();

    // The step: -1 for downto, 1 without step, else the literal (read again,
    // and reported, by afterStep).
    loop.step = node->NoTerminalIndex() == m_dialect.forDownto ? -1 : 1;
    if (node->NoTerminalIndex() == m_dialect.forControl)
        if (TNoTerminalNode* stepNode = firstChildOf(node->ParentNode(), m_dialect.step))
            if (!readDouble(nameView(stepNode).toString(), loop.step)) loop.step = 1;
    append(loop.step < 0 ? inOperGE : inOperLE);
    appendJump(inJumpIfFalse, GeneratedLabel{"@EndFor", FCurrentFor});
}

void TScriptFrontEnd::afterStep(TNoTerminalNode* node) {
    double step = 0;
    const QString text = nameView(node).toString();
    if (!readDouble(text, step)) {
        error(QStringLiteral("Invalid number \"%1\"").arg(text));
        step = 1;
    }
    if (!m_forLoops.empty()) m_forLoops.back().step = step;
}

void TScriptFrontEnd::afterFor(TNoTerminalNode* node) {
    positionAtLoopStart(node);
    const ForLoop loop = m_forLoops.empty() ? ForLoop{} : m_forLoops.back();
    if (!m_forLoops.empty()) m_forLoops.pop_back();
    if (loop.controlled) {
        DefineReferenceAddress(GeneratedLabel{"@ForStep", FCurrentFor});
        // A whole step beyond the 64-bit range has no integer to round to: it
        // stays a double, so that the loop still moves the way it was written.
        constexpr double int64Limit = 9223372036854775808.0; // 2^63
        if (loop.step != std::trunc(loop.step) || loop.step >= int64Limit || loop.step < -int64Limit)
            append(inPushDouble)->vDouble = loop.step;
        else
            append(inPushInteger)->valueInt64 = std::int64_t(std::llround(loop.step));
        TSimplifiedCode* push = append(loop.global ? inPushGlobalVar : inPushVar);
        push->vInteger = loop.index;
        push->vString = loop.name;
        append(inOperAdd);
        appendJump(inJump, GeneratedLabel{"@ForLoop", FCurrentFor});
        DefineReferenceAddress(GeneratedLabel{"@EndFor", FCurrentFor});
    }
    FCurrentLoop = TLoopStatement(popContext());
    FCurrentFor = popContext();
}

// The code that ends each pass of a loop (the step and the jump back) takes
// the line of the loop's heading. At the statement's end position it would
// fall on the line after the loop, and a breakpoint there would stop on
// every pass.
void TScriptFrontEnd::positionAtLoopStart(const TNoTerminalNode* loop) {
    if (TatSyntaxParser* parser = CodeParser()) parser->SetScanningInputPos(loop->InputInitialPos());
}

void TScriptFrontEnd::beforeWhile(TNoTerminalNode*) {
    pushContext(FCurrentWhile);
    FCurrentWhile = FWhileCount++;
    pushContext(std::int32_t(FCurrentLoop));
    FCurrentLoop = lsWhile;
}

void TScriptFrontEnd::beforeWhileControl(TNoTerminalNode*) {
    DefineReferenceAddress(GeneratedLabel{"@WhileLoop", FCurrentWhile});
}

void TScriptFrontEnd::afterWhileControl(TNoTerminalNode*) {
    appendJump(inJumpIfFalse, GeneratedLabel{"@EndWhile", FCurrentWhile});
}

void TScriptFrontEnd::afterWhile(TNoTerminalNode* node) {
    positionAtLoopStart(node);
    appendJump(inJump, GeneratedLabel{"@WhileLoop", FCurrentWhile});
    DefineReferenceAddress(GeneratedLabel{"@EndWhile", FCurrentWhile});
    FCurrentLoop = TLoopStatement(popContext());
    FCurrentWhile = popContext();
}

void TScriptFrontEnd::beforeRepeat(TNoTerminalNode*) {
    pushContext(FCurrentRepeat);
    FCurrentRepeat = ++FRepeatCount;
    pushContext(std::int32_t(FCurrentLoop));
    FCurrentLoop = lsRepeat;
    DefineReferenceAddress(GeneratedLabel{"@RepeatLoop", FCurrentRepeat});
}

void TScriptFrontEnd::beforeUntil(TNoTerminalNode*) {
    DefineReferenceAddress(GeneratedLabel{"@RepeatTest", FCurrentRepeat});
}

void TScriptFrontEnd::afterUntil(TNoTerminalNode*) {
    appendJump(inJumpIfFalse, GeneratedLabel{"@RepeatLoop", FCurrentRepeat});
    DefineReferenceAddress(GeneratedLabel{"@EndRepeat", FCurrentRepeat});
    FCurrentLoop = TLoopStatement(popContext());
    FCurrentRepeat = popContext();
}

void TScriptFrontEnd::beforeCase(TNoTerminalNode*) {
    pushContext(FCurrentCase);
    FCurrentCase = ++FCaseCount;
    pushContext(FCaseVarIndex);
}

void TScriptFrontEnd::afterCaseExpr(TNoTerminalNode*) {
    const CodeText& name = caseSelectorName(FCurrentCase);
    TatVariableInfo* selector = DeclareVariable(name, -1, moNone, false);
    FCaseVarIndex = selector->VarIndex();
    OptimizeStoreVar(selector);
}

const CodeText& TScriptFrontEnd::caseSelectorName(std::int32_t caseNumber) {
    if (m_caseSelectorName.isEmpty() || m_caseSelectorNumber != caseNumber) {
        m_caseSelectorName = GeneratedLabel{"#Case", caseNumber}.name();
        m_caseSelectorNumber = caseNumber;
    }
    return m_caseSelectorName;
}

void TScriptFrontEnd::beforeCaseBranch(TNoTerminalNode*) {
    ++FCaseBranchLevel;
    DefineReferenceAddress(GeneratedLabel{"@Case", FCurrentCase, "Branch", FCaseBranchLevel});
}

void TScriptFrontEnd::afterCaseTest(TNoTerminalNode* node) {
    const TNoTerminalNode* branch = node->ParentNode();
    bool anotherFollows = false;
    bool seen = false;
    for (TNoTerminalNode* child : branch->Nodes()) {
        if (child == node)
            seen = true;
        else if (seen && child->NoTerminalIndex() == m_dialect.caseTest)
            anotherFollows = true;
    }
    const CodeText& selector = caseSelectorName(FCurrentCase);
    if (anotherFollows)
        OptimizeVarTest(FCaseVarIndex, selector,
                        GeneratedLabel{"@Case", FCurrentCase, "Match", FCaseBranchLevel}, 1);
    else
        OptimizeVarTest(FCaseVarIndex, selector,
                        GeneratedLabel{"@Case", FCurrentCase, "Branch", FCaseBranchLevel + 1}, 0);
}

void TScriptFrontEnd::beforeCaseMatch(TNoTerminalNode*) {
    DefineReferenceAddress(GeneratedLabel{"@Case", FCurrentCase, "Match", FCaseBranchLevel});
}

void TScriptFrontEnd::afterCaseMatch(TNoTerminalNode* node) {
    const TNoTerminalNode* branch = node->ParentNode();
    if (branch->Count() && branch->Items(branch->Count() - 1)->NoTerminalIndex() == m_dialect.caseBranch)
        appendJump(inJump, GeneratedLabel{"@EndCase", FCurrentCase});
}

void TScriptFrontEnd::afterCaseBranch(TNoTerminalNode*) {
    --FCaseBranchLevel;
}

void TScriptFrontEnd::afterCase(TNoTerminalNode*) {
    DefineReferenceAddress(GeneratedLabel{"@EndCase", FCurrentCase});
    FCaseVarIndex = popContext();
    FCurrentCase = popContext();
}

void TScriptFrontEnd::beforeTry(TNoTerminalNode* node) {
    const bool isExcept = node->Count() > 1 && node->Items(1)->NoTerminalIndex() == m_dialect.exceptRule;
    TSimplifiedCode* code = append(isExcept ? inTryExcept : inTryFinally);
    const std::int64_t loop = currentLoopKey();
    m_tryStack.push_back({code, loop});
    m_tryStack.push_back({code, loop});
}

std::int64_t TScriptFrontEnd::currentLoopKey() const {
    std::int32_t number = 0;
    switch (FCurrentLoop) {
    case lsFor:
        number = FCurrentFor;
        break;
    case lsWhile:
        number = FCurrentWhile;
        break;
    case lsRepeat:
        number = FCurrentRepeat;
        break;
    case lsNone:
        break;
    }
    return (std::int64_t(FCurrentLoop) << 32) | std::uint32_t(number);
}

void TScriptFrontEnd::prepareExternal(TatRoutineInfo* routine) {
    if (Scripter()) Scripter()->PrepareExternalRoutine(*this, *routine);
    // Calls of the name now reach the "_DLL_" method, not a script routine.
    routine->SetName(QStringLiteral("@") + routine->Name());
}

TSimplifiedCode* TScriptFrontEnd::appendLeavingJump(const QString& label, bool leavesRoutine) {
    // An open try statement has one or two entries on the stack (one while
    // its handler part compiles), always next to each other.
    const std::int64_t loop = currentLoopKey();
    std::int32_t leaves = 0;
    const TSimplifiedCode* previous = nullptr;
    for (const OpenTry& open : m_tryStack) {
        if (open.code == previous) continue;
        previous = open.code;
        if (leavesRoutine || open.loop == loop) ++leaves;
    }
    TSimplifiedCode* jump = appendJump(inJump, label);
    jump->vInteger1 = leaves;
    return jump;
}

void TScriptFrontEnd::afterTryStatements(TNoTerminalNode*) {
    if (m_tryStack.empty()) return;
    m_tryStack.back().code->vInteger = CodeLine() + 1;
    m_tryStack.pop_back();
}

void TScriptFrontEnd::afterTryUpshot(TNoTerminalNode*) {
    if (m_tryStack.empty()) return;
    m_tryStack.back().code->vInteger2 = CodeLine() + 1;
    m_tryStack.pop_back();
}

void TScriptFrontEnd::afterWithObj(TNoTerminalNode*) {
    if (!FCurrentClass) {
        error(QString::fromLatin1(m_dialect.withObjectRequired));
    } else if (FCurrentClass == UndefinedClass()) {
        error(QStringLiteral(
            "Undefined class in \"with\" clause. \r\nCast the expression to a known class or use "
            "a variable that was declared with a defined class"));
    }
    ++FCurrentWith;
    ++FWithCount;
    TatVariableInfo* variable =
        DeclareVariable(GeneratedLabel{"#With", FWithCount}.name(), -1, moNone, false);
    variable->DeclaredClass = FCurrentClass;
    OptimizeStoreVar(variable);
    m_withVariables.push_back(variable);
}

void TScriptFrontEnd::afterWith(TNoTerminalNode* node) {
    for (int i = countChildrenOf(node, m_dialect.withObj); i > 0 && !m_withVariables.empty(); --i)
        m_withVariables.pop_back();
}

// ---------------------------------------------------------------- expressions

void TScriptFrontEnd::beforeExpression(TNoTerminalNode*) {
    m_operatorStack.push_back(OperatorDelimiter);
}

// Inline in its two callers, as operatorOf in its one: each operator of the
// script passes through both, and their calls cost as much as their work.
[[gnu::always_inline]] inline void TScriptFrontEnd::emitOperator(std::int32_t entry) {
    const int opCode = entry >> 20;
    append(TInstruction(opCode));
    if ((opCode == inOperOr || opCode == inOperAnd) && shortBooleanEval())
        DefineReferenceAddress(GeneratedLabel{"@Oper", entry & 0xFFFFF});
}

void TScriptFrontEnd::afterExpression(TNoTerminalNode*) {
    emitPendingOperators();
}

inline void TScriptFrontEnd::emitPendingOperators() {
    while (topOperator() != OperatorDelimiter)
        emitOperator(popOperator());
    popOperator();
}

int TScriptFrontEnd::operatorCode(QStringView token) const {
    const auto find = [this](const auto& text) {
        for (int code = inOperNE; code <= inOperNot; ++code)
            if (text == QLatin1String(m_dialect.operators[code - inOperNE].id)) return code;
        return -1;
    };
    // ASCII text: trimmed, upper-cased and packed as the operator texts are
    // (no operator is longer than 8).
    qsizetype length = token.size();
    bool ascii = true;
    for (qsizetype i = 0; i < length && ascii; ++i)
        ascii = token[i].unicode() < 0x80;
    if (ascii) {
        while (length > 0 && token[length - 1].isSpace())
            --length;
        if (length > 8) return -1;
        std::uint64_t key = 0;
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t c = token[i].unicode();
            key |= std::uint64_t(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c) << (8 * i);
        }
        return operatorOfKey(key, length);
    }
    QStringView text = token;
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return find(text.toString().toUpper());
}

QStringView TScriptFrontEnd::tokenText(const TNoTerminalNode* node) const {
    // As StrToken: the node's text up to a remark in it.
    const QStringView token = tokenView(node);
    const TatSyntaxParser* parser = Parser();
    for (qsizetype i = 0; i < token.size(); ++i) {
        const char16_t c = token[i].unicode();
        if (c < 128 ? !m_remarkStarts.test(c) : !m_remarkStartsNonAscii) continue;
        if (parser->RemarkOpenerAt(token, int(i)) > 0) return token.left(i);
    }
    return token;
}

[[gnu::always_inline]] inline int TScriptFrontEnd::operatorOf(const TNoTerminalNode* node) {
    // The common token: at most eight ASCII characters, none of which can
    // begin a remark, packed upper-case in one pass as operatorCode packs it.
    const QStringView token = tokenView(node);
    const qsizetype size = token.size();
    // A token of one character (most operators): what the first one of its
    // character found (never kept for one that begins a remark).
    std::uint8_t* known = nullptr;
    if (size == 1 && token[0].unicode() < 128) {
        known = &m_singleOperators[token[0].unicode()];
        if (*known) return *known - 2;
    }
    if (size <= 8) {
        std::uint64_t key = 0;
        qsizetype length = 0; // up to the last character that is not blank
        qsizetype i = 0;
        for (; i < size; ++i) {
            const char16_t c = token[i].unicode();
            if (c >= 128 || m_remarkStarts.test(c)) break;
            if (!QChar::isSpace(c)) length = i + 1;
            key |= std::uint64_t(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c) << (8 * i);
        }
        if (i == size) {
            if (length < 8) key &= (std::uint64_t(1) << (8 * length)) - 1;
            const int code = operatorOfKey(key, length);
            if (known) *known = std::uint8_t(code + 2);
            return code;
        }
    }
    return operatorCode(tokenText(node));
}

void TScriptFrontEnd::afterOperator(TNoTerminalNode* node) {
    takeOperator(node);
}

[[gnu::always_inline]] inline void TScriptFrontEnd::takeOperator(const TNoTerminalNode* node) {
    const int opCode = operatorOf(node);
    if (opCode < 0) return; // the grammar admits no other text
    FCurrentOperator = ++FOperatorCount;
    const auto level = [this](int code) { return m_dialect.operators[code - inOperNE].level; };
    while (topOperator() != OperatorDelimiter && level(topOperator() >> 20) <= level(opCode))
        emitOperator(popOperator());
    if ((opCode == inOperOr || opCode == inOperAnd) && shortBooleanEval())
        appendJump(opCode == inOperOr ? inTestIfTrue : inTestIfFalse,
                   GeneratedLabel{"@Oper", FCurrentOperator});
    m_operatorStack.push_back((opCode << 20) | FCurrentOperator);
}

void TScriptFrontEnd::afterUnary(TNoTerminalNode* node) {
    FCurrentOperator = ++FOperatorCount;
    const QStringView text = tokenText(node).trimmed();
    if (text == u"+") return;
    const int opCode = text == u"-" ? inOperNeg : inOperNot;
    m_operatorStack.push_back((opCode << 20) | FCurrentOperator);
}

inline bool TScriptFrontEnd::pushDigits(const TNoTerminalNode* node) {
    const QStringView digits = nameView(node);
    if (digits.isEmpty() || digits.size() > 18) return false;
    std::int64_t value = 0;
    for (const QChar digit : digits) {
        const char16_t c = digit.unicode();
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    append(inPushInteger)->valueInt64 = value;
    return true;
}

void TScriptFrontEnd::afterReal(TNoTerminalNode* node) {
    if (isParameterArrayBound(node, m_dialect)) return;
    // Digits alone (nearly every literal) have no fraction or exponent node.
    const bool isInteger =
        node->Count() == 0 || (!firstChildOf(node, m_dialect.frac) && !firstChildOf(node, m_dialect.exp));
    if (isInteger && pushDigits(node)) return;
    const QString text = nameView(node).toString();
    if (isInteger) {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        TSimplifiedCode* push = append(inPushInteger);
        if (ok) {
            push->valueInt64 = value;
            return;
        }
        const qulonglong unsignedValue = text.toULongLong(&ok);
        if (ok) {
            push->vByte = 1;
            push->valueUInt64 = unsignedValue;
            return;
        }
    } else {
        double value = 0;
        if (readDouble(text, value)) {
            append(inPushDouble)->vDouble = value;
            return;
        }
        if (!m_dialect.checkRealLiterals) {
            // Unchecked: what the conversion gives (infinity beyond the range).
            append(inPushDouble)->vDouble = QLocale::c().toDouble(text);
            return;
        }
    }
    // A literal that does not convert is an ordinary compile error; the push
    // keeps the stack's shape for a silent compile that goes on. Digits beyond
    // the unsigned 64-bit range fail as the text-to-integer conversion does.
    if (isInteger) {
        LastInstruction()->valueInt64 = 0;
        error(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return;
    }
    append(inPushInteger);
    error(QStringLiteral("Invalid number \"%1\"").arg(text));
}

void TScriptFrontEnd::afterHex(TNoTerminalNode* node) {
    append(inPushInteger)->valueInt64 = HexToInt(nameView(node));
}

QString TScriptFrontEnd::stringLiteral(const TNoTerminalNode* node) {
    return decodeString(withoutRemarksAfter(node, Parser()->StringDelimitter()).toString());
}

void TScriptFrontEnd::afterString(TNoTerminalNode* node) {
    append(inPushString)->vString = stringLiteral(node);
}

void TScriptFrontEnd::afterVector(TNoTerminalNode* node) {
    append(inArrayOf)->vInteger = countChildrenOf(node, m_dialect.expression);
}

// ---------------------------------------------------------------- argument lists and indexes

void TScriptFrontEnd::beforeArgList(TNoTerminalNode* node) {
    SavedChainState saved;
    saved.pushList = FPushVarList;
    const bool hasArguments = firstChildOf(node, m_dialect.expression) != nullptr;
    if (hasArguments) {
        saved.currentClass = FCurrentClass;
        saved.isClassReference = FIsClassReference;
        saved.byRefArgMask = FByRefArgMask;
        FByRefArgMask = 0;
    }
    m_argListStates.push_back(saved);
    FPushVarList = newPushList();
}

void TScriptFrontEnd::afterArgList(TNoTerminalNode* node) {
    if (m_argListStates.empty()) return;
    const SavedChainState saved = m_argListStates.back();
    m_argListStates.pop_back();
    if (firstChildOf(node, m_dialect.expression)) {
        FLastByRefArgMask = FByRefArgMask;
        FCurrentClass = saved.currentClass;
        FIsClassReference = saved.isClassReference;
        FByRefArgMask = saved.byRefArgMask;
    }
    FLastPushVarList = FPushVarList;
    FPushVarList = saved.pushList;
}

void TScriptFrontEnd::beforeIndexing(TNoTerminalNode* node) {
    if (!firstChildOf(node, m_dialect.expression)) return;
    SavedChainState saved;
    saved.currentClass = FCurrentClass;
    saved.isClassReference = FIsClassReference;
    saved.pushList = FLastPushVarList;
    m_indexingStates.push_back(saved);
}

void TScriptFrontEnd::afterIndexing(TNoTerminalNode* node) {
    if (!firstChildOf(node, m_dialect.expression) || m_indexingStates.empty()) return;
    const SavedChainState saved = m_indexingStates.back();
    m_indexingStates.pop_back();
    FCurrentClass = saved.currentClass;
    FIsClassReference = saved.isClassReference;
    FLastPushVarList = saved.pushList;
}

} // namespace vorn
