/*
 * Defines the data objects as plain structs that each list their JSON keys in a mapJson template,
 * so one field list serves both reading and writing. Expression and Operand form a recursive tree:
 * an expression owns up to three operands, and an operand may own a nested expression, so both
 * hold their children by unique_ptr and define deep copies. Expressions collects one item class's
 * trigger switches with its parsed and script expressions. JSONProgramExpressions,
 * JSONAuditScripts and GlobalProperties are the top-level documents, read through
 * fromJsonTextOrNew and written with toJsonText.
 */
#pragma once

// Expression parse trees, script expressions, the expression sets of item classes, audit-step
// scripts and global script properties: the data objects behind the program's script documents
// and the clipboard form of scripts.

#include "domain/json/json_mapping.h"

#include <QString>
#include <memory>
#include <vector>

namespace vorn::shapes {

// Declared here because Expression holds Operand by unique_ptr before Operand is defined;
// Expression's special members are therefore defined out of line, since destroying a unique_ptr
// needs the complete type.
struct Operand;

// A node of a parse tree: _operator is the operation text, and each of the three operands is
// optional, with an absent one held as nullptr.
struct Expression {
    QString _operator;
    std::unique_ptr<Operand> _operand1;
    std::unique_ptr<Operand> _operand2;
    std::unique_ptr<Operand> _operand3;
    QString resultStoragePropertyName;

    Expression();
    // Deep copy: texts copied, each present operand copied, absent operands left absent.
    Expression(const Expression& source);
    // Builds the full copy before the current children are released.
    Expression& operator=(const Expression& source);
    // The moves are noexcept, so the std::vector<Expression> in Expressions moves its elements
    // rather than deep-copying them when it grows.
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;
    ~Expression();

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("_operator", self._operator);
        v.field("_operand1", self._operand1);
        v.field("_operand2", self._operand2);
        v.field("_operand3", self._operand3);
        v.field("resultStoragePropertyName", self.resultStoragePropertyName);
    }
};

// A tree leaf or branch: _variable and _literal carry text, and _expression, when set, owns a
// nested subtree; the struct does not interpret _type.
struct Operand {
    QString _type;
    QString _variable;
    QString _literal;
    std::unique_ptr<Expression> _expression;

    Operand() = default;
    // Deep copy: the three texts and, when present, the nested expression.
    Operand(const Operand& source);
    Operand& operator=(const Operand& source);
    // Moves hand over the nested expression without copying it.
    Operand(Operand&&) noexcept = default;
    Operand& operator=(Operand&&) noexcept = default;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("_type", self._type);
        v.field("_variable", self._variable);
        v.field("_literal", self._literal);
        v.field("_expression", self._expression);
    }
};

// An expression kept as script source rather than as a parse tree, carrying its version text
// alongside.
struct ScriptExpression {
    QString version;
    QString script;
    QString resultStoragePropertyName;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("version", self.version);
        v.field("script", self.script);
        v.field("resultStoragePropertyName", self.resultStoragePropertyName);
    }
};

// The expressions of one item class.
struct Expressions {
    // The trigger switches are independent and all start false, so a new object has every trigger
    // off.
    bool importBasicFileData = false;
    bool importCompleteFileData = false;
    bool isJSONResult = false;
    bool isStoreResultInItem = false;
    QString jsonResultPropertyName;
    bool evaluateOnAddToArea = false;
    bool evaluateOnItemInfoButton = false;
    // Caption paired with evaluateOnItemInfoButton.
    QString evaluateOnItemInfoButtonText;
    bool evaluateOnItemInfoClose = false;
    bool evaluateOnProposalCalculation = false;
    bool evaluateOnItemInfoPropertyChange = false;
    bool evaluateOnIsCompleteQuery = false;
    bool evaluateOnBeforeItemDeleting = false;
    bool evaluateOnItemInfoOpen = false;
    bool evaluateOnFTSiteAssessmentData = false;
    bool evaluateOnFTProposalData = false;
    bool evaluateOnFTInstallationData = false;
    bool evaluateOnFTVerificationData = false;
    bool evaluateOnFTSiteAssessmentDataNoTransformations = false;
    bool evaluateOnFTInstallationDataNoTransformations = false;
    bool evaluateOnFTVerificationDataNoTransformations = false;
    bool evaluateOnFTCallbackNoTransformations = false;
    bool evaluateOnFTMonitorInspection = false;
    QString classIdentifier;
    bool isExisting = false;
    // Both lists may be filled at once, and each keeps the order in which the document lists its
    // entries.
    std::vector<Expression> _expressions;
    std::vector<ScriptExpression> _scriptExpressions;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("importBasicFileData", self.importBasicFileData);
        v.field("importCompleteFileData", self.importCompleteFileData);
        v.field("isJSONResult", self.isJSONResult);
        v.field("isStoreResultInItem", self.isStoreResultInItem);
        v.field("jsonResultPropertyName", self.jsonResultPropertyName);
        v.field("evaluateOnAddToArea", self.evaluateOnAddToArea);
        v.field("evaluateOnItemInfoButton", self.evaluateOnItemInfoButton);
        v.field("evaluateOnItemInfoButtonText", self.evaluateOnItemInfoButtonText);
        v.field("evaluateOnItemInfoClose", self.evaluateOnItemInfoClose);
        v.field("evaluateOnProposalCalculation", self.evaluateOnProposalCalculation);
        v.field("evaluateOnItemInfoPropertyChange", self.evaluateOnItemInfoPropertyChange);
        v.field("evaluateOnIsCompleteQuery", self.evaluateOnIsCompleteQuery);
        v.field("evaluateOnBeforeItemDeleting", self.evaluateOnBeforeItemDeleting);
        v.field("evaluateOnItemInfoOpen", self.evaluateOnItemInfoOpen);
        v.field("evaluateOnFTSiteAssessmentData", self.evaluateOnFTSiteAssessmentData);
        v.field("evaluateOnFTProposalData", self.evaluateOnFTProposalData);
        v.field("evaluateOnFTInstallationData", self.evaluateOnFTInstallationData);
        v.field("evaluateOnFTVerificationData", self.evaluateOnFTVerificationData);
        v.field("evaluateOnFTSiteAssessmentDataNoTransformations",
                self.evaluateOnFTSiteAssessmentDataNoTransformations);
        v.field("evaluateOnFTInstallationDataNoTransformations",
                self.evaluateOnFTInstallationDataNoTransformations);
        v.field("evaluateOnFTVerificationDataNoTransformations",
                self.evaluateOnFTVerificationDataNoTransformations);
        v.field("evaluateOnFTCallbackNoTransformations", self.evaluateOnFTCallbackNoTransformations);
        v.field("evaluateOnFTMonitorInspection", self.evaluateOnFTMonitorInspection);
        v.field("classIdentifier", self.classIdentifier);
        v.field("isExisting", self.isExisting);
        v.field("_expressions", self._expressions);
        v.field("_scriptExpressions", self._scriptExpressions);
    }
};

