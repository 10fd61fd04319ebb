/*
 * Builds the completion list and the parameter hint for a cursor in an editor text.
 * GetCompletionListFromToken compiles the text silently unless the scripter is running or
 * recompilation is avoided, then picks the routine whose scope holds the cursor. It resolves every
 * dotted segment but the last to a class, and lists the members or script names that start with
 * the last segment. It then sorts the list, picks the entry to preselect from the context, and
 * appends parameter hints. PreviousChar and NextChar share m_ignoreLevel, which each call resets,
 * so SetIgnorePairs must be called before either scanner is used.
 */
#include "engine/scripting/code_insight.h"

#include "engine/compiler/syntax_parser.h"
#include "engine/model/classes.h"
#include "engine/model/script_info.h"
#include "engine/scripting/script_unit.h"
#include "engine/scripting/source_generator.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

namespace vorn {

namespace {

// Name of the main block's routine; FillAllMatchingItems leaves it out of the routine list.
constexpr const char* MainRoutineName = "___MAIN___";

// Generated names ("#" hidden variables and renamed prototypes, "@" external
// routines) are no names a user can type.
bool isGeneratedName(const QString& name) {
    // An empty name counts as not generated, so it is not hidden by this test.
    return !name.isEmpty() && (name.at(0) == u'#' || name.at(0) == u'@');
}

// Returns the named item behind any pointer alternative, and nullptr for an int kind code.
const NamedItem* itemOf(const TCompletionObject& object) {
    if (const auto* p = std::get_if<TatProperty*>(&object)) return *p;
    if (const auto* m = std::get_if<TatMethod*>(&object)) return *m;
    if (const auto* r = std::get_if<TatRoutineInfo*>(&object)) return *r;
    if (const auto* v = std::get_if<TatVariableInfo*>(&object)) return *v;
    return nullptr;
}

// Returns null when the script has no classes or the classes have no scripter link.
TatObjects* scripterDefaultInstances(const TraDizedi& script) {
    TatClasses* classes = const_cast<TraDizedi&>(script).ScriptClasses();
    TatScripterLink* link = classes ? classes->FScripter : nullptr;
    return link ? link->DefaultInstances() : nullptr;
}

// Searches both the script's own default instances and the scripter's, skipping either list when
// it is null.
bool isDefaultInstanceClass(const TraDizedi& script, const TatClass* cls) {
    for (TatObjects* objects : {script.DefInstances(), scripterDefaultInstances(script)})
        if (objects)
            for (const auto& o : *objects)
                if (o->FatClass == cls) return true;
    return false;
}

// Restores the parser and the script after an editor text was compiled,
// however the compile ends.
class SilentCompileScope {
public:
    explicit SilentCompileScope(TraDizedi& script) : m_script(script) {}
    // Runs on normal exit and on stack unwinding, so the parser gets the script's own source back
    // and the silent flag is cleared even when SilentCompile throws.
    ~SilentCompileScope() {
        m_script.Parser()->SetStrings(m_script.SourceCode());
        m_script.SetSilentCompiled(false);
    }
    SilentCompileScope(const SilentCompileScope&) = delete;
    SilentCompileScope& operator=(const SilentCompileScope&) = delete;

private:
    TraDizedi& m_script;
};

class TargetPosScope {
public:
    // Sets the parser's target position for as long as the scope lives; leaving the scope sets it
    // back to 0.
    TargetPosScope(TatSyntaxParser& parser, int pos) : m_parser(parser) { m_parser.SetTargetPos(pos); }
    ~TargetPosScope() { m_parser.SetTargetPos(0); }
    TargetPosScope(const TargetPosScope&) = delete;
    TargetPosScope& operator=(const TargetPosScope&) = delete;

private:
    TatSyntaxParser& m_parser;
};

} // namespace

TAddCodeCompletionItemEvent& OnGlobalAddCodeCompletionItem() {
    // A function-local static, so one event is shared by every code-insight object; it is empty
    // until a host assigns it, which AddItemToList checks before calling it.
    static TAddCodeCompletionItemEvent event;
    return event;
}

int TCodeCompletionList::KindCode(int index) const {
    const auto* code = std::get_if<int>(&Objects(index));
    // Only entries already converted hold an int, so an entry still holding a pointer answers -1.
    return code ? *code : -1;
}

// Text is split into lines and joined again, so m_text's offsets line up with m_source's rows
// whatever line breaks the editor used.
TScripterCodeInsight::TScripterCodeInsight(TraDizedi* script, const QString& source)
    : m_script(script), m_source(TraDizediRefactor::TextToLines(source)),
      m_text(TraDizediRefactor::LinesToText(m_source)) {}

// ---------------------------------------------------------------- character scanners

void TScripterCodeInsight::SetIgnorePairs(std::vector<TIgnorePair> pairs) {
    m_ignorePairs = std::move(pairs);
    // One level per pair, all zero: no stretch is open.
    m_ignoreLevel.assign(m_ignorePairs.size(), 0);
}

// Returns the first pair with a positive level. Both scanners open a stretch only while none is
// open, so at most one level is positive at a time.
int TScripterCodeInsight::IgnoringIndex() const {
    for (std::size_t i = 0; i < m_ignoreLevel.size(); ++i)
        if (m_ignoreLevel[i] > 0) return int(i);
    return -1;
}

// Steps pos back one character at a time; pos is 1-based, so the character is at index pos - 1. A
// closing character starts a stretch that is skipped back to its matching opening character,
// counting nested pairs. Example: stepping back from just after "Foo(1)" skips ")", "1" and "("
// and returns "o".
QChar TScripterCodeInsight::PreviousChar(std::int32_t& pos) {
    std::fill(m_ignoreLevel.begin(), m_ignoreLevel.end(), 0);
    for (;;) {
        --pos;
        // At the start of the text it answers a null character and leaves pos at 0, which ends the
        // callers' loops.
        if (pos < 1) return QChar(0);
        const QChar c = m_text.at(pos - 1);
        const int ignoring = IgnoringIndex();
        if (ignoring < 0) {
            bool closes = false;
            for (std::size_t i = 0; i < m_ignorePairs.size() && !closes; ++i)
                if (c == m_ignorePairs[i].close) {
                    ++m_ignoreLevel[i];
                    closes = true;
                }
            if (!closes) return c;
        } else if (c == m_ignorePairs[std::size_t(ignoring)].open) {
            --m_ignoreLevel[std::size_t(ignoring)];
        } else if (c == m_ignorePairs[std::size_t(ignoring)].close) {
            ++m_ignoreLevel[std::size_t(ignoring)];
        }
    }
}

// Steps pos forward. An opening character starts a stretch that is skipped, counting nested pairs
// of that kind. With completion set, the closing character is skipped too; without it, the closing
// character is returned.
QChar TScripterCodeInsight::NextChar(std::int32_t& pos, bool completion) {
    std::fill(m_ignoreLevel.begin(), m_ignoreLevel.end(), 0);
    for (;;) {
        ++pos;
        if (pos > m_text.size()) return QChar(0);
        const QChar c = m_text.at(pos - 1);
        const int ignoring = IgnoringIndex();
        if (ignoring < 0) {
            for (std::size_t i = 0; i < m_ignorePairs.size(); ++i)
                if (c == m_ignorePairs[i].open) {
                    ++m_ignoreLevel[i];
                    break;
                }
            // The opening character itself raised a level, so it is not returned.
            if (IgnoringIndex() < 0) return c;
        } else {
            // Closing first: for a pair of equal characters the second one ends the stretch.
            const TIgnorePair& pair = m_ignorePairs[std::size_t(ignoring)];
            if (c == pair.close)
                --m_ignoreLevel[std::size_t(ignoring)];
            else if (c == pair.open)
                ++m_ignoreLevel[std::size_t(ignoring)];
            if (!completion && IgnoringIndex() < 0) return c;
        }
    }
}

QString TScripterCodeInsight::ExtractExpression(std::int32_t inputPos) {
    // The largest position as the end, so the forward scan is bounded only by the text.
    return expressionAt(inputPos, std::numeric_limits<std::int32_t>::max());
}

// Backs up over qualified-identifier characters, passing bracketed stretches whole, then reads
// forward from there. Example: for "Form1.Items[0].Cap" with the cursor inside "Cap", the result
// is "Form1.Items.Cap", including any identifier characters after the cursor.
QString TScripterCodeInsight::expressionAt(std::int32_t inputPos, std::int32_t end) {
    if (!m_script || inputPos < 1 || inputPos > m_text.size()) return QString();
    SetIgnorePairs({{u'[', u']'}, {u'(', u')'}, {u'{', u'}'}});
    TraDizediRefactor* refactor = m_script->Refactor();
    std::int32_t pos = inputPos;
    // The work is in the condition: PreviousChar moves pos until a character that is no identifier
    // part, or until the start of the text.
    while (refactor->IsQualifiedIdentifierChar(PreviousChar(pos))) {
    }
    QString expression;
    // Stopping at end lets GetParameterHintInfo read only the name before a bracket;
    // ExtractExpression passes no limit.
    for (QChar c = NextChar(pos, true); pos < end && refactor->IsQualifiedIdentifierChar(c);
         c = NextChar(pos, true))
        expression += c;
    return expression;
}

// RemarkLengthAt takes a 0-based index, and the result is 1-based. Example: a three-character
// comment at position 5 ends at 5 - 1 + 3 = 7.
std::int32_t TScripterCodeInsight::commentEnd(std::int32_t pos) const {
    if (pos < 1 || pos > m_text.size()) return 0;
    const qsizetype length = m_script->Parser()->RemarkLengthAt(m_text, pos - 1);
    return length ? std::int32_t(pos - 1 + length) : 0;
}

// ---------------------------------------------------------------- compiling and scope

void TScripterCodeInsight::silentCompile(const QString& token, std::int32_t inputPos) {
    // Works on a copy, so m_text keeps the dot the scanners need. Index inputPos - 2 is the
    // character just before the cursor: for "Form1.|" the dot is at index 5 and inputPos is 7.
    QString text = m_text;
    // "Form1." does not parse; "Form1" does, and declares what the list needs.
    if (token.endsWith(u'.') && inputPos >= 2 && inputPos - 2 < text.size()) text.remove(inputPos - 2, 1);
    // The scope is created before the parser gets the altered lines, so they are replaced again
    // however the compile ends.
    SilentCompileScope restore(*m_script);
    m_script->Parser()->SetStrings(TraDizediRefactor::TextToLines(text));
    m_script->SilentCompile();
}

// Picks the routine declared on the nearest row strictly above the cursor's row. Example: with
// declarations on rows 2 and 10 and the cursor on row 12, the distances are 10 and 2, so the
// routine on row 10 is chosen. Routines without a declaration instruction are skipped, and nullptr
// means no routine lies above.
TatRoutineInfo* TScripterCodeInsight::FindScopeRoutine(std::int32_t inputPos) const {
    int cursorRow = 0;
    int cursorCol = 0;
    // inputPos is 1-based, and the row and column lookup takes a 0-based offset.
    GetRowColFromStrings(m_source, inputPos - 1, cursorRow, cursorCol);
    TatRoutineInfo* scope = nullptr;
    int bestDistance = 0;
    for (const auto& routine : m_script->ScriptInfo()->Routines()) {
        if (!routine->DeclarationInstruction) continue;
        int row = 0;
        int col = 0;
        m_script->GetRowColFromInstStrings(m_source, routine->DeclarationInstruction, row, col);
        // Strictly above: a parse cut at the cursor ends in an empty main
        // block that starts on the cursor's row.
        const int distance = cursorRow - row;
        if (distance <= 0) continue;
        if (!scope || distance < bestDistance) {
            scope = routine.get();
            bestDistance = distance;
        }
    }
    return scope;
}

// ---------------------------------------------------------------- classes of names

TatClass* TScripterCodeInsight::registeredClass(const rtti::ClassInfo* hostClass, const QString& name) const {
    // Returns null without a host class or without the script's class registry; otherwise
    // TestCheckLoaded looks up, or loads, the registry entry for the host class.
    TatClasses* classes = m_script->ScriptClasses();
    if (!hostClass || !classes) return nullptr;
    TatClass* cls = nullptr;
    classes->TestCheckLoaded(hostClass, cls, name);
    return cls;
}

TatClass* TScripterCodeInsight::FindResultClass(TatClass* cls, const QString& name) const {
    if (!cls) return nullptr;
    // A property is tried before a method of the same name.
    if (TatProperty* property = cls->PropertyByName(name))
        return registeredClass(property->FPropertyClass, property->FPropertyClassName);
    if (TatMethod* method = cls->MethodByName(name))
        return registeredClass(method->FResultClass, method->FResultClassName);
    return nullptr;
}

// Only the first segment arrives without a class. It is then looked up in this order: local
// variables of the scope, members of default instances, globals, and script functions. The first
// match ends the search.
TatClass* TScripterCodeInsight::FindAnyResultClass(TatClass* cls, const QString& name,
                                                   TatRoutineInfo* scope) const {
    if (cls) return FindResultClass(cls, name);
    const auto declaredClass = [this](const TatVariableInfo* variable) -> TatClass* {
        const TatClass* declared = variable->DeclaredClass;
        return declared && declared->FClassRef ? registeredClass(declared->FClassRef, declared->Name())
                                               : nullptr;
    };
    if (scope)
        if (const TatVariableInfo* variable = scope->VariableByName(name)) return declaredClass(variable);
    for (TatObjects* objects : {m_script->DefInstances(), scripterDefaultInstances(*m_script)}) {
        if (!objects) continue;
        // Instances are tried last-added first, and the scripter's list only after the script's
        // own.
        for (int i = objects->Count() - 1; i >= 0; --i)
            if (TatClass* found = FindResultClass(objects->Items(i)->atClass(), name)) return found;
    }
    TraDizediInfo* info = m_script->ScriptInfo();
    if (const TatVariableInfo* global = info->Globals().FindByName(name)) return declaredClass(global);
    if (const TatRoutineInfo* routine = info->RoutineByName(name))
        if (routine->IsFunction && routine->ResultClass && routine->ResultClass->FClassRef)
            return registeredClass(routine->ResultClass->FClassRef, routine->ResultClass->Name());
    return nullptr;
}

// ---------------------------------------------------------------- filling the list

void TScripterCodeInsight::AddItemToList(TCodeCompletionList& list, const QString& className,
                                         const QString& name, TCompletionObject object) {
    QString entry = name;
    // The hook may rename the entry; the duplicate test and the list use the renamed text.
    if (const TAddCodeCompletionItemEvent& hook = OnGlobalAddCodeCompletionItem()) hook(className, entry);
    const NamedItem* item = itemOf(object);
    for (const TCodeCompletionItem& existing : list.Items())
        if (itemOf(existing.Object) == item && existing.Text.compare(entry, Qt::CaseInsensitive) == 0) return;
    list.Items().push_back({entry, object});
}

void TScripterCodeInsight::FillMatchingItems(TatClass* cls, const QString& prefix,
                                             TCodeCompletionList& list) {
    // An empty prefix matches every property and method.
    if (!cls) return;
    for (const auto& property : cls->Properties())
        if (property->Name().startsWith(prefix, Qt::CaseInsensitive))
            AddItemToList(list, cls->Name(), property->Name(), property.get());
    for (const auto& method : cls->Methods())
        if (method->Name().startsWith(prefix, Qt::CaseInsensitive))
            AddItemToList(list, cls->Name(), method->Name(), method.get());
}

void TScripterCodeInsight::FillAllMatchingItems(TatClass* cls, const QString& prefix,
                                                TCodeCompletionList& list, TatRoutineInfo* scope) {
    // After a dot, only the class's members are listed; otherwise the members of default
    // instances, script routines, globals and the scope's locals are listed, and generated names
    // are hidden.
    if (cls) {
        FillMatchingItems(cls, prefix, list);
        return;
    }
    for (TatObjects* objects : {m_script->DefInstances(), scripterDefaultInstances(*m_script)}) {
        if (!objects) continue;
        for (int i = objects->Count() - 1; i >= 0; --i)
            FillMatchingItems(objects->Items(i)->atClass(), prefix, list);
    }
    const auto matches = [&prefix](const QString& name) {
        return !isGeneratedName(name) && name.startsWith(prefix, Qt::CaseInsensitive);
    };
    TraDizediInfo* info = m_script->ScriptInfo();
    for (const auto& routine : info->Routines())
        if (matches(routine->Name()) && routine->Name() != QLatin1String(MainRoutineName))
            AddItemToList(list, QString(), routine->Name(), routine.get());
    for (const auto& global : info->Globals())
        if (matches(global->VarName())) AddItemToList(list, QString(), global->VarName(), global.get());
    if (scope)
        for (const auto& variable : scope->Variables())
            if (matches(variable->VarName()))
                AddItemToList(list, QString(), variable->VarName(), variable.get());
}

int TScripterCodeInsight::CalculateDefaultIndex(const TCodeCompletionList& list, const QString& entryToken,
                                                const QString& lastSegment) {
    // Without a context nothing is preselected and LastUsedToken stays as it is.
    if (!m_context) return -1;
    int defaultIndex = -1;
    const TCodeCompletionEntries& entries = m_context->LastEntries();
    // Runs from the newest remembered entry back, and stops at the first one that names an entry
    // of the list. It must share the context token and start with the typed segment.
    for (int i = entries.Count() - 1; i >= 0 && defaultIndex < 0; --i) {
        const TCodeCompletionEntry& entry = entries.Items(i);
        if (entry.Token.compare(entryToken, Qt::CaseInsensitive) != 0) continue;
        if (!lastSegment.isEmpty() && !entry.Value.startsWith(lastSegment, Qt::CaseInsensitive)) continue;
        for (int j = 0; j < list.Count(); ++j)
            if (list.Strings(j).compare(entry.Value, Qt::CaseInsensitive) == 0) {
                defaultIndex = j;
                break;
            }
    }
    // Recorded upper-cased even when nothing was preselected.
    m_context->LastUsedToken = entryToken.toUpper();
    return defaultIndex;
}

// Turns each entry's text into its name, hint and type. Example: a property "Items" with hint "I:
// Integer" and type name "string" becomes "Items[I: Integer]: string", and a method uses round
// brackets instead.
void TScripterCodeInsight::AddParameterHints(TCodeCompletionList& list) {
    TraDizediRefactor* refactor = m_script->Refactor();
    for (TCodeCompletionItem& item : list.Items()) {
        QString hint;
        QString typeName;
        bool bracketed = false; // properties and variables take "[...]"
        if (auto* p = std::get_if<TatProperty*>(&item.Object)) {
            hint = refactor->BuildPropertyHint(**p);
            typeName = (*p)->GetPropTypeName();
            bracketed = true;
        } else if (auto* m = std::get_if<TatMethod*>(&item.Object)) {
            hint = refactor->BuildMethodHint(**m);
            typeName = (*m)->GetResultTypeName();
        } else if (auto* v = std::get_if<TatVariableInfo*>(&item.Object)) {
            hint = refactor->BuildVariableHint(**v);
            typeName = (*v)->TypeDecl;
            bracketed = true;
        } else if (auto* r = std::get_if<TatRoutineInfo*>(&item.Object)) {
            hint = refactor->BuildRoutineHint(**r);
            typeName = (*r)->ResultTypeDecl();
        }
        if (!hint.isEmpty())
            item.Text =
                (bracketed ? QStringLiteral("%1[%2]") : QStringLiteral("%1(%2)")).arg(item.Text, hint);
        if (!typeName.isEmpty()) item.Text += QStringLiteral(": ") + typeName;
    }
}

// ---------------------------------------------------------------- requests

TCodeCompletionList TScripterCodeInsight::GetCompletionListFromToken(const QString& token, bool exactMatch,
                                                                     std::int32_t inputPos,
                                                                     int& defaultIndex) {
    defaultIndex = -1;
    // Leaves defaultIndex at -1, which was set just above.
    if (!m_script) return TCodeCompletionList(); // an editor without a script
    QString entryToken;
    {
        // The inner block ends the target position before FindScopeRoutine reads the compiled
        // routines.
        TargetPosScope target(*m_script->Parser(), inputPos - 1);
        ScriptUnitScripter* scripter = m_script->Scripter();
        // No recompile while the scripter runs any script, or when the owner asked to avoid it;
        // the last compile's symbols are used then.
        if (!(scripter && scripter->isAnyRunning()) && !m_avoidRecompilation) silentCompile(token, inputPos);
    }
    TatRoutineInfo* scope = FindScopeRoutine(inputPos);

    // Example: "Form1.Ed" gives ["Form1", "Ed"], and "Form1.*" gives ["Form1", ""] once the block
    // below has run.
    QStringList segments;
    for (const QString& segment : token.split(u'.'))
        segments.append(segment.trimmed());
    // "Form1." and "Form1.*" end in an empty segment: every member.
    if (token.endsWith(u'.') || token.contains(QStringLiteral(".*"))) {
        if (!segments.isEmpty() && (segments.back().isEmpty() || segments.back() == u"*"))
            segments.removeLast();
        segments.append(QString());
    }
    if (segments.isEmpty()) segments.append(QString());

    TCodeCompletionList list;
    TatClass* cls = nullptr;
    // Every segment but the last must resolve to a class. entryToken starts as the first class's
    // name and then grows by the raw segment texts: "Form1.Button1.Ca" gives "TForm1.Button1" when
    // Form1's class is TForm1. With a single segment, entryToken stays empty.
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        cls = FindAnyResultClass(cls, segments[i], scope);
        // A segment that names no class gives an empty list, and the context is not touched.
        if (!cls) return list;
        entryToken = i == 0 ? cls->Name() : entryToken + u'.' + segments[i];
    }
    const QString last = segments.back();
    FillAllMatchingItems(cls, last, list, scope);
    // The filter runs before hints are appended, so the bare names are compared with the last
    // segment.
    if (exactMatch) {
        auto& items = list.Items();
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&last](const TCodeCompletionItem& item) {
                                       return item.Text.compare(last, Qt::CaseInsensitive) != 0;
                                   }),
                    items.end());
    }
    // A stable sort keeps the fill order among names that differ only in case.
    std::stable_sort(list.Items().begin(), list.Items().end(),
                     [](const TCodeCompletionItem& a, const TCodeCompletionItem& b) {
                         return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
                     });
    // Runs before AddParameterHints, because remembered values are bare names.
    defaultIndex = CalculateDefaultIndex(list, entryToken, last);
    AddParameterHints(list);
    return list;
}

