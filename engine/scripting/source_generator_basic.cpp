/*
 * Writes the Basic forms of the base generator's texts and edits. Parameter hints go through the
 * shared formatters with Basic's marks, and routine headings are built here from the routine's
 * variables. The three editing methods each open a RefactorScope and return early without a
 * script. DeclareRoutine and AddUsedUnit call PrepareSymbols first, so the parser's routine and
 * unit positions match the current source. They then read those positions and write back through
 * the base helpers InsertRoutineLines or SetSourceText.
 */
#include "engine/scripting/source_generator_basic.h"

#include "engine/compiler/syntax_parser.h"
#include "engine/model/classes.h"
#include "engine/model/instruction.h"
#include "engine/model/script_info.h"
#include "engine/scripting/script_unit.h"

#include <algorithm>

namespace vorn {

namespace {

// Basic marks: "ByRef " before a by-reference parameter, " AS " before a type, ", " between
// parameters.
const TraDizediRefactor::ParameterStyle kStyle = {"ByRef ", " AS ", ", "};

} // namespace

QString TatBasicRefactor::BuildMethodHint(const TatMethod& method) {
    return MethodParameters(method, kStyle);
}

QString TatBasicRefactor::BuildRoutineHint(const TatRoutineInfo& routine) {
    return RoutineParameters(routine, kStyle);
}

// Both CR and LF count, so a CR LF pair ends the statement at its first character.
bool TatBasicRefactor::IsStatementEndChar(QChar c) {
    return c == u'\r' || c == u'\n' || c == u':';
}

// Only variables with a non-negative ArgIndex are parameters; locals are skipped. The order is
// that of Variables. For example, by-reference `a` without a type and `b` of type Integer give
// "SUB Name(BYREF a, b AS Integer)".
QString TatBasicRefactor::BuildRoutineHeading(const TatRoutineInfo& routine) {
    QStringList parts;
    const TatVariablesInfo& variables = routine.Variables();
    for (int i = 0; i < variables.Count(); ++i) {
        const TatVariableInfo* v = variables.Items(i);
        if (v->ArgIndex < 0) continue;
        QString part = v->Modifier == moVar ? QStringLiteral("BYREF ") : QString();
        part += v->VarName();
        if (!v->TypeDecl.isEmpty()) part += QStringLiteral(" AS ") + v->TypeDecl;
        parts.append(part);
    }
    QString list = parts.join(QStringLiteral(", "));
    // With no parameters the parentheses are left out, giving "SUB Name".
    if (!list.isEmpty()) list = QStringLiteral("(%1)").arg(list);
    if (!routine.IsFunction) return QStringLiteral("SUB %1%2").arg(routine.Name(), list);
    const QString type =
        routine.ResultTypeDecl().isEmpty() ? QString() : QStringLiteral(" AS ") + routine.ResultTypeDecl();
    return QStringLiteral("FUNCTION %1%2%3").arg(routine.Name(), list, type);
}

void TatBasicRefactor::UpdateFormHeader(const QString& formClass, const QString& fileName) {
    RefactorScope scope(*this);
    if (!Script()) return;
    // The closer is CR, so an existing directive is replaced up to the end of its line.
    ReplaceFormDirective(QStringLiteral("#FORM %1, %2").arg(formClass, fileName), QStringLiteral("#FORM"),
                         u'\r');
}

std::int32_t TatBasicRefactor::DeclareRoutine(const TatRoutineInfo& routine) {
    RefactorScope scope(*this);
    TraDizedi* script = Script();
    if (!script) return 0;
    PrepareSymbols();
    // An existing routine is not written again. The caret goes one line below its declaration, or
    // to 0 when the parser recorded no declaration instruction.
    if (const TatRoutineInfo* existing = script->ScriptInfo()->RoutineByName(routine.Name())) {
        return existing->DeclarationInstruction
                   ? LineNumberFromInstruction(existing->DeclarationInstruction) + 1
                   : 0;
    }
    // The routine goes before the main block; without one (a source the
    // parser did not get that far in) at the end of the source.
    const TatRoutineInfo* main = script->ScriptInfo()->MainRoutine;
    const TSimplifiedCode* entry = main ? main->DeclarationInstruction : nullptr;
    const std::int32_t mainLine = entry ? LineNumberFromInstruction(entry) : std::int32_t(GetSource().size());
    const std::int32_t mainColumn = entry ? ColNumberFromInstruction(entry) : 0;
    const std::int32_t line = InsertRoutineLines(
        mainLine, mainColumn,
        {BuildRoutineHeading(routine), QString(),
         routine.IsFunction ? QStringLiteral("END FUNCTION") : QStringLiteral("END SUB"), QString()});
    return line + 1;
}

void TatBasicRefactor::AddUsedUnit(const QString& unitNames) {
    RefactorScope scope(*this);
    TraDizedi* script = Script();
    if (!script) return;
    PrepareSymbols();
    // ProcessUnitList drops names the script already uses and repeats. When nothing is left, the
    // source is not touched.
    const QString names = ProcessUnitList(unitNames);
    if (names.isEmpty()) return;
    QString text = LinesToText(GetSource());
    // LastUsedUnitEnd is 1-based, so end - 1 is the 0-based index just after the last name in the
    // CR LF text. The column lets GetUnitsInsertStr wrap at column 60 counting from where the
    // clause already reaches.
    if (const std::int32_t end = LastUsedUnitEnd(); end > 0) {
        int row = 0;
        int column = 0;
        GetRowColFromStrings(GetSource(), end, row, column);
        text.insert(std::min<qsizetype>(end - 1, text.size()),
                    QStringLiteral(", ") + GetUnitsInsertStr(names, column));
    } else {
        // SourcePos searches the upper-cased source, so directives in any case match. The later of
        // the two directives wins.
        std::int32_t point = SourcePos(QStringLiteral("#FORM"), 1);
        point = std::max(point, SourcePos(QStringLiteral("#CLASS"), 1));
        // Without a directive to follow, the clause has no place of its own.
        if (point <= 0) return;
        const qsizetype lineEnd = text.indexOf(u'\r', point - 1);
        // lineEnd is 0-based. Adding 1 turns it 1-based and 2 more skips CR LF, giving the 1-based
        // start of the next line. In "#FORM A, b\r\nx\r\n", the CR sits at 10, so point becomes 13
        // and the clause goes in before "x".
        point = lineEnd < 0 ? std::int32_t(text.size()) + 1 : std::int32_t(lineEnd) + 3;
        point = std::min(point, std::int32_t(text.size()));
        // The leading CR LF leaves a blank line before "uses". The names are indented two blanks,
        // with wrapping counted from column 4.
        text.insert(std::max(point - 1, 0),
                    QStringLiteral("\r\nuses\r\n  ") + GetUnitsInsertStr(names, 4) + QStringLiteral("\r\n"));
    }
    SetSourceText(text);
}

} // namespace vorn