// The expression sets of a program part (client info, building info, area items, project info).
struct JSONProgramExpressions {
    // One Expressions entry per item class, in document order; nothing here stops two entries from
    // sharing a classIdentifier.
    std::vector<Expressions> items;

    // An empty text gives a new empty object; "null" gives nullptr; otherwise the document.
    static std::unique_ptr<JSONProgramExpressions> FromJSONString(const QString& text);
    QString ToJSONString() const { return toJsonText(*this); }

    // The document is an object with a single "items" array.
    template <class Self, class V> static void mapJson(Self& self, V& v) { v.field("items", self.items); }
};

// One audit-step script with its own trigger switches; order is a plain integer that this struct
// neither sorts by nor checks for duplicates.
struct AuditScriptExpression {
    QString version;
    qint32 order = 0;
    bool evaluateOnFTSiteAssessmentData = false;
    bool evaluateOnFTProposalData = false;
    bool evaluateOnFTInstallationData = false;
    bool evaluateOnFTVerificationData = false;
    bool evaluateOnFTSiteAssessmentDataNoTransformations = false;
    bool evaluateOnFTInstallationDataNoTransformations = false;
    bool evaluateOnFTVerificationDataNoTransformations = false;
    bool evaluateOnFTCallbackNoTransformations = false;
    bool evaluateOnFTMonitorInspection = false;
    QString script;
    QString title;
    QString scriptID;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("version", self.version);
        v.field("order", self.order);
        v.field("evaluateOnFTSiteAssessmentData", self.evaluateOnFTSiteAssessmentData);
        v.field("evaluateOnFTProposalData", self.evaluateOnFTProposalData);
        v.field("evaluateOnFTInstallationData", self.evaluateOnFTInstallationData);
        v.field("evaluateOnFTVerificationData", self.evaluateOnFTVerificationData);
        v.field("evaluateOnFTSiteAssessmentDataNoTransformations",
                self.evaluateOnFTSiteAssessmentDataNoTransformations);
        v.field("evaluateOnFTInstallationDataNoTransformations",
                self.evaluateOnFTInstallationDataNoTransformations);
        v.field("evaluateOnFTVerificationDataNoTransformations",
                self.evaluateOnFTVerificationDataNoTransformations);
        v.field("evaluateOnFTCallbackNoTransformations", self.evaluateOnFTCallbackNoTransformations);
        v.field("evaluateOnFTMonitorInspection", self.evaluateOnFTMonitorInspection);
        v.field("script", self.script);
        v.field("title", self.title);
        v.field("scriptID", self.scriptID);
    }
};

struct JSONAuditScripts {
    // Kept in document order, not sorted by each script's order value.
    std::vector<AuditScriptExpression> scripts;

    // An empty text gives a new empty object; "null" gives nullptr; otherwise the document.
    static std::unique_ptr<JSONAuditScripts> FromJSONString(const QString& text);
    QString ToJSONString() const { return toJsonText(*this); }

    template <class Self, class V> static void mapJson(Self& self, V& v) { v.field("scripts", self.scripts); }
};

// A name and value pair of texts; lookup through GlobalProperties matches names without regard to
// case.
struct GlobalProperty {
    QString name;
    QString value;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("name", self.name);
        v.field("value", self.value);
    }
};

struct GlobalProperties {
    std::vector<GlobalProperty> items;

    // An empty text gives a new empty object; "null" gives nullptr; otherwise the document.
    static std::unique_ptr<GlobalProperties> CreateFromString(const QString& text);
    // The first item whose name equals `name` ignoring case, or nullptr.
    GlobalProperty* FindGlobalProperty(const QString& name);
    // This const overload does the search, and the non-const one delegates to it.
    const GlobalProperty* FindGlobalProperty(const QString& name) const;
    QString ToJSONString() const { return toJsonText(*this); }

    template <class Self, class V> static void mapJson(Self& self, V& v) { v.field("items", self.items); }
};

// Reads a document the way the class-level readers do: an empty text gives a new object.
template <class T> std::unique_ptr<T> fromJsonTextOrNew(const QString& text) {
    // Only an exactly empty text takes this path; whitespace or "null" goes on to fromJsonText,
    // which the readers' comments say returns nullptr for "null".
    if (text.isEmpty()) return std::make_unique<T>();
    return fromJsonText<T>(text);
}

} // namespace vorn::shapes