TCodeCompletionList TScripterCodeInsight::GetCodeCompletion(std::int32_t inputPos, int& defaultIndex) {
    return GetCompletionListFromToken(ExtractExpression(inputPos), false, inputPos, defaultIndex);
}

// Replaces each entry's object with its kind code. Example: a function method on the class of a
// default instance gets 2 + 16 = 18.
void TScripterCodeInsight::ConvertListToOldStyle(TCodeCompletionList& list) const {
    for (TCodeCompletionItem& item : list.Items()) {
        int code = -1;
        if (auto* p = std::get_if<TatProperty*>(&item.Object)) {
            const TatClass* cls = (*p)->atClass();
            code = (*p)->FDataType == tkMethod ? 3 : 0;
            if (cls && m_script && isDefaultInstanceClass(*m_script, cls)) code += 16;
        } else if (auto* m = std::get_if<TatMethod*>(&item.Object)) {
            const TatClass* cls = (*m)->atClass();
            code = (*m)->FResultDataType == tkNone ? 1 : 2;
            if (cls && m_script && isDefaultInstanceClass(*m_script, cls)) code += 16;
        } else if (auto* r = std::get_if<TatRoutineInfo*>(&item.Object)) {
            code = (*r)->IsFunction ? 18 : 17;
        } else if (std::holds_alternative<TatVariableInfo*>(item.Object)) {
            code = 16;
        } else {
            // An int is left alone, so converting a list twice changes nothing.
            continue; // converted already
        }
        item.Object = code;
    }
}

