/*
 * Gives Expression and Operand deep copies over their unique_ptr children. Also holds the three
 * document readers and the case-insensitive lookup of global properties.
 */
#include "domain/json/expression_shapes.h"

namespace vorn::shapes {

namespace {

// Copies the pointee into a new allocation and keeps a null source null, so a copied tree never
// shares nodes with its source.
template <class T> std::unique_ptr<T> copyOf(const std::unique_ptr<T>& source) {
    return source ? std::make_unique<T>(*source) : nullptr;
}

} // namespace

Expression::Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::~Expression() = default;

// Each operand copy in turn copies its nested expression through copyOf, so the whole tree is
// cloned recursively to the depth of its nesting.
Expression::Expression(const Expression& source)
    : _operator(source._operator), _operand1(copyOf(source._operand1)), _operand2(copyOf(source._operand2)),
      _operand3(copyOf(source._operand3)), resultStoragePropertyName(source.resultStoragePropertyName) {}

Expression& Expression::operator=(const Expression& source) {
    // Builds a complete copy first and then move-assigns it, so a copy that throws leaves *this
    // unchanged; the self check skips needless work.
    if (this != &source) *this = Expression(source);
    return *this;
}

Operand::Operand(const Operand& source)
    : _type(source._type), _variable(source._variable), _literal(source._literal),
      _expression(copyOf(source._expression)) {}

Operand& Operand::operator=(const Operand& source) {
    if (this != &source) *this = Operand(source);
    return *this;
}

std::unique_ptr<JSONProgramExpressions> JSONProgramExpressions::FromJSONString(const QString& text) {
    return fromJsonTextOrNew<JSONProgramExpressions>(text);
}

std::unique_ptr<JSONAuditScripts> JSONAuditScripts::FromJSONString(const QString& text) {
    return fromJsonTextOrNew<JSONAuditScripts>(text);
}

std::unique_ptr<GlobalProperties> GlobalProperties::CreateFromString(const QString& text) {
    return fromJsonTextOrNew<GlobalProperties>(text);
}

const GlobalProperty* GlobalProperties::FindGlobalProperty(const QString& name) const {
    // A linear scan that returns the first match, so when two names differ only in case the
    // earlier item wins.
    for (const GlobalProperty& item : items)
        if (item.name.compare(name, Qt::CaseInsensitive) == 0) return &item;
    return nullptr;
}

GlobalProperty* GlobalProperties::FindGlobalProperty(const QString& name) {
    // Reuses the const search and removes const from the result, which is valid because *this is
    // non-const in this overload.
    return const_cast<GlobalProperty*>(static_cast<const GlobalProperties&>(*this).FindGlobalProperty(name));
}

} // namespace vorn::shapes
