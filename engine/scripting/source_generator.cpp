/*
 * Provides the default editing behaviour for a script's source: it reads the script's lines, keeps
 * an uppercased copy of the whole text for searching, and writes edited text back through the
 * script. The hint and header builders either return empty text or raise an internal error when a
 * dialect has not overridden them. The routine and unit steps share helpers that insert lines,
 * find the end of the used-unit list, wrap unit names and format parameter lists by a
 * ParameterStyle. Positions from SourcePos are 1-based, and 0 means not found.
 */
#include "engine/scripting/source_generator.h"

#include "engine/compiler/syntax_parser.h"
#include "engine/model/classes.h"
#include "engine/model/engine_errors.h"
#include "engine/model/script_info.h"
#include "engine/scripting/script_unit.h"
#include "platform/rtl/text_routines.h"

#include <algorithm>

namespace vorn {

namespace {

// Marked noreturn so the abstract defaults below can end in this call with no return statement.
[[noreturn]] void abstractError(const char* operation) {
    InternalError(
        QStringLiteral("Abstract error: the source generator has no %1").arg(QLatin1String(operation)));
}

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

// Names of a comma text: commas and blanks separate, double quotes group
// (a doubled quote inside stands for one).
QStringList splitCommaText(const QString& text) {
    QStringList names;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // A comma, a space or any control character (code 32 or below) separates names.
    const auto isSeparator = [](QChar c) { return c == u',' || c.unicode() <= u' '; };
    while (i < n) {
        while (i < n && isSeparator(text[i]))
            ++i;
        if (i >= n) break;
        QString name;
        // A quoted name runs to the next single quote, so `"a""b", c` yields a"b and c. An
        // unclosed quote takes the rest of the text, and `""` yields an empty name.
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        name += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += text[i++];
            }
        } else {
            while (i < n && !isSeparator(text[i]))
                name += text[i++];
        }
        names.append(name);
    }
    return names;
}

} // namespace

TraDizediRefactor::TraDizediRefactor(TraDizedi* script) : m_script(script) {}

TraDizediRefactor::~TraDizediRefactor() = default;

// ---------------------------------------------------------------- texts

QString TraDizediRefactor::BuildMethodHint(const TatMethod&) {
    return QString();
}

QString TraDizediRefactor::BuildRoutineHint(const TatRoutineInfo&) {
    return QString();
}

QString TraDizediRefactor::BuildPropertyHint(const TatProperty& property) {
    // One index gives "Index", two give "Index0;Index1", and zero gives empty text.
    if (property.FIndexCount == 1) return QStringLiteral("Index");
    QStringList indexes;
    for (std::int32_t i = 0; i < property.FIndexCount; ++i)
        indexes.append(QStringLiteral("Index%1").arg(i));
    return indexes.join(u';');
}

QString TraDizediRefactor::BuildVariableHint(const TatVariableInfo&) {
    return QString();
}

bool TraDizediRefactor::IsStatementEndChar(QChar) {
    abstractError("IsStatementEndChar");
}

bool TraDizediRefactor::IsQualifiedIdentifierChar(QChar c) {
    const char16_t u = c.unicode();
    // Only ASCII letters, digits, the dot and the underscore count, so non-ASCII letters end an
    // identifier.
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_';
}

QString TraDizediRefactor::BuildMethodHeader(const TatMethod&) {
    abstractError("BuildMethodHeader");
}

QString TraDizediRefactor::BuildPropertyDeclaration(const TatProperty&) {
    abstractError("BuildPropertyDeclaration");
}

void TraDizediRefactor::UpdateFormHeader(const QString&, const QString&) {}

void TraDizediRefactor::ReplaceFormDirective(const QString& directive, const QString& opener, QChar closer) {
    QString text = LinesToText(GetSource());
    // SourcePos searches the uppercased source case-sensitively, so the opener matches only when
    // it is written in uppercase.
    const std::int32_t found = SourcePos(opener, 1);
    if (found > 0) {
        const qsizetype start = found - 1;
        const qsizetype close = text.indexOf(closer, start);
        // The replaced span runs from the opener through the first closer after it, or to the end
        // of the text when no closer follows.
        const qsizetype end = close < 0 ? text.size() : close + 1;
        text.replace(start, end - start, directive);
    } else {
        // With no existing directive, the new one is put first as a line of its own.
        text = directive + QStringLiteral("\r\n") + text;
    }
    SetSourceText(text);
}