TCodeCompletionList TScripterCodeInsight::CreateCodeCompletionList(std::int32_t inputPos, int& defaultIndex) {
    TCodeCompletionList list = GetCodeCompletion(inputPos, defaultIndex);
    ConvertListToOldStyle(list);
    return list;
}

QString TScripterCodeInsight::GetParameterHint(const QString& token, std::int32_t inputPos) {
    int defaultIndex = -1;
    const TCodeCompletionList list = GetCompletionListFromToken(token, true, inputPos, defaultIndex);
    // Zero entries, or several with the same name, give no hint.
    if (list.Count() != 1) return QString();
    const QString& entry = list.Strings(0);
    const auto between = [&entry](QChar open, QChar close) -> QString {
        const qsizetype start = entry.indexOf(open);
        if (start < 0) return QString();
        const qsizetype end = entry.indexOf(close);
        return end > start ? entry.mid(start + 1, end - start - 1) : QString();
    };
    // An entry without a hint has no brackets, so both searches give empty text and the
    // no-parameters text is returned.
    QString parameters = entry.contains(u'(') ? between(u'(', u')') : between(u'[', u']');
    return parameters.isEmpty() ? QString::fromLatin1(NoParametersExpectedHint) : parameters;
}

bool TScripterCodeInsight::GetParameterHintInfo(std::int32_t inputPos, QString& token, int& parameterIndex) {
    if (!m_script) return false;
    // Comment braces and quoted strings are passed over whole, so brackets and commas inside them
    // are not counted.
    SetIgnorePairs({{u'{', u'}'}, {u'\'', u'\''}, {u'"', u'"'}});
    TraDizediRefactor* refactor = m_script->Refactor();
    // Each open bracket keeps the comma count of the list it stands in, so
    // that the count goes on there once the bracket closes: in
    // "Foo(a, Bar(1), |" the cursor is in Foo's third argument.
    struct OpenBracket {
        std::int32_t pos;
        QChar c;
        int outerCount;
    };
    std::vector<OpenBracket> open;
    int count = 0;
    // Scanning starts before the first character; commentEnd(pos + 1) tests the character NextChar
    // would read next.
    std::int32_t pos = 0;
    for (;;) {
        // A comment of the dialect is passed over whole: a quote in it ("// don't")
        // would otherwise open a string that swallows the text after it.
        if (const std::int32_t end = commentEnd(pos + 1)) {
            pos = end;
            // A comment that runs up to or past the cursor ends the scan.
            if (pos >= inputPos - 1) break;
            continue;
        }
        const QChar c = NextChar(pos, false);
        if (c.isNull()) break;
        if (c == u'(' || c == u'[') {
            // The bracket's 1-based position is kept so the name before it can be read later.
            open.push_back({pos, c, count});
            count = 0;
        } else if ((c == u')' || c == u']') && !open.empty()) {
            const OpenBracket opening = open.back();
            open.pop_back();
            // A ")" closing "[" or a "]" closing "(" means the text is not a call the hint can
            // describe.
            if ((c == u')') != (opening.c == u'(')) return false;
            count = opening.outerCount;
        } else if (c == u')' || c == u']') {
            // Closes a bracket a ";" has forgotten, as in a declaration's
            // parameter list ("procedure P(a: Integer; b: string)"): passed over.
        } else if (c == u',') {
            ++count;
        } else if (refactor->IsStatementEndChar(c)) {
            open.clear();
            count = 0;
        }
        // inputPos - 1 is the character just before the cursor, so the scan ends once that
        // character is counted.
        if (pos >= inputPos - 1) break;
    }
    // The innermost unclosed bracket is tried first.
    while (!open.empty()) {
        const OpenBracket bracket = open.back();
        open.pop_back();
        // The name before the bracket, without what follows the call ("Foo(x).Bar").
        const QString expression = expressionAt(bracket.pos, bracket.pos).trimmed();
        if (!expression.isEmpty()) {
            token = expression;
            parameterIndex = count;
            return true;
        }
        // A bracket without a name ("Foo((a, b), |") is an argument of the call outside it.
        count = bracket.outerCount;
    }
    return false;
}

} // namespace vorn
