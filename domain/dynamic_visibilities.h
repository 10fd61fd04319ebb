#pragma once

#include "platform/rtl/exception.h"

#include <QList>
#include <QString>
#include <memory>

namespace vorn {

// Text that is not the JSON form of a visibility record.
VORN_DECLARE_EXCEPTION(EJSONDynamicVisibilitiesError, Exception);

// Visibility and background colour of one mapped property.
struct JSONDynamicVisibility {
    QString mappedPropertyName;
    bool isVisible = true;
    quint32 backgroundColor = 0;
};

// Per-property visibility and colour of an entity's mapped properties, kept as
// JSON text in the entity's `DynamicVisibility` member. Names are compared
// after lower-casing both sides with the default locale's rules.
class JSONDynamicVisibilities {
public:
    QList<JSONDynamicVisibility> items;

    // Sets isVisible of the last matching item, or appends a new item (name
    // lower-cased, colour 0).
    void AddOrModify(const QString& name, bool isVisible);
    // Sets the colour of the last matching item, or appends a new visible item.
    void AddOrModifyColor(const QString& name, quint32 color);
    bool HasItem(const QString& name) const;
    // First matching item's flag; true when none matches.
    bool IsVisible(const QString& name) const;
    // First matching item's colour; 0 when none matches.
    quint32 GetBackgroundColor(const QString& name) const;

    // JSON form: {"items":[{"mappedPropertyName":..,"isVisible":..,"backgroundColor":..}]}.
    QString ToJson() const;
    // Parses the JSON form; the text "null" gives none; raises
    // EJSONDynamicVisibilitiesError when the text is not a JSON object.
    static std::unique_ptr<JSONDynamicVisibilities> FromJson(const QString& text);

private:
    qsizetype firstMatch(const QString& name) const;
    qsizetype lastMatch(const QString& name) const;
};

} // namespace vorn