std::int32_t TraDizediRefactor::DeclareRoutine(const TatRoutineInfo&) {
    return 0;
}

void TraDizediRefactor::AddUsedUnit(const QString&) {}

std::int32_t TraDizediRefactor::DeclareRoutine(const QString& name) {
    // The routine entry lives in a scratch info object that is discarded after the call, so only
    // the virtual overload's result survives.
    TraDizediInfo scratch;
    TatRoutineInfo* routine = scratch.Routines().Add(name);
    return DeclareRoutine(*routine);
}

// ---------------------------------------------------------------- source access

QStringList TraDizediRefactor::GetSource() const {
    return m_script ? m_script->SourceCode() : QStringList();
}

const QString& TraDizediRefactor::GetUpcaseSource() {
    // The uppercased copy is rebuilt only while m_dirtySource is set; otherwise the cached text is
    // returned as it is.
    if (m_dirtySource) {
        m_upcaseSource = UpperCase(LinesToText(GetSource()));
        m_dirtySource = false;
    }
    return m_upcaseSource;
}

std::int32_t TraDizediRefactor::SourcePos(const QString& text, std::int32_t from) {
    const QString& source = GetUpcaseSource();
    // from is 1-based and must leave room for the whole text. For a source of 10 characters and a
    // text of 3, from may be 1 to 8, and anything else returns 0 without searching.
    if (from <= 0 || from > std::int32_t(source.size() - text.size()) + 1) return 0;
    const qsizetype found = source.indexOf(text, from - 1, Qt::CaseSensitive);
    return found < 0 ? 0 : std::int32_t(found + 1);
}

void TraDizediRefactor::BeginRefactor() {
    // The refactoring counter nests, so each BeginRefactor must be matched by one EndRefactor.
    if (m_script) m_script->SetRefactoring(m_script->Refactoring() + 1);
}

void TraDizediRefactor::EndRefactor() {
    if (m_script) m_script->SetRefactoring(m_script->Refactoring() - 1);
}

// Splits at CR, LF or CRLF. A final break adds no empty last line, so "a\r\nb\r\n" gives a and b,
// while "a\n\nb" gives a, an empty line and b.
QStringList TraDizediRefactor::TextToLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

// Every line, the last one included, ends in CRLF, which TextToLines drops again.
QString TraDizediRefactor::LinesToText(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    return text;
}

void TraDizediRefactor::SetSourceText(const QString& text) {
    if (m_script) m_script->SetSourceCode(TextToLines(text));
}

// ---------------------------------------------------------------- shared editing steps

void TraDizediRefactor::PrepareSymbols() {
    // Unlike GetSource, this dereferences m_script without a check, so a script is required. It
    // compiles and expands debug info only when that has not been done yet.
    if (!m_script->SilentCompiled()) m_script->SilentCompile();
    if (!m_script->ExpandedDebugInfo()) m_script->ExpandDebugInfo(false);
}

std::int32_t TraDizediRefactor::InsertRoutineLines(std::int32_t line, std::int32_t column,
                                                   const QStringList& routineLines) {
    QStringList source = GetSource();
    // line is a 0-based index, clamped to the range 0 to the line count, which allows appending
    // after the last line.
    std::int32_t l = std::clamp<std::int32_t>(line, 0, std::int32_t(source.size()));
    if (l < source.size() && column > 0) {
        const QString text = source[l];
        const QString prefix = text.left(column);
        if (!isBlank(prefix)) {
            source[l] = prefix;
            source.insert(l + 1, text.mid(column));
            ++l;
        }
    }
    if (l > 0 && !isBlank(source[l - 1])) {
        source.insert(l, QString());
        ++l;
    }
    for (qsizetype i = 0; i < routineLines.size(); ++i)
        source.insert(l + i, routineLines[i]);
    m_script->SetSourceCode(source);
    // Returns the index of the first inserted routine line, after any split or blank line added
    // above it.
    return l;
}

