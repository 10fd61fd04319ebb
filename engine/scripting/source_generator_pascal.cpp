/*
 * Writes the Pascal forms of the base generator's texts and edits. This covers parameter hints,
 * host member headers, grouped routine headings, the "{$FORM}" directive, routine declarations and
 * the uses clause. Like the other dialects, the editing methods run inside a RefactorScope and
 * call PrepareSymbols before reading routine or unit positions. AddUsedUnit also scans the
 * upper-cased source with the parser's remark pairs to find a leading `program` heading. The
 * clause is placed after that heading, so it never lands in front of it.
 */
#include "engine/scripting/source_generator_pascal.h"

#include "engine/compiler/syntax_parser.h"
#include "engine/model/classes.h"
#include "engine/model/instruction.h"
#include "engine/model/script_info.h"
#include "engine/scripting/script_unit.h"
#include "platform/rtl/text_routines.h"

#include <algorithm>

namespace vorn {

namespace {

// Pascal marks: "var " before a by-reference parameter, ": " before a type, "; " between
// parameters.
const TraDizediRefactor::ParameterStyle kStyle = {"var ", ": ", "; "};

// The index in the upper-cased source `text` past the blanks and remarks (the parser's
// pairs, an unterminated one running to the end) that start at `i`.
qsizetype skipBlanksAndRemarks(const QString& text, qsizetype i, const TSyntaxComments& remarks) {
    const qsizetype n = text.size();
    for (;;) {
        // Every character at or below a space counts as a blank, so CR, LF and tabs are skipped
        // too.
        while (i < n && text[i].unicode() <= u' ')
            ++i;
        const TSyntaxComment* found = nullptr;
        for (const TSyntaxComment& remark : remarks) {
            // A remark opener counts only if the remark has no PriorDelims, it sits at the start
            // of the text, or the preceding character is one of its delimiters.
            const bool delimited =
                remark.PriorDelims.isEmpty() || i == 0 || remark.PriorDelims.contains(text[i - 1]);
            // The opener is upper-cased because `text` is the upper-cased source.
            if (delimited && !remark.OpenString.isEmpty() &&
                QStringView(text).mid(i).startsWith(UpperCase(remark.OpenString))) {
                found = &remark;
                break;
            }
        }
        if (!found) return i;
        // The search for the closer starts past the opener, so a closer that shares characters
        // with the opener is not matched inside it.
        const qsizetype close = text.indexOf(UpperCase(found->CloseString), i + found->OpenString.size());
        // An unterminated remark, or one without a closer, consumes the rest of the text.
        // Otherwise the loop continues, so runs of blanks and remarks are skipped together.
        if (close < 0 || found->CloseString.isEmpty()) return n;
        i = close + found->CloseString.size();
    }
}

bool isIdentifierChar(QChar c, bool digitsToo) {
    const char16_t u = c.unicode();
    // Only upper-case letters are checked, because the text is upper-cased. Digits are allowed
    // except as the first character.
    return (u >= u'A' && u <= u'Z') || u == u'_' || (digitsToo && u >= u'0' && u <= u'9');
}

// The index just past the heading `program Name;` (the semicolon may be missing) that the
// upper-cased source `text` opens with, as the grammar reads it; 0 without one.
qsizetype programHeadingEnd(const QString& text, const TSyntaxComments& remarks) {
    qsizetype i = skipBlanksAndRemarks(text, 0, remarks);
    if (!QStringView(text).mid(i).startsWith(u"PROGRAM")) return 0;
    i = skipBlanksAndRemarks(text, i + 7, remarks);
    if (i >= text.size() || !isIdentifierChar(text[i], false)) return 0;
    while (i < text.size() && isIdentifierChar(text[i], true))
        ++i;
    const qsizetype semicolon = skipBlanksAndRemarks(text, i, remarks);
    // For "PROGRAM FOO;\r\n", the name ends at 11 and the semicolon sits at 11, so the result is
    // 12. Without the semicolon, the result is the index just after the name.
    return semicolon < text.size() && text[semicolon] == u';' ? semicolon + 1 : i;
}

} // namespace

QString TreVozozaRefactor::BuildMethodHint(const TatMethod& method) {
    return MethodParameters(method, kStyle);
}

QString TreVozozaRefactor::BuildRoutineHint(const TatRoutineInfo& routine) {
    return RoutineParameters(routine, kStyle);
}

bool TreVozozaRefactor::IsStatementEndChar(QChar c) {
    return c == u';';
}

QString TreVozozaRefactor::BuildMethodHeader(const TatMethod& method) {
    QString hint = BuildMethodHint(method);
    if (!hint.isEmpty()) hint = QStringLiteral("(%1)").arg(hint);
    // Any result type other than tkNone makes a function, but the result type itself is not
    // written.
    return (method.FResultDataType != tkNone ? QStringLiteral("function %1%2")
                                             : QStringLiteral("procedure %1%2"))
        .arg(method.Name(), hint);
}

QString TreVozozaRefactor::BuildPropertyDeclaration(const TatProperty& property) {
    QString hint = BuildPropertyHint(property);
    // Only indexed properties get a bracketed list, since the base hint is empty otherwise.
    if (!hint.isEmpty()) hint = QStringLiteral("[%1]").arg(hint);
    return QStringLiteral("property %1%2").arg(property.Name(), hint);
}

QString TreVozozaRefactor::BuildProcedureHeader(const TatRoutineInfo& routine) {
    // Consecutive parameters of the same type text and modifier share one group.
    struct Group {
        QStringList names;
        QString type;
        TatArgumentModifier modifier;
    };
    // Types are compared case-insensitively, and the group keeps the first spelling. Untyped
    // parameters with the same modifier also merge. For example, a and b of Integer followed by
    // var c give "(a, b: Integer; var c)".
    std::vector<Group> groups;
    const TatVariablesInfo& variables = routine.Variables();
    for (int i = 0; i < variables.Count(); ++i) {
        const TatVariableInfo* v = variables.Items(i);
        if (v->ArgIndex < 0) continue;
        if (!groups.empty() && groups.back().modifier == v->Modifier &&
            groups.back().type.compare(v->TypeDecl, Qt::CaseInsensitive) == 0)
            groups.back().names.append(v->VarName());
        else
            groups.push_back(Group{{v->VarName()}, v->TypeDecl, v->Modifier});
    }
    QStringList parts;
    for (const Group& g : groups) {
        QString part = g.modifier == moVar ? QStringLiteral("var ") : QString();
        part += g.names.join(QStringLiteral(", "));
        if (!g.type.isEmpty()) part += QStringLiteral(": ") + g.type;
        parts.append(part);
    }
    QString list = parts.join(QStringLiteral("; "));
    if (!list.isEmpty()) list = QStringLiteral("(%1)").arg(list);
    if (!routine.IsFunction) return QStringLiteral("procedure %1%2;").arg(routine.Name(), list);
    const QString result =
        routine.ResultTypeDecl().isEmpty() ? QString() : QStringLiteral(": ") + routine.ResultTypeDecl();
    return QStringLiteral("function %1%2%3;").arg(routine.Name(), list, result);
}

void TreVozozaRefactor::UpdateFormHeader(const QString& formClass, const QString& fileName) {
    RefactorScope scope(*this);
    if (!Script()) return;
    // The closer "}" limits the replacement to the directive itself, so text after it on the same
    // line stays.
    ReplaceFormDirective(QStringLiteral("{$FORM %1, %2}").arg(formClass, fileName), QStringLiteral("{$FORM"),
                         u'}');
}

std::int32_t TreVozozaRefactor::DeclareRoutine(const TatRoutineInfo& routine) {
    RefactorScope scope(*this);
    TraDizedi* script = Script();
    if (!script) return 0;
    PrepareSymbols();
    std::int32_t line = 0;
    if (const TatRoutineInfo* existing = script->ScriptInfo()->RoutineByName(routine.Name())) {
        // This reads DeclarationInstruction without the null check that the base-level guard in
        // the Basic dialect has.
        line = LineNumberFromInstruction(existing->DeclarationInstruction);
    } else {
        // The routine goes before the main block; without one (a source the
        // parser did not get that far in) at the end of the source.
        const TatRoutineInfo* main = script->ScriptInfo()->MainRoutine;
        const TSimplifiedCode* entry = main ? main->DeclarationInstruction : nullptr;
        const std::int32_t mainLine =
            entry ? LineNumberFromInstruction(entry) : std::int32_t(GetSource().size());
        const std::int32_t mainColumn = entry ? ColNumberFromInstruction(entry) : 0;
        line = InsertRoutineLines(mainLine, mainColumn,
                                  {BuildProcedureHeader(routine), QStringLiteral("begin"), QString(),
                                   QStringLiteral("end;"), QString()});
    }
    // The +2 applies to existing routines as well, which puts the caret two lines below their
    // heading.
    return line + 2;
}

void TreVozozaRefactor::AddUsedUnit(const QString& unitNames) {
    RefactorScope scope(*this);
    TraDizedi* script = Script();
    if (!script) return;
    PrepareSymbols();
    const QString names = ProcessUnitList(unitNames);
    if (names.isEmpty()) return;
    QString text = LinesToText(GetSource());
    if (const std::int32_t end = LastUsedUnitEnd(); end > 0) {
        int row = 0;
        int column = 0;
        GetRowColFromStrings(GetSource(), end, row, column);
        text.insert(std::min<qsizetype>(end - 1, text.size()),
                    QStringLiteral(", ") + GetUnitsInsertStr(names, column));
    } else {
        std::int32_t point = SourcePos(QStringLiteral("{$FORM"), 1);
        point = std::max(point, SourcePos(QStringLiteral("{$CLASS"), 1));
        QString clause;
        if (point > 0) {
            // Same arithmetic as the Basic dialect: the CR's 0-based index plus 3 gives the
            // 1-based start of the following line.
            const qsizetype lineEnd = text.indexOf(u'\r', point - 1);
            point = lineEnd < 0 ? std::int32_t(text.size()) + 1 : std::int32_t(lineEnd) + 3;
            point = std::min(point, std::int32_t(text.size()));
            // After a directive, the clause is separated from it by an empty line.
            clause = QStringLiteral("\r\n");
        }
        // A `program` heading must stay first: a clause before it would not compile. The
        // clause goes on the line after the heading, or right behind it when more follows
        // on its line.
        if (const qsizetype heading = programHeadingEnd(GetUpcaseSource(), script->Parser()->Comments());
            heading > 0 && heading >= point - 1) {
            // This block runs when a heading exists and ends at or after the current insertion
            // index. That is always the case without a directive, since point - 1 is then -1.
            // Without a directive or a heading, point stays 0, and the clause goes at the very
            // start of the text without a leading line break.
            const qsizetype lineEnd = text.indexOf(u'\r', heading);
            const bool restBlank =
                lineEnd >= 0 && QStringView(text).mid(heading, lineEnd - heading).trimmed().isEmpty();
            // A blank rest of line moves the clause to the start of the next line. Otherwise point
            // is 1-based just past the heading, and the leading CR LF pushes the rest of the line
            // after the clause.
            point = std::int32_t(restBlank ? lineEnd + 3 : heading + 1);
            clause = QStringLiteral("\r\n");
        }
        // The trailing ";" ends the Pascal uses clause.
        clause += QStringLiteral("uses\r\n  ") + GetUnitsInsertStr(names, 4) + QStringLiteral(";\r\n");
        text.insert(std::max(point - 1, 0), clause);
    }
    SetSourceText(text);
}

} // namespace vorn
