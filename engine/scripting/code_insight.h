#pragma once

// Code insight: the completion list and the parameter hint for a cursor
// position in the text a script editor holds. The text is compiled silently up
// to the cursor into the script's own compiler state; the lists come from the
// symbol table and the class registry. One TScripterCodeInsight serves one
// request; a TCodeInsightContext lives with the editor and remembers the
// entries the user picked, so that the next list can preselect them.
//
// Positions are 1-based indexes into the editor text with CR LF line breaks,
// of the character just after the cursor (the cursor's offset plus 1).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

namespace vorn {

namespace rtti {
class ClassInfo;
}
class TraDizedi;
class TatClass;
class TatMethod;
class TatProperty;
class TatRoutineInfo;
class TatVariableInfo;

// The parameter hint of a routine or property that takes no parameters.
inline constexpr char NoParametersExpectedHint[] = "<no parameters expected>";

// In the completion context `Token`, the user chose `Value`.
struct TCodeCompletionEntry {
    QString Token;
    QString Value;
};

class TCodeCompletionEntries {
public:
    void Add(const QString& token, const QString& value) { m_items.push_back({token, value}); }
    int Count() const { return int(m_items.size()); }
    const TCodeCompletionEntry& Items(int index) const { return m_items.at(std::size_t(index)); }

private:
    std::vector<TCodeCompletionEntry> m_items;
};

class TCodeInsightContext {
public:
    TCodeCompletionEntries& LastEntries() { return m_lastEntries; }
    const TCodeCompletionEntries& LastEntries() const { return m_lastEntries; }
    QString LastUsedToken;

private:
    TCodeCompletionEntries m_lastEntries;
};

// What an entry names; after CreateCodeCompletionList its kind code instead:
// 0 property, 3 event property, 1 procedure method, 2 function method (each
// plus 16 on the class of a named default instance), 16 script variable,
// 17 script procedure, 18 script function.
using TCompletionObject = std::variant<TatProperty*, TatMethod*, TatRoutineInfo*, TatVariableInfo*, int>;

struct TCodeCompletionItem {
    QString Text;
    TCompletionObject Object;
};

class TCodeCompletionList {
public:
    int Count() const { return int(m_items.size()); }
    const QString& Strings(int index) const { return m_items.at(std::size_t(index)).Text; }
    const TCompletionObject& Objects(int index) const { return m_items.at(std::size_t(index)).Object; }
    // The kind code of a converted entry; -1 for one not converted.
    int KindCode(int index) const;
    std::vector<TCodeCompletionItem>& Items() { return m_items; }
    const std::vector<TCodeCompletionItem>& Items() const { return m_items; }

private:
    std::vector<TCodeCompletionItem> m_items;
};

// A host may rename completion entries: it receives the class name (empty for
// script routines and variables) and the entry's name.
using TAddCodeCompletionItemEvent = std::function<void(const QString& className, QString& name)>;
TAddCodeCompletionItemEvent& OnGlobalAddCodeCompletionItem();

class TScripterCodeInsight {
public:
    // Over `script` (not owned) and the editor's whole text. Without a script
    // every list is empty and no call is found.
    TScripterCodeInsight(TraDizedi* script, const QString& source);

    // The completion list for the dotted expression around the cursor, and
    // the entry to preselect (-1 for none).
    TCodeCompletionList GetCodeCompletion(std::int32_t inputPos, int& defaultIndex);
    // The same with each entry's object replaced by its kind code.
    TCodeCompletionList CreateCodeCompletionList(std::int32_t inputPos, int& defaultIndex);
    // The parameter text of the one entry named `token`; "<no parameters
    // expected>" when it has none; empty unless exactly one entry matches.
    QString GetParameterHint(const QString& token, std::int32_t inputPos);
    // The call whose argument list holds the cursor: its name and the index
    // of the argument the cursor is in.
    bool GetParameterHintInfo(std::int32_t inputPos, QString& token, int& parameterIndex);

    // The completion list for a dotted token (with `exactMatch`, only the
    // entries named like its last segment).
    TCodeCompletionList GetCompletionListFromToken(const QString& token, bool exactMatch,
                                                   std::int32_t inputPos, int& defaultIndex);
    // The dotted name around a position, bracketed parts left out.
    QString ExtractExpression(std::int32_t inputPos);
    void ConvertListToOldStyle(TCodeCompletionList& list) const;

    TCodeInsightContext* Context() const { return m_context; }
    void SetContext(TCodeInsightContext* context) { m_context = context; }
    bool AvoidRecompilation() const { return m_avoidRecompilation; }
    void SetAvoidRecompilation(bool value) { m_avoidRecompilation = value; }
    // The editor text as the scanners read it: its lines, each ended by CR LF.
    const QString& Text() const { return m_text; }

private:
    // A stretch between an opening and a closing character that the
    // character scanners pass over as a whole.
    struct TIgnorePair {
        QChar open;
        QChar close;
    };
    void SetIgnorePairs(std::vector<TIgnorePair> pairs);
    int IgnoringIndex() const;
    QChar PreviousChar(std::int32_t& pos);
    QChar NextChar(std::int32_t& pos, bool completion);

    // The position of the last character of a comment of the script's dialect
    // that opens at `pos`; 0 when none does.
    std::int32_t commentEnd(std::int32_t pos) const;
    // ExtractExpression whose forward scan stops before position `end`.
    QString expressionAt(std::int32_t inputPos, std::int32_t end);
    void silentCompile(const QString& token, std::int32_t inputPos);
    TatRoutineInfo* FindScopeRoutine(std::int32_t inputPos) const;
    TatClass* registeredClass(const rtti::ClassInfo* hostClass, const QString& name) const;
    TatClass* FindResultClass(TatClass* cls, const QString& name) const;
    TatClass* FindAnyResultClass(TatClass* cls, const QString& name, TatRoutineInfo* scope) const;
    void FillMatchingItems(TatClass* cls, const QString& prefix, TCodeCompletionList& list);
    void FillAllMatchingItems(TatClass* cls, const QString& prefix, TCodeCompletionList& list,
                              TatRoutineInfo* scope);
    void AddItemToList(TCodeCompletionList& list, const QString& className, const QString& name,
                       TCompletionObject object);
    int CalculateDefaultIndex(const TCodeCompletionList& list, const QString& entryToken,
                              const QString& lastSegment);
    void AddParameterHints(TCodeCompletionList& list);

    TraDizedi* m_script;
    std::vector<int> m_ignoreLevel;
    std::vector<TIgnorePair> m_ignorePairs;
    TCodeInsightContext* m_context = nullptr;
    QStringList m_source;
    QString m_text;
    bool m_avoidRecompilation = false;
};

} // namespace vorn
