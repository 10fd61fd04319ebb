/*
 * Builds the audit-step defaults and reads step-state documents, turning an empty text into the
 * default-filled object.
 */
#include "domain/json/audit_step_state.h"

namespace vorn::shapes {

JSONAuditStepStateData JSONAuditStepStateData::WithDefaults() {
    JSONAuditStepStateData state;
    state.isVisible = true;
    state.isRightButtonVisible = true;
    state.isInfoButtonVisible = true;
    state.rightButtonText = QStringLiteral("Open...");
    state.infoButtonText = QStringLiteral("Info...");
    state.leftButtonGlyph = QStringLiteral("H");
    state.rightButtonGlyph = QStringLiteral("H");
    state.infoButtonGlyph = QStringLiteral("q");
    return state;
}

std::unique_ptr<JSONAuditStepStateData> JSONAuditStepStateData::FromJSONString(const QString& text) {
    // Only the empty text gets the defaults; a parsed document starts from the plain object, so
    // keys absent from it stay false or empty.
    if (text.isEmpty()) return std::make_unique<JSONAuditStepStateData>(WithDefaults());
    return fromJsonText<JSONAuditStepStateData>(text);
}

} // namespace vorn::shapes