std::int32_t TraDizediRefactor::LastUsedUnitEnd() const {
    std::int32_t end = 0;
    TatUsedUnits& units = m_script->UsedUnits();
    for (int i = 0; i < units.Count(); ++i) {
        const TatUsedUnit* unit = units.Items(i);
        // The result is the position just past the furthest-ending unit name, or 0 when the script
        // uses no units.
        end = std::max(end, unit->DeclSourcePos + std::int32_t(unit->UnitName.size()));
    }
    return end;
}

QString TraDizediRefactor::ProcessUnitList(const QString& unitNames) const {
    QStringList kept;
    for (const QString& name : splitCommaText(unitNames)) {
        // Units the script already uses are dropped, and so are case-insensitive repeats, keeping
        // the first spelling. The rest are joined by commas with no spaces.
        if (m_script && m_script->UsedUnits().FindByName(name)) continue;
        if (kept.contains(name, Qt::CaseInsensitive)) continue;
        kept.append(name);
    }
    return kept.join(u',');
}

QString TraDizediRefactor::GetUnitsInsertStr(const QString& unitNames, int startColumn) {
    constexpr int MaxColumn = 60;
    QString result;
    int column = startColumn;
    const QStringList names = splitCommaText(unitNames);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        if (i > 0) {
            result += QStringLiteral(", ");
            ++column;
        }
        // Wraps before a name that would pass column 60. Starting at column 55, "Classes" would
        // reach 62, so a break and two spaces are written and the column becomes 9. Then ",
        // SysUtils" brings it to 10 + 8 = 18. The first name can also wrap, which puts the break
        // at the very start.
        if (column + int(name.size()) > MaxColumn) {
            result += QStringLiteral("\r\n  ");
            column = 2 + int(name.size());
        } else {
            column += int(name.size());
        }
        result += name;
    }
    return result;
}

namespace {

QString parameterText(const TraDizediRefactor::ParameterStyle& style, bool byRef, const QString& name,
                      const QString& type, const QString& defaultText) {
    // The by-reference marker comes before the name, the type mark joins the name and the type,
    // and a default is appended after " = ".
    QString text = byRef ? QString::fromLatin1(style.byRef) : QString();
    text += name;
    if (!type.isEmpty()) text += QString::fromLatin1(style.typeMark) + type;
    if (!defaultText.isEmpty()) text += QStringLiteral(" = ") + defaultText;
    return text;
}

QString orParamName(const QString& name, int index) {
    // Unnamed parameters are called Param0, Param1 and so on, numbered by their 0-based position.
    return name.isEmpty() ? QStringLiteral("Param%1").arg(index) : name;
}

} // namespace

QString TraDizediRefactor::MethodParameters(const TatMethod& method, const ParameterStyle& style) {
    QString hint;
    const TatDataDefs& defs = method.ArgDefs();
    for (int i = 0; i < method.ArgCount(); ++i) {
        QString name, type, defaultText;
        // ArgCount may exceed the number of definitions, and the extra arguments get generated
        // names with no type or default.
        if (i < defs.Count()) {
            const TatDataDef& def = defs.Items(i);
            name = def.FName;
            type = def.FDataTypeName;
            defaultText = def.FDefaultValueText;
        }
        if (i > 0) hint += QString::fromLatin1(style.separator);
        hint +=
            parameterText(style, method.IsByRefArg(std::uint8_t(i)), orParamName(name, i), type, defaultText);
    }
    return hint;
}

QString TraDizediRefactor::RoutineParameters(const TatRoutineInfo& routine, const ParameterStyle& style) {
    QString hint;
    const TatVariablesInfo& variables = routine.Variables();
    for (int i = 0; i < routine.ArgCount; ++i) {
        QString name, type;
        // The first ArgCount variables of the routine are taken as its arguments, in order.
        if (i < variables.Count()) {
            name = variables.Items(i)->VarName();
            type = variables.Items(i)->TypeDecl;
        }
        if (i > 0) hint += QString::fromLatin1(style.separator);
        hint += parameterText(style, routine.IsByRefArg(i), orParamName(name, i), type, QString());
    }
    return hint;
}

} // namespace vorn
