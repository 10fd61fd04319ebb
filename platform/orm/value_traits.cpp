#include "platform/orm/value_traits.h"

#include <sqlite3.h>

namespace vorn::orm::sql {

namespace {
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
const QString kTimeFormat = QStringLiteral("HH:mm:ss.zzz");
} // namespace

void bindNull(sqlite3_stmt* stmt, int index) {
    sqlite3_bind_null(stmt, index);
}

void bindText(sqlite3_stmt* stmt, int index, const QString& value) {
    // Bound as UTF-8: SQLite's own conversion from UTF-16 takes half of a
    // surrogate pair together with the character after it, Qt's puts "?" for
    // the half alone. The statement copies the text: bound values must not
    // depend on the field living on.
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.isNull() ? "" : utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
}

void bindInt(sqlite3_stmt* stmt, int index, qint64 value) {
    sqlite3_bind_int64(stmt, index, value);
}
void bindDouble(sqlite3_stmt* stmt, int index, double value) {
    sqlite3_bind_double(stmt, index, value);
}

QString dateTimeText(const QDateTime& value) {
    return value.isValid() ? value.toString(kDateTimeFormat) : QString();
}

namespace {

// The date of a stored text "yyyy-MM-dd". Years past 9999 have more digits
// and years before the first a minus sign, as the date's own text gives them.
QDate storedDate(QStringView text) {
    const qsizetype monthDash = text.size() - 6;
    if (monthDash < 4 || text[monthDash] != u'-' || text[monthDash + 3] != u'-') return {};
    bool yearOk = false, monthOk = false, dayOk = false;
    const int year = text.left(monthDash).toInt(&yearOk);
    const int month = text.mid(monthDash + 1, 2).toInt(&monthOk);
    const int day = text.mid(monthDash + 4, 2).toInt(&dayOk);
    if (!yearOk || !monthOk || !dayOk || text.front() == u'+') return {};
    return QDate(year, month, day);
}

} // namespace

QDateTime dateTimeFromText(const QString& text) {
    if (text.isEmpty()) return {};
    // Stored date-times carry no zone: they come back as wall-clock values in
    // UTC terms. The date and the time are read apart, as one local value a
    // time in the hour a daylight-saving change skips would be invalid.
    qsizetype separator = text.indexOf(u' ');
    if (separator < 0) separator = text.indexOf(u'T');
    if (separator > 0) {
        const QDate date = storedDate(QStringView(text).left(separator));
        const QString rest = text.mid(separator + 1);
        QTime time = QTime::fromString(rest, kTimeFormat);
        if (!time.isValid()) time = QTime::fromString(rest, Qt::ISODateWithMs);
        if (date.isValid() && time.isValid()) return QDateTime(date, time, Qt::UTC);
    }
    // A date alone, or a time with a zone (which no gap touches).
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) return {};
    return QDateTime(dt.date(), dt.time(), Qt::UTC);
}

void bindDateTime(sqlite3_stmt* stmt, int index, const QDateTime& value) {
    bindText(stmt, index, dateTimeText(value));
}

void bindTime(sqlite3_stmt* stmt, int index, const QTime& value) {
    bindText(stmt, index, value.isValid() ? value.toString(kTimeFormat) : QString());
}

QString guidText(const QUuid& value) {
    return value.toString(QUuid::WithBraces).toUpper();
}

void bindGuid(sqlite3_stmt* stmt, int index, const QUuid& value) {
    bindText(stmt, index, guidText(value));
}

bool isNull(sqlite3_stmt* stmt, int column) {
    return sqlite3_column_type(stmt, column) == SQLITE_NULL;
}

QString readText(sqlite3_stmt* stmt, int column) {
    const void* data = sqlite3_column_text16(stmt, column);
    if (!data) return QString();
    const int bytes = sqlite3_column_bytes16(stmt, column);
    return QString(reinterpret_cast<const QChar*>(data), bytes / 2);
}

int changedRows(sqlite3_stmt* stmt) {
    return sqlite3_changes(sqlite3_db_handle(stmt));
}
qint64 readInt(sqlite3_stmt* stmt, int column) {
    return sqlite3_column_int64(stmt, column);
}
double readDouble(sqlite3_stmt* stmt, int column) {
    return sqlite3_column_double(stmt, column);
}
QDateTime readDateTime(sqlite3_stmt* stmt, int column) {
    return dateTimeFromText(readText(stmt, column));
}

QTime readTime(sqlite3_stmt* stmt, int column) {
    const QString text = readText(stmt, column);
    return text.isEmpty() ? QTime() : QTime::fromString(text, kTimeFormat);
}

QUuid readGuid(sqlite3_stmt* stmt, int column) {
    if (isNull(stmt, column)) return {};
    return QUuid::fromString(readText(stmt, column));
}

} // namespace vorn::orm::sql
