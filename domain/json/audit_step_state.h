#pragma once

// Audit-step state: completion, visibility and the three buttons of one audit step.

#include "domain/json/json_mapping.h"

#include <QString>
#include <memory>

namespace vorn::shapes {

// The state of one audit step as a step script sets it (registered for scripts as `State`).
struct JSONAuditStepStateData {
    bool isCompleted = false;
    bool isEnabled = false;
    bool isVisible = false;
    bool isLeftButtonVisible = false;
    bool isRightButtonVisible = false;
    bool isInfoButtonVisible = false;
    QString leftButtonText;
    QString rightButtonText;
    QString infoButtonText;
    QString leftButtonGlyph;
    QString rightButtonGlyph;
    QString infoButtonGlyph;

    // An empty text gives a new object with the step defaults (visible, right and info buttons
    // shown, "Open..." and "Info...", glyphs "H", "H", "q"); "null" gives nullptr; any other text
    // is read as the document, starting from the plain new object.
    static std::unique_ptr<JSONAuditStepStateData> FromJSONString(const QString& text);
    // The object with the step defaults.
    static JSONAuditStepStateData WithDefaults();
    QString ToJSONString() const { return toJsonText(*this); }

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("isCompleted", self.isCompleted);
        v.field("isEnabled", self.isEnabled);
        v.field("isVisible", self.isVisible);
        v.field("isLeftButtonVisible", self.isLeftButtonVisible);
        v.field("isRightButtonVisible", self.isRightButtonVisible);
        v.field("isInfoButtonVisible", self.isInfoButtonVisible);
        v.field("leftButtonText", self.leftButtonText);
        v.field("rightButtonText", self.rightButtonText);
        v.field("infoButtonText", self.infoButtonText);
        v.field("leftButtonGlyph", self.leftButtonGlyph);
        v.field("rightButtonGlyph", self.rightButtonGlyph);
        v.field("infoButtonGlyph", self.infoButtonGlyph);
    }
};
} // namespace vorn::shapes
