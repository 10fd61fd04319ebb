#include "domain/store/object_hash.h"

#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/reflection.h"
#include "domain/store/class_mappings.h"
#include "platform/rtl/conversions.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace vorn {

namespace {

using orm::ColumnType;

// Text, numbers, Booleans, date-times, enumerations and the nullable forms of
// integers, doubles, Booleans and texts; never references, lists, GUIDs or times.
bool isSupported(const TRttiProperty& p) {
    if (p.memberKind != orm::MemberKind::Value) return false;
    if (p.isNullable)
        return p.valueType == ColumnType::Integer || p.valueType == ColumnType::Double ||
               p.valueType == ColumnType::Boolean || p.valueType == ColumnType::Text;
    switch (p.valueType) {
    case ColumnType::Text:
    case ColumnType::Integer:
    case ColumnType::Int64:
    case ColumnType::Double:
    case ColumnType::Boolean:
    case ColumnType::DateTime:
    case ColumnType::Enumeration:
        return true;
    default:
        return false;
    }
}

bool contributes(const TRttiProperty& p) {
    return !TRttiTypeHelper::IsGenericTList(p.typeName) && isSupported(p) && p.isWritable() &&
           p.isReadable() && !TRttiPropertyHelper::IsDefined<ExcludeFromHashAttribute>(p);
}

QString dateTimeText(const QVariant& value) {
    QDateTime dt = value.toDateTime();
    // An unset date-time is day zero of the calendar the hash was defined on.
    if (!dt.isValid()) dt = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    QString text = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    text.replace(u':', formatSettings().timeSeparator);
    return text;
}

// General format with 15 significant digits, in fixed notation from a
// magnitude of 0.00001 on (FloatToStr turns to an exponent below 0.0001).
QString doubleText(double value) {
    const QString text = FloatToStr(value);
    if (!text.endsWith(QLatin1String("E-5"))) return text;
    const bool negative = text.startsWith(u'-');
    const QChar separator = formatSettings().decimalSeparator;
    QString digits = text.mid(negative ? 1 : 0, text.size() - 3 - (negative ? 1 : 0));
    digits.remove(separator);
    return (negative ? QStringLiteral("-0") : QStringLiteral("0")) + separator + QStringLiteral("0000") +
           digits;
}

QString valueText(const TRttiProperty& p, const QVariant& value) {
    if (p.isNullable && (!value.isValid() || value.isNull())) return QString();
    switch (p.valueType) {
    case ColumnType::Text:
        return value.toString();
    case ColumnType::Integer:
    case ColumnType::Int64:
    case ColumnType::Enumeration:
        return QString::number(value.toLongLong());
    case ColumnType::Double:
        return doubleText(value.toDouble());
    case ColumnType::Boolean:
        if (p.isNullable) return value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case ColumnType::DateTime:
        return dateTimeText(value);
    default:
        return QString();
    }
}

// One byte per UTF-16 code unit; anything beyond 7-bit ASCII becomes "?".
void appendAscii(QByteArray& buffer, const QString& text) {
    for (QChar c : text)
        buffer.append(c.unicode() > 127 ? '?' : static_cast<char>(c.unicode()));
}

void appendProperty(QByteArray& buffer, orm::Entity& obj, const TRttiProperty& p) {
    appendAscii(buffer, valueText(p, p.getter(obj)));
}

QString areaItemHash(TIBF_AreaItem& item) {
    return GetObjectHash(&item);
}

} // namespace

QString GetObjectHash(orm::Entity* obj) {
    if (dynamic_cast<TIBF_Area*>(obj)) return QString();
    QByteArray buffer;
    if (auto* item = dynamic_cast<TIBF_AreaItem*>(obj)) {
        TAreaItemClassMappingAccessor accessor(item->ClassIdentifier());
        // A mapping of another target class would bind the hash to members the
        // item does not have: it counts as no mapping.
        if (accessor.IsValidMapping() && accessor.Mapping()->TargetType == u"IBF_AreaItem") {
            for (int i = 0; i < accessor.PropertyCount(); ++i) {
                const TAreaItemPropertyMappingAccessor* pa = accessor.GetPropertyAccessor(i);
                if (pa->IsExcludeFromHash()) continue;
                const TRttiProperty* p = pa->RTTIProperty();
                if (!p || !contributes(*p)) continue;
                appendProperty(buffer, *item, *p);
            }
            appendAscii(buffer, item->ClassIdentifier());
            appendAscii(buffer, item->Name());
        }
    } else if (obj) {
        const TRttiType* type = TObjectHelper::GetType(obj);
        if (type)
            for (const TRttiProperty* p : type->allProperties())
                if (contributes(*p)) appendProperty(buffer, *obj, *p);
    }
    return QString::fromLatin1(QCryptographicHash::hash(buffer, QCryptographicHash::Md5).toHex().toUpper());
}

void InstallObjectHash() {
    SetAreaItemHashFunction(&areaItemHash);
}

} // namespace vorn
