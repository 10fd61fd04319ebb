/*
 * Keeps per-property visibility and background-colour items and converts them to and from JSON.
 * Every lookup lower-cases both names with the default locale, because items read from JSON keep
 * their case while AddOrModify stores names lower-cased. Reads use the first matching item and
 * writes the last one, so when names are duplicated, writes and reads reach different items.
 * ToJson builds the text by hand, and FromJson parses it with QJsonDocument.
 */
#include "domain/dynamic_visibilities.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cstdint>

namespace vorn {

namespace {

QString lowered(const QString& name) {
    return QLocale().toLower(name);
}

// JSON string literal with the escapes a JSON writer uses.
QString jsonString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// The colour a JSON number stands for. Whole numbers from -2^31 (a colour
// written as a signed 32-bit integer) to 2^32 - 1 keep their 32 bits, a
// fraction is cut off; a number outside that range, which no colour is, gives 0.
quint32 colorFromJson(double number) {
    if (!(number > -2147483649.0 && number < 4294967296.0)) return 0; // NaN fails the test too
    // Goes through a signed 64-bit value, so negatives wrap: -1.0 gives 4294967295, 255.9 gives
    // 255, and 4294967296.0 fails the range test and gives 0.
    return static_cast<quint32>(static_cast<std::int64_t>(number));
}

} // namespace

qsizetype JSONDynamicVisibilities::firstMatch(const QString& name) const {
    const QString key = lowered(name);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (lowered(items[i].mappedPropertyName) == key) return i;
    return -1;
}

qsizetype JSONDynamicVisibilities::lastMatch(const QString& name) const {
    const QString key = lowered(name);
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        if (lowered(items[i].mappedPropertyName) == key) return i;
    return -1;
}

void JSONDynamicVisibilities::AddOrModify(const QString& name, bool isVisible) {
    const qsizetype i = lastMatch(name);
    if (i >= 0)
        items[i].isVisible = isVisible;
    else
        items.append({lowered(name), isVisible, 0});
}

void JSONDynamicVisibilities::AddOrModifyColor(const QString& name, quint32 color) {
    const qsizetype i = lastMatch(name);
    if (i >= 0)
        items[i].backgroundColor = color;
    else
        items.append({lowered(name), true, color});
}

bool JSONDynamicVisibilities::HasItem(const QString& name) const {
    return firstMatch(name) >= 0;
}

bool JSONDynamicVisibilities::IsVisible(const QString& name) const {
    const qsizetype i = firstMatch(name);
    return i < 0 || items[i].isVisible;
}

quint32 JSONDynamicVisibilities::GetBackgroundColor(const QString& name) const {
    const qsizetype i = firstMatch(name);
    return i < 0 ? 0 : items[i].backgroundColor;
}

QString JSONDynamicVisibilities::ToJson() const {
    QStringList parts;
    for (const JSONDynamicVisibility& item : items)
        // Joined piece by piece: a name may itself hold "%1" and the like.
        parts << QStringLiteral("{\"mappedPropertyName\":") + jsonString(item.mappedPropertyName) +
                     QStringLiteral(",\"isVisible\":") +
                     (item.isVisible ? QStringLiteral("true") : QStringLiteral("false")) +
                     QStringLiteral(",\"backgroundColor\":") + QString::number(item.backgroundColor) + u'}';
    // An empty list gives {"items":[]}. Colours are written unsigned, so FromJson reads them back
    // unchanged.
    return QStringLiteral("{\"items\":[") + parts.join(u',') + QStringLiteral("]}");
}

std::unique_ptr<JSONDynamicVisibilities> JSONDynamicVisibilities::FromJson(const QString& text) {
    // Only the text null, with surrounding blanks allowed, returns no record instead of raising.
    if (text.trimmed() == QLatin1String("null")) return nullptr;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw EJSONDynamicVisibilitiesError(QStringLiteral("Not a JSON object: %1").arg(text.left(80)));
    auto result = std::make_unique<JSONDynamicVisibilities>();
    // A missing or non-array items value gives an empty list, and a non-object entry yields an
    // item with an empty name.
    for (const QJsonValue& v : doc.object().value(QLatin1String("items")).toArray()) {
        const QJsonObject o = v.toObject();
        JSONDynamicVisibility item;
        item.mappedPropertyName = o.value(QLatin1String("mappedPropertyName")).toString();
        // A missing field gives false here, even though a default-built item is visible; a missing
        // backgroundColor gives 0.
        item.isVisible = o.value(QLatin1String("isVisible")).toBool();
        item.backgroundColor = colorFromJson(o.value(QLatin1String("backgroundColor")).toDouble());
        result->items.append(item);
    }
    return result;
}

} // namespace vorn
