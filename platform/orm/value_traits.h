#pragma once

#include "platform/orm/nullable.h"

#include <QDateTime>
#include <QString>
#include <QTime>
#include <QUuid>
#include <QVariant>
#include <type_traits>

struct sqlite3_stmt;

namespace vorn::orm {

// Stored kinds of value members. Physical SQLite storage: Text as text,
// Boolean/Integer/Int64/Enumeration as integers, Double as real, DateTime as
// text "yyyy-MM-dd HH:mm:ss.zzz" (the wall clock as given; read back with
// Qt::UTC as its spec, whatever zone it was written from), Time as text
// "HH:mm:ss.zzz", Guid as braced upper-case text.
enum class ColumnType { Text, Boolean, Integer, Int64, Double, DateTime, Time, Guid, Enumeration };

// Low-level binding and reading, out of line so that sqlite3.h stays private.
namespace sql {
void bindNull(sqlite3_stmt* stmt, int index);
void bindText(sqlite3_stmt* stmt, int index, const QString& value);
void bindInt(sqlite3_stmt* stmt, int index, qint64 value);
void bindDouble(sqlite3_stmt* stmt, int index, double value);
void bindDateTime(sqlite3_stmt* stmt, int index, const QDateTime& value);
void bindTime(sqlite3_stmt* stmt, int index, const QTime& value);
void bindGuid(sqlite3_stmt* stmt, int index, const QUuid& value);
bool isNull(sqlite3_stmt* stmt, int column);
QString readText(sqlite3_stmt* stmt, int column);
qint64 readInt(sqlite3_stmt* stmt, int column);
double readDouble(sqlite3_stmt* stmt, int column);
QDateTime readDateTime(sqlite3_stmt* stmt, int column);
QTime readTime(sqlite3_stmt* stmt, int column);
QUuid readGuid(sqlite3_stmt* stmt, int column);
QString guidText(const QUuid& value); // "{XXXXXXXX-XXXX-...}" upper-case
QString dateTimeText(const QDateTime& value);
QDateTime dateTimeFromText(const QString& text);
} // namespace sql

// ColumnTraits<T>: how a member type is stored, bound, read and seen as a QVariant.
// A null Nullable is an invalid QVariant; enumerations travel as their ordinal int.
template <class T, class Enable = void> struct ColumnTraits;

template <> struct ColumnTraits<QString> {
    static constexpr ColumnType type = ColumnType::Text;
    static constexpr const char* typeName = "string";
    static void bind(sqlite3_stmt* s, int i, const QString& v) { sql::bindText(s, i, v); }
    static QString read(sqlite3_stmt* s, int c) { return sql::readText(s, c); }
    static QVariant toVariant(const QString& v) { return QVariant(v); }
    static QString fromVariant(const QVariant& v) { return v.toString(); }
};

template <> struct ColumnTraits<bool> {
    static constexpr ColumnType type = ColumnType::Boolean;
    static constexpr const char* typeName = "Boolean";
    static void bind(sqlite3_stmt* s, int i, bool v) { sql::bindInt(s, i, v ? 1 : 0); }
    static bool read(sqlite3_stmt* s, int c) { return sql::readInt(s, c) != 0; }
    static QVariant toVariant(bool v) { return QVariant(v); }
    static bool fromVariant(const QVariant& v) { return v.toBool(); }
};

template <> struct ColumnTraits<qint32> {
    static constexpr ColumnType type = ColumnType::Integer;
    static constexpr const char* typeName = "Integer";
    static void bind(sqlite3_stmt* s, int i, qint32 v) { sql::bindInt(s, i, v); }
    static qint32 read(sqlite3_stmt* s, int c) { return static_cast<qint32>(sql::readInt(s, c)); }
    static QVariant toVariant(qint32 v) { return QVariant(v); }
    static qint32 fromVariant(const QVariant& v) { return v.toInt(); }
};

template <> struct ColumnTraits<qint64> {
    static constexpr ColumnType type = ColumnType::Int64;
    static constexpr const char* typeName = "Int64";
    static void bind(sqlite3_stmt* s, int i, qint64 v) { sql::bindInt(s, i, v); }
    static qint64 read(sqlite3_stmt* s, int c) { return sql::readInt(s, c); }
    static QVariant toVariant(qint64 v) { return QVariant(v); }
    static qint64 fromVariant(const QVariant& v) { return v.toLongLong(); }
};

template <> struct ColumnTraits<double> {
    static constexpr ColumnType type = ColumnType::Double;
    static constexpr const char* typeName = "Double";
    static void bind(sqlite3_stmt* s, int i, double v) { sql::bindDouble(s, i, v); }
    static double read(sqlite3_stmt* s, int c) { return sql::readDouble(s, c); }
    static QVariant toVariant(double v) { return QVariant(v); }
    static double fromVariant(const QVariant& v) { return v.toDouble(); }
};

template <> struct ColumnTraits<QDateTime> {
    static constexpr ColumnType type = ColumnType::DateTime;
    static constexpr const char* typeName = "TDateTime";
    static void bind(sqlite3_stmt* s, int i, const QDateTime& v) { sql::bindDateTime(s, i, v); }
    static QDateTime read(sqlite3_stmt* s, int c) { return sql::readDateTime(s, c); }
    static QVariant toVariant(const QDateTime& v) { return QVariant(v); }
    static QDateTime fromVariant(const QVariant& v) { return v.toDateTime(); }
};

template <> struct ColumnTraits<QTime> {
    static constexpr ColumnType type = ColumnType::Time;
    static constexpr const char* typeName = "TTime";
    static void bind(sqlite3_stmt* s, int i, const QTime& v) { sql::bindTime(s, i, v); }
    static QTime read(sqlite3_stmt* s, int c) { return sql::readTime(s, c); }
    static QVariant toVariant(const QTime& v) { return QVariant(v); }
    static QTime fromVariant(const QVariant& v) { return v.toTime(); }
};

template <> struct ColumnTraits<QUuid> {
    static constexpr ColumnType type = ColumnType::Guid;
    static constexpr const char* typeName = "TGUID";
    static void bind(sqlite3_stmt* s, int i, const QUuid& v) { sql::bindGuid(s, i, v); }
    static QUuid read(sqlite3_stmt* s, int c) { return sql::readGuid(s, c); }
    static QVariant toVariant(const QUuid& v) { return QVariant(v); }
    static QUuid fromVariant(const QVariant& v) {
        if (v.userType() == QMetaType::QUuid) return v.toUuid();
        return QUuid::fromString(v.toString());
    }
};

// Enumerations are stored as their ordinal numbers.
template <class E> struct ColumnTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr ColumnType type = ColumnType::Enumeration;
    static constexpr const char* typeName = "Enumeration";
    static void bind(sqlite3_stmt* s, int i, E v) { sql::bindInt(s, i, static_cast<qint64>(v)); }
    static E read(sqlite3_stmt* s, int c) { return static_cast<E>(sql::readInt(s, c)); }
    static QVariant toVariant(E v) { return QVariant(static_cast<int>(v)); }
    static E fromVariant(const QVariant& v) { return static_cast<E>(v.toInt()); }
};

template <class T> struct ColumnTraits<Nullable<T>> {
    using Inner = ColumnTraits<T>;
    static constexpr ColumnType type = Inner::type;
    static constexpr const char* typeName = Inner::typeName;
    static void bind(sqlite3_stmt* s, int i, const Nullable<T>& v) {
        if (v.IsNull())
            sql::bindNull(s, i);
        else
            Inner::bind(s, i, v.Value());
    }
    static Nullable<T> read(sqlite3_stmt* s, int c) {
        if (sql::isNull(s, c)) return {};
        return Nullable<T>(Inner::read(s, c));
    }
    static QVariant toVariant(const Nullable<T>& v) {
        return v.IsNull() ? QVariant() : Inner::toVariant(v.Value());
    }
    static Nullable<T> fromVariant(const QVariant& v) {
        if (!v.isValid() || v.isNull()) return {};
        return Nullable<T>(Inner::fromVariant(v));
    }
};

} // namespace vorn::orm
