/*
 * Derives SQL names from class and member names: sqlName inserts underscores at lower-to-upper and
 * lower-to-digit boundaries and upper-cases; table names first drop a leading T.
 */
#include "platform/orm/naming.h"

namespace vorn::orm {

QString sqlName(const QString& name) {
    QString result;
    result.reserve(name.size() + 8);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // "Area2" gives "AREA_2"; "IBF_Area" gives "IBF_AREA", since "_" is above "Z" and below
        // "a".
        if (i > 0 && c.unicode() <= u'Z' && name.at(i - 1).unicode() >= u'a') result.append(u'_');
        result.append(c);
    }
    return result.toUpper();
}

QString tableKey(const QString& className) {
    // Any leading "T" is dropped, whatever follows it.
    if (className.startsWith(u'T')) return className.mid(1);
    return className;
}

QString tableNameOfClass(const QString& className) {
    return sqlName(tableKey(className));
}

} // namespace vorn::orm
