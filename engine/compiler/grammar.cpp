/*
 * Keeps the ordered rule list of one grammar and the compiled Program that a parse reads. Rules
 * are added one by one or loaded from grammar lines. Lines equal to a built-in grammar reuse rules
 * and a program compiled into the library. Other lines go through a process-wide cache of read
 * grammars. Program() compiles lazily, keyed by each rule's syntax and name, so equal lists share
 * one program. Add, Clear and SetSyntax, and Delete with an index in range, throw while a parse
 * runs and drop the compiled program, so the next Program() call rebuilds it.
 */
#include "engine/compiler/grammar.h"

#include "engine/compiler/grammar_build.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace vorn {

namespace {

// Compiled grammars and read grammar texts of this process, the most recent few, shared
// by every list loading the same text or holding the same rules.
constexpr size_t SharedEntries = 8;

template <typename Key, typename Value> class SharedCache {
public:
    // The value of the key, made by `make` (under the lock) when not held.
    template <typename Make> Value get(const Key& key, Make make) {
        // The lock is held while `make` runs, so two threads asking for one missing key build it
        // only once; other lookups wait meanwhile.
        const std::lock_guard lock(m_mutex);
        for (const auto& [k, v] : m_entries)
            if (k == key) return v;
        Value value = make();
        // Eviction follows insertion order, not use: a hit does not move its entry, so the ninth
        // distinct key drops the first one added.
        if (m_entries.size() == SharedEntries) m_entries.erase(m_entries.begin());
        m_entries.emplace_back(key, value);
        return value;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<Key, Value>> m_entries;
};

// A program built at run time, with the tables it views.
struct BuiltProgram {
    grammar::ProgramTables tables;
    grammar::Program program;
};

std::shared_ptr<const grammar::Program>
compileProgram(const std::vector<std::pair<QString, QString>>& rules) {
    // The tables and the program live in one allocation, because the program only points into the
    // tables' storage.
    auto built = std::make_shared<BuiltProgram>();
    built->tables = grammar::compileTables(rules);
    // The view is taken after the tables are assigned into the shared object, so its pointers
    // refer to the storage that stays alive.
    built->program = built->tables.view();
    // Aliasing constructor: the result points at the program but owns the whole BuiltProgram,
    // keeping the tables alive while any holder remains.
    return std::shared_ptr<const grammar::Program>(built, &built->program);
}

SharedCache<QStringList, std::shared_ptr<const grammar::ReadGrammar>>& readGrammars() {
    static SharedCache<QStringList, std::shared_ptr<const grammar::ReadGrammar>> cache;
    return cache;
}

SharedCache<std::vector<std::pair<QString, QString>>, std::shared_ptr<const grammar::Program>>& programs() {
    static SharedCache<std::vector<std::pair<QString, QString>>, std::shared_ptr<const grammar::Program>>
        cache;
    return cache;
}

// The built-in grammar whose lines `lines` are, if any.
const grammar::BuiltinGrammar* builtinOf(const QStringList& lines) {
    for (const grammar::BuiltinGrammar* builtin : {&grammar::pascalGrammar, &grammar::basicGrammar}) {
        // Lists of another length are passed over without comparing any line.
        if (static_cast<size_t>(lines.size()) != builtin->lines.size()) continue;
        size_t i = 0;
        while (i < builtin->lines.size() &&
               lines[static_cast<qsizetype>(i)] == builtin->string(builtin->lines[i]))
            ++i;
        // A built-in grammar matches only when every line is equal, in order.
        if (i == builtin->lines.size()) return builtin;
    }
    return nullptr;
}

} // namespace

void TNoTerminal::SetSyntax(const QString& syntax) {
    m_owner->checkNotParsing();
    m_syntax = syntax;
    m_owner->changed();
}

int TNoTerminal::Index() const {
    // A linear search by pointer identity; -1 if the rule is no longer in its owner's list.
    for (int i = 0; i < m_owner->Count(); ++i)
        if (m_owner->Items(i) == this) return i;
    return -1;
}

void TNoTerminal::AssignNodeScanningEvents(TNodeScanProc before, TNodeScanProc after) {
    OnBeforeNodeScan = std::move(before);
    OnAfterNodeScan = std::move(after);
}

TNoTerminals::TNoTerminals() = default;

TNoTerminals::~TNoTerminals() = default;

void TNoTerminals::outOfRange(int index) {
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

TNoTerminal* TNoTerminals::Add(const QString& ids, const QString& syntax) {
    checkNotParsing();
    // Created with `new` because TNoTerminal's constructor is private, reachable here as a friend.
    auto rule = std::unique_ptr<TNoTerminal>(new TNoTerminal(this));
    rule->m_ids = ids;
    rule->m_syntaxText = syntax;
    rule->m_syntax = syntax;
    m_items.push_back(std::move(rule));
    changed();
    return m_items.back().get();
}

void TNoTerminals::Delete(int index) {
    // An index out of range is ignored, with no exception and no parsing check.
    if (index < 0 || index >= Count()) return;
    checkNotParsing();
    m_items.erase(m_items.begin() + index);
    changed();
}

void TNoTerminals::Clear() {
    checkNotParsing();
    m_items.clear();
    m_unknown.clear();
    changed();
}

int TNoTerminals::IndexOf(const QString& ids) const {
    // Names compare case-insensitively; with duplicate names the first rule wins.
    const QString wanted = ids.toLower();
    for (int i = 0; i < Count(); ++i)
        if (m_items[static_cast<size_t>(i)]->m_ids.toLower() == wanted) return i;
    return -1;
}

void TNoTerminals::LoadFromStrings(const QStringList& lines) {
    Clear();
    if (const grammar::BuiltinGrammar* builtin = builtinOf(lines)) {
        // Read and compiled when the library was built: the rules' texts and the program
        // are constant data, used in place. (A built-in grammar names no unknown rule.)
        m_items.reserve(builtin->rules.size());
        for (const grammar::BuiltinRule& read : builtin->rules)
            addRead(builtin->string(read.ids), builtin->string(read.syntaxText), builtin->string(read.syntax),
                    read.reverseScanning);
        // Empty-owner aliasing pointer: it refers to constant library data and never deletes it.
        m_program = std::shared_ptr<const grammar::Program>(std::shared_ptr<const void>(), &builtin->program);
        // BuiltinProgram() compares m_program against this, so it turns false once a change resets
        // m_program.
        m_builtinProgram = &builtin->program;
        // Returns before changed(), which would discard the built-in program just set.
        return;
    }
    const std::shared_ptr<const grammar::ReadGrammar> grammar = readGrammars().get(
        lines, [&] { return std::make_shared<grammar::ReadGrammar>(grammar::readGrammar(lines)); });
    m_items.reserve(grammar->rules.size());
    for (const grammar::ReadRule& read : grammar->rules)
        addRead(read.ids, read.syntaxText, read.syntax, read.reverseScanning);
    m_unknown = grammar->unknown;
    changed();
}

void TNoTerminals::addRead(const QString& ids, const QString& syntaxText, const QString& syntax,
                           bool reverseScanning) {
    auto rule = std::unique_ptr<TNoTerminal>(new TNoTerminal(this));
    rule->m_ids = ids;
    rule->m_syntaxText = syntaxText;
    rule->m_syntax = syntax;
    rule->m_reverseScanning = reverseScanning;
    m_items.push_back(std::move(rule));
}

const grammar::Program& TNoTerminals::Program() const {
    if (!m_program) {
        std::vector<std::pair<QString, QString>> rules;
        rules.reserve(m_items.size());
        for (const auto& rule : m_items)
            rules.emplace_back(rule->m_syntax, rule->m_ids);
        // The key holds each rule's syntax and name in order, so another list with the same rules
        // reuses this program.
        m_program = programs().get(rules, [&] { return compileProgram(rules); });
    }
    return *m_program;
}

void TNoTerminals::changed() {
    m_program.reset();
}

void TNoTerminals::checkNotParsing() const {
    if (m_parsing) throw Exception(QStringLiteral("Cannot change the grammar while parsing"));
}

} // namespace vorn
