/*
 * Builds and reads the script texts that the main window's generator and clipboard commands move
 * around: two fixed script skeletons, JSON clipboard forms of an expression set and an audit-step
 * script, an array literal made from lines of text, property call snippets, and the script inside
 * an S-expression value. The kCarriedFlags table pairs each expression-set flag with the project
 * flag of the same name. That one table drives both copying directions, so a single new row
 * carries a flag out and back in. The readers parse first and check for the members they need
 * before touching the project; otherwise they raise the same "no script data" error.
 */
#include "project/script_generators.h"

#include "domain/json/expression_shapes.h"
#include "platform/json/json_value.h"
#include "platform/rtl/sys_errors.h"
#include "project/expression_conversion.h"
#include "project/project.h"

namespace vorn {

namespace {

using shapes::AuditScriptExpression;
using shapes::Expressions;

// The flags an expression set carries between the clipboard and the project.
struct CarriedFlag {
    // Two member pointers per row let one loop copy each flag in either direction without naming
    // the flag twice.
    bool Expressions::*expressions;
    bool TProject::*project;
};
// Eighteen rows. evaluateOnIsCompleteQuery and showExistingItem, which the project file writes,
// are not among them, so they never travel through the clipboard.
constexpr CarriedFlag kCarriedFlags[] = {
    {&Expressions::importBasicFileData, &TProject::importBasicFileData},
    {&Expressions::importCompleteFileData, &TProject::importCompleteFileData},
    {&Expressions::isJSONResult, &TProject::isJSONResult},
    {&Expressions::evaluateOnAddToArea, &TProject::evaluateOnAddToArea},
    {&Expressions::evaluateOnItemInfoButton, &TProject::evaluateOnItemInfoButton},
    {&Expressions::evaluateOnItemInfoClose, &TProject::evaluateOnItemInfoClose},
    {&Expressions::evaluateOnProposalCalculation, &TProject::evaluateOnProposalCalculation},
    {&Expressions::evaluateOnItemInfoPropertyChange, &TProject::evaluateOnItemInfoPropertyChange},
    {&Expressions::evaluateOnBeforeItemDeleting, &TProject::evaluateOnBeforeItemDeleting},
    {&Expressions::evaluateOnItemInfoOpen, &TProject::evaluateOnItemInfoOpen},
    {&Expressions::evaluateOnFTSiteAssessmentData, &TProject::evaluateOnFTSiteAssessmentData},
    {&Expressions::evaluateOnFTProposalData, &TProject::evaluateOnFTProposalData},
    {&Expressions::evaluateOnFTInstallationData, &TProject::evaluateOnFTInstallationData},
    {&Expressions::evaluateOnFTVerificationData, &TProject::evaluateOnFTVerificationData},
    {&Expressions::evaluateOnFTSiteAssessmentDataNoTransformations,
     &TProject::evaluateOnFTSiteAssessmentDataNoTransformations},
    {&Expressions::evaluateOnFTInstallationDataNoTransformations,
     &TProject::evaluateOnFTInstallationDataNoTransformations},
    {&Expressions::evaluateOnFTVerificationDataNoTransformations,
     &TProject::evaluateOnFTVerificationDataNoTransformations},
    {&Expressions::evaluateOnFTCallbackNoTransformations, &TProject::evaluateOnFTCallbackNoTransformations},
};

// One factory keeps the message identical for every reader that finds no usable script.
EConvertError noScriptData() {
    return EConvertError(QStringLiteral("The clipboard holds no script data."));
}

template <class T> std::unique_ptr<T> readDocument(const QString& text) {
    std::unique_ptr<T> document = shapes::fromJsonText<T>(text);
    // A text that yields no document of type T counts as no script data, not as an empty script.
    if (!document) throw noScriptData();
    return document;
}

// Each line is taken as Latin-1, so skeleton lines must keep to that range.
QStringList build(std::initializer_list<const char*> lines) {
    QStringList out;
    for (const char* line : lines)
        out << QString::fromLatin1(line);
    return out;
}

} // namespace

const QStringList& AuditScriptInterfaceLines() {
    // Built on the first call only; later calls return the same list, so the returned reference
    // stays valid for the rest of the program.
    static const QStringList lines = build({
        "// vorn interface for audit step scripts",
        "// handle audit script all state evaluations",
        "function HandleState;",
        "begin",
        "    State.isEnabled := true;",
        "    State.isCompleted := true;",
        "    State.isVisible := true;",
        "    State.isLeftButtonVisible := true;",
        "    State.isRightButtonVisible := true;",
        "    State.isinfoButtonVisible := true;",
        "    State.leftButtonText := 'left button';",
        "    State.rightButtonText := 'right button';",
        "    State.infoButtonText := 'info...';",
        "    State.leftButtonGlyph := 'C';",
        "    State.rightButtonGlyph := 'X';",
        "    State.infoButtonGlyph := 'q';",
        "end;",
        "",
        "// handle the audit step onclicked event (right button)",
        "procedure HandleClicked;",
        "begin",
        "    //DynamicUIConfiguration.isEnabledPhotoButton := true;",
        "end;",
        "",
        "// handle the audit step onclicked event (left button)",
        "procedure HandleClickedLeft;",
        "begin",
        "",
        "end;",
        "",
        "// handle the audit step onclicked event (info button)",
        "procedure HandleClickedInfo;",
        "begin",
        "    vorn.OpenInfo;",
        "end;",
    });
    return lines;
}

const QStringList& ExpressionScriptInterfaceLines() {
    static const QStringList lines = build({
        "// vorn interface for item expression scripts",
        "// handle the main calculation function",
        "procedure Calculate(changedProperty);",
        "var",
        "    validationArray",
        "    vornMessageArray",
        "begin",
        "    // Use the context menu of the properties to create validation lines",
        "    validationArray := ",
        "    [",
        "    ];",
        "    vorn.BulkValidation(validationArray);",
        "    ",
        "    ",
        "    // Use the context menu of the properties to create vorn message lines",
        "    vornMessageArray := ",
        "    [",
        "    ];",
        "    vorn.BulkVornMessage(vornMessageArray, 'VORN Message');",
        "end;",
        "",
        "// handle the IsComplete funcition (if required)",
        "function IsComplete : boolean;",
        "begin",
        "    result := true;",
        "end;",
    });
    return lines;
}

QString ExpressionsClipboardText(const TProject& project, const QString& script) {
    Expressions expressions;
    for (const CarriedFlag& flag : kCarriedFlags)
        expressions.*flag.expressions = project.*flag.project;
    // The project has no flag of its own for it; peers have always read the
    // complete-file flag here.
    expressions.isStoreResultInItem = project.importCompleteFileData;
    // The caption is fixed because the project has no member that holds one.
    expressions.evaluateOnItemInfoButtonText = QStringLiteral("Evaluate");
    shapes::ScriptExpression scriptExpression;
    scriptExpression.script = script;
    // The set always holds exactly one script expression, which ReadExpressionsClipboardText takes
    // back through front().
    expressions._scriptExpressions.push_back(scriptExpression);
    return shapes::toJsonText(expressions);
}

std::optional<QString> ReadExpressionsClipboardText(TProject& project, const QString& text) {
    const json::Value document = shapes::parseJsonText(text);
    // Every expression set carries its two lists. An object without them
    // (an audit-step script copied for the other command, say) is none:
    // read with defaults it would clear every flag of the project.
    if (document.isNull() ||
        (document.isObject() && !document.find(u"_scriptExpressions") && !document.find(u"_expressions")))
        throw noScriptData();
    Expressions expressions;
    // Members absent from the text keep the defaults of a fresh Expressions, which is why the
    // member check above must come first.
    shapes::readJsonObject(document, expressions);
    std::optional<QString> script;
    // Without a script expression the current script stays as it was and the result is empty, but
    // the flags below are still taken over.
    if (!expressions._scriptExpressions.empty()) {
        script = expressions._scriptExpressions.front().script;
        // Setting the current script does not mark the project changed here; only a differing flag
        // does.
        project.currentScript = *script;
    }
    // isStoreResultInItem is not read back: it would overwrite the
    // complete-file flag with a setting of another meaning.
    for (const CarriedFlag& flag : kCarriedFlags) {
        const bool value = expressions.*flag.expressions;
        // A flag taken over is a change to save, as a tick of its check mark is.
        if (project.*flag.project != value) project.isChanged = true;
        project.*flag.project = value;
    }
    return script;
}

QString AuditScriptClipboardText(const QString& script) {
    AuditScriptExpression expression;
    expression.script = script;
    return shapes::toJsonText(expression);
}

QString ReadAuditScriptClipboardText(const QString& text) {
    const json::Value document = shapes::parseJsonText(text);
    AuditScriptExpression expression;
    if (!document.isNull()) shapes::readJsonObject(document, expression);
    // A text without a script (an expression set copied for the other
    // command, say) is no empty script: it would empty the editor.
    const json::Value* script = document.isObject() ? document.find(u"script") : nullptr;
    // A document that is not an object, or that has no non-null "script" member, raises.
    // {"script": ""} returns an empty script, while {"_expressions": []} raises.
    if (!script || script->isNull()) throw noScriptData();
    return expression.script;
}

QString StringListAsArray(const QString& text) {
    QString out = QStringLiteral("   Arr := [\n");
    // An empty text yields only the opening line and the closing line.
    if (!text.isEmpty()) {
        QString normal = text;
        // CR LF and lone CR both become LF first, so text from any platform splits the same way.
        normal.replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QStringList lines = normal.split(QLatin1Char('\n'));
        // One trailing line break adds no empty last element. "a\nb\n" gives two lines, while "\n"
        // alone gives one empty line.
        if (normal.endsWith(QLatin1Char('\n'))) lines.removeLast();
        for (QString line : lines) {
            // The apostrophe swap happens before PascalStringLiteral, so the line it's is emitted
            // as the literal of it"s.
            line.replace(QLatin1Char('\''), QLatin1Char('"'));
            out += PascalStringLiteral(line) + QStringLiteral(",\n");
        }
    }
    out += QStringLiteral("   ];\n");
    return out;
}

bool IsSExpressionsKey(const QString& key) {
    // The prefix test ignores case: "internal.sexpressions.Audit" matches, "Internal.Expressions"
    // does not.
    return key.startsWith(QLatin1String("Internal.SExpressions"), Qt::CaseInsensitive);
}

QString GetPropertySnippet(const QString& key) {
    // PascalStringLiteral quotes the key, so the snippet can be pasted into script code as it is.
    return QStringLiteral("VORN.GetProperty(%1)").arg(PascalStringLiteral(key));
}

QString SetPropertySnippet(const QString& key) {
    return QStringLiteral("VORN.SetProperty(%1, newValue)").arg(PascalStringLiteral(key));
}

SExpressionsScript ReadSExpressionsScript(const QString& value) {
    SExpressionsScript result;
    // The literal text "null" is treated like an empty value: it is reported, not parsed.
    if (value.isEmpty() || value == QLatin1String("null")) {
        result.problem = QStringLiteral("The selected SExpressions is empty.");
        return result;
    }
    // A value that yields no expression set raises no script data instead of returning a problem.
    const std::unique_ptr<Expressions> expressions = readDocument<Expressions>(value);
    if (expressions->_scriptExpressions.empty()) {
        result.problem = QStringLiteral("The selected SExpressions does not contain script data.");
        return result;
    }
    // Only the first script expression and the two import flags are taken; the set's other flags
    // are ignored.
    result.script = expressions->_scriptExpressions.front().script;
    result.importBasicFileData = expressions->importBasicFileData;
    result.importCompleteFileData = expressions->importCompleteFileData;
    return result;
}

} // namespace vorn
