#pragma once

// Source generators: the dialect-neutral base that writes a script dialect's
// texts (parameter hints, member declarations) and edits a script's source
// (declaring a routine, adding used units, writing the form directive). Each
// script unit owns one of its dialect's class; a generator without a script
// (the library browser's) builds texts only.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace vorn {

class TraDizedi;
class TatMethod;
class TatProperty;
class TatRoutineInfo;
class TatVariableInfo;

class TraDizediRefactor {
public:
    explicit TraDizediRefactor(TraDizedi* script);
    virtual ~TraDizediRefactor();
    TraDizediRefactor(const TraDizediRefactor&) = delete;
    TraDizediRefactor& operator=(const TraDizediRefactor&) = delete;

    // ---- virtual operations (a dialect overrides what it writes)
    // Parameter texts shown in hints; empty in the base, except the index
    // parameters of an indexed property.
    virtual QString BuildMethodHint(const TatMethod& method);
    virtual QString BuildRoutineHint(const TatRoutineInfo& routine);
    virtual QString BuildPropertyHint(const TatProperty& property);
    virtual QString BuildVariableHint(const TatVariableInfo& variable);
    // The character that ends a statement. No dialect-neutral answer: the
    // base raises the abstract error.
    virtual bool IsStatementEndChar(QChar c);
    // ASCII letters, digits, "." and "_".
    virtual bool IsQualifiedIdentifierChar(QChar c);
    // Declaration headers of host members; the base raises the abstract error.
    virtual QString BuildMethodHeader(const TatMethod& method);
    virtual QString BuildPropertyDeclaration(const TatProperty& property);
    // Writes the form directive into the script's source (nothing in the base).
    virtual void UpdateFormHeader(const QString& formClass, const QString& fileName);
    // Finds or writes the routine and returns the 0-based line to put the
    // caret on; 0 in the base and without a script. A dialect that overrides
    // it adds `using TraDizediRefactor::DeclareRoutine;` to keep the by-name form.
    virtual std::int32_t DeclareRoutine(const TatRoutineInfo& routine);
    // Adds the comma-separated units to the script's uses clause (nothing in the base).
    virtual void AddUsedUnit(const QString& unitNames);

    // ---- non-virtual operations
    TraDizedi* Script() const { return m_script; }
    // A routine of that name without parameters, declared through the virtual form.
    std::int32_t DeclareRoutine(const QString& name);
    QString BuildMethodArgs(const TatMethod& method) { return BuildMethodHint(method); }
    QString BuildPropertyArgs(const TatProperty& property) { return BuildPropertyHint(property); }

    // The script's source lines; empty without a script.
    QStringList GetSource() const;
    // The whole source (each line followed by CR LF) with ASCII letters upper-cased,
    // cached until the script's source changes.
    const QString& GetUpcaseSource();
    // 1-based position of `text` in the upper-cased source at or after `from`;
    // 0 when absent or when `from` is out of range. `text` is compared as given.
    std::int32_t SourcePos(const QString& text, std::int32_t from);
    bool DirtySource() const { return m_dirtySource; }
    // The script's source changed: the upper-cased copy is out of date.
    void SetDirtySource() { m_dirtySource = true; }

    // Editing operations run between these two: while the script's refactoring
    // count is above zero, clearing it keeps the host events bound to its routines.
    void BeginRefactor();
    void EndRefactor();

    // ---- shared by the dialects' editing operations
    // Keeps the names of the comma text (commas and blanks separate, double
    // quotes group) that the script does not use yet and that do not repeat,
    // joined with ",".
    QString ProcessUnitList(const QString& unitNames) const;
    // The names of a comma text joined by ", ", a line break and two blanks
    // before a name that would end past column 60, counting from `startColumn`.
    static QString GetUnitsInsertStr(const QString& unitNames, int startColumn);
    // Splits a text into lines at CR LF, CR or LF; a final line break adds no line.
    static QStringList TextToLines(const QString& text);
    // The source lines joined, each followed by CR LF.
    static QString LinesToText(const QStringList& lines);

protected:
    // Compiles the script silently unless that was done since its last change,
    // and expands its debug positions into rows and columns.
    void PrepareSymbols();
    // Inserts a routine's lines before the main block, which starts at 0-based
    // `line` and `column`: a line shared with text before the main block is
    // split there, and an empty line separates the routine from a non-blank
    // line above. Returns the line of the routine's first line.
    std::int32_t InsertRoutineLines(std::int32_t line, std::int32_t column, const QStringList& routineLines);
    // The position just after the last unit name of the uses and imports
    // clauses (1-based, as a declaration position plus the name's length);
    // 0 when the script uses no unit.
    std::int32_t LastUsedUnitEnd() const;
    // Replaces the script's source with the lines of `text`.
    void SetSourceText(const QString& text);
    // Puts `directive` in place of the form directive that starts with
    // `opener` and runs to `closer` (or to the end of the text), or in front
    // of the first line when the script has none.
    void ReplaceFormDirective(const QString& directive, const QString& opener, QChar closer);

public:
    // How a dialect writes a parameter list: the by-reference mark, what goes
    // before a type and between parameters.
    struct ParameterStyle {
        const char* byRef;
        const char* typeMark;
        const char* separator;
    };
    // The parameters of a registered method (names "Param<i>" when
    // undescribed, types and defaults) or of a script routine.
    static QString MethodParameters(const TatMethod& method, const ParameterStyle& style);
    static QString RoutineParameters(const TatRoutineInfo& routine, const ParameterStyle& style);

protected:
    // Runs an edit between BeginRefactor and EndRefactor, also when it raises.
    class RefactorScope {
    public:
        explicit RefactorScope(TraDizediRefactor& refactor) : m_refactor(refactor) {
            m_refactor.BeginRefactor();
        }
        ~RefactorScope() { m_refactor.EndRefactor(); }
        RefactorScope(const RefactorScope&) = delete;
        RefactorScope& operator=(const RefactorScope&) = delete;

    private:
        TraDizediRefactor& m_refactor;
    };

private:
    TraDizedi* m_script;
    bool m_dirtySource = true;
    QString m_upcaseSource;
};

// How a script unit creates its dialect's source generator.
using TRefactorClass = std::unique_ptr<TraDizediRefactor> (*)(TraDizedi* script);
template <class T> std::unique_ptr<TraDizediRefactor> CreateRefactor(TraDizedi* script) {
    return std::make_unique<T>(script);
}

} // namespace vorn
