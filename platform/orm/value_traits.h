#pragma once

#include "platform/orm/nullable.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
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
int changedRows(sqlite3_stmt* stmt);  // rows the statement's last run inserted, updated or deleted
QString guidText(const QUuid& value); // "{XXXXXXXX-XXXX-...}" upper-case
QString dateTimeText(const QDateTime& value);
QDateTime dateTimeFromText(const QString& text);
} // namespace sql

// The stored columns of one row as a compact byte string: the manager keeps
// one per managed object to tell later whether a column changed. Built in a
// reused buffer, kept as one exact-size array, compared with memcmp; equal
// values give equal bytes.
class RowStateBuffer {
public:
    RowStateBuffer() = default;
    RowStateBuffer(const RowStateBuffer&) = delete;
    RowStateBuffer& operator=(const RowStateBuffer&) = delete;
    ~RowStateBuffer() { std::free(m_data); }
    void clear() noexcept { m_size = 0; }
    const char* data() const noexcept { return m_data; }
    qsizetype size() const noexcept { return m_size; }
    QByteArray toByteArray() const { return QByteArray(m_data, m_size); }
    bool equals(const QByteArray& other) const noexcept {
        return other.size() == m_size && (m_size == 0 || std::memcmp(other.constData(), m_data, m_size) == 0);
    }
    char* grow(qsizetype extra) {
        if (m_size + extra > m_capacity) {
            const qsizetype capacity = std::max<qsizetype>(m_capacity * 2, m_size + extra + 256);
            char* data = static_cast<char*>(std::realloc(m_data, static_cast<std::size_t>(capacity)));
            if (!data) throw std::bad_alloc();
            m_data = data;
            m_capacity = capacity;
        }
        char* at = m_data + m_size;
        m_size += extra;
        return at;
    }

private:
    char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

class RowStateWriter {
public:
    explicit RowStateWriter(RowStateBuffer& out) : m_out(out) {}
    void null() { *m_out.grow(1) = Null; }
    void integer(qint64 v) { put(Integer, &v, sizeof v); }
    void real(double v) { put(Real, &v, sizeof v); }
    void text(const QString& v) {
        const qint32 size = static_cast<qint32>(v.size());
        char* at = m_out.grow(1 + static_cast<qsizetype>(sizeof size) + size * 2);
        *at = Text;
        std::memcpy(at + 1, &size, sizeof size);
        if (size > 0) std::memcpy(at + 1 + sizeof size, v.utf16(), static_cast<std::size_t>(size) * 2);
    }
    // A reference's key: the empty GUID holds no target and is stored as NULL.
    void guid(const QUuid& v) {
        if (v.isNull()) return null();
        guidValue(v);
    }
    // A GUID value: the all-zero GUID is a value of its own, stored as its text.
    void guidValue(const QUuid& v) {
        static_assert(sizeof(QUuid) == 16);
        put(Guid, &v, sizeof(QUuid));
    }
    void dateTime(const QDateTime& v) {
        if (!v.isValid()) return text(QString()); // the empty text it is stored as
        // The wall clock, as the column stores it: the same instant in another
        // zone is another stored value.
        const qint64 wallClock[2] = {v.date().toJulianDay(), v.time().msecsSinceStartOfDay()};
        put(Stamp, wallClock, sizeof wallClock);
    }
    void time(const QTime& v) { v.isValid() ? integer(v.msecsSinceStartOfDay()) : text(QString()); }

private:
    enum Tag : char { Null, Integer, Real, Text, Guid, Stamp };
    void put(Tag tag, const void* data, std::size_t size) {
        char* at = m_out.grow(1 + static_cast<qsizetype>(size));
        *at = tag;
        std::memcpy(at + 1, data, size);
    }
    RowStateBuffer& m_out;
};

// ColumnTraits<T>: how a member type is stored, bound, read and seen as a QVariant.
// A null Nullable is an invalid QVariant; enumerations travel as their ordinal int.
template <class T, class Enable = void> struct ColumnTraits;

template <> struct ColumnTraits<QString> {
    static void state(RowStateWriter& w, const QString& v) { w.text(v); }
    static constexpr ColumnType type = ColumnType::Text;
    static constexpr const char* typeName = "string";
    static void bind(sqlite3_stmt* s, int i, const QString& v) { sql::bindText(s, i, v); }
    static QString read(sqlite3_stmt* s, int c) { return sql::readText(s, c); }
    static QVariant toVariant(const QString& v) { return QVariant(v); }
    static QString fromVariant(const QVariant& v) { return v.toString(); }
};

template <> struct ColumnTraits<bool> {
    static void state(RowStateWriter& w, bool v) { w.integer(v ? 1 : 0); }
    static constexpr ColumnType type = ColumnType::Boolean;
    static constexpr const char* typeName = "Boolean";
    static void bind(sqlite3_stmt* s, int i, bool v) { sql::bindInt(s, i, v ? 1 : 0); }
    static bool read(sqlite3_stmt* s, int c) { return sql::readInt(s, c) != 0; }
    static QVariant toVariant(bool v) { return QVariant(v); }
    static bool fromVariant(const QVariant& v) { return v.toBool(); }
};

template <> struct ColumnTraits<qint32> {
    static void state(RowStateWriter& w, qint32 v) { w.integer(v); }
    static constexpr ColumnType type = ColumnType::Integer;
    static constexpr const char* typeName = "Integer";
    static void bind(sqlite3_stmt* s, int i, qint32 v) { sql::bindInt(s, i, v); }
    static qint32 read(sqlite3_stmt* s, int c) { return static_cast<qint32>(sql::readInt(s, c)); }
    static QVariant toVariant(qint32 v) { return QVariant(v); }
    static qint32 fromVariant(const QVariant& v) { return v.toInt(); }
};

template <> struct ColumnTraits<qint64> {
    static void state(RowStateWriter& w, qint64 v) { w.integer(v); }
    static constexpr ColumnType type = ColumnType::Int64;
    static constexpr const char* typeName = "Int64";
    static void bind(sqlite3_stmt* s, int i, qint64 v) { sql::bindInt(s, i, v); }
    static qint64 read(sqlite3_stmt* s, int c) { return sql::readInt(s, c); }
    static QVariant toVariant(qint64 v) { return QVariant(v); }
    static qint64 fromVariant(const QVariant& v) { return v.toLongLong(); }
};

template <> struct ColumnTraits<double> {
    static void state(RowStateWriter& w, double v) { w.real(v); }
    static constexpr ColumnType type = ColumnType::Double;
    static constexpr const char* typeName = "Double";
    static void bind(sqlite3_stmt* s, int i, double v) { sql::bindDouble(s, i, v); }
    static double read(sqlite3_stmt* s, int c) { return sql::readDouble(s, c); }
    static QVariant toVariant(double v) { return QVariant(v); }
    static double fromVariant(const QVariant& v) { return v.toDouble(); }
};

template <> struct ColumnTraits<QDateTime> {
    static void state(RowStateWriter& w, const QDateTime& v) { w.dateTime(v); }
    static constexpr ColumnType type = ColumnType::DateTime;
    static constexpr const char* typeName = "TDateTime";
    static void bind(sqlite3_stmt* s, int i, const QDateTime& v) { sql::bindDateTime(s, i, v); }
    static QDateTime read(sqlite3_stmt* s, int c) { return sql::readDateTime(s, c); }
    static QVariant toVariant(const QDateTime& v) { return QVariant(v); }
    static QDateTime fromVariant(const QVariant& v) { return v.toDateTime(); }
};

template <> struct ColumnTraits<QTime> {
    static void state(RowStateWriter& w, const QTime& v) { w.time(v); }
    static constexpr ColumnType type = ColumnType::Time;
    static constexpr const char* typeName = "TTime";
    static void bind(sqlite3_stmt* s, int i, const QTime& v) { sql::bindTime(s, i, v); }
    static QTime read(sqlite3_stmt* s, int c) { return sql::readTime(s, c); }
    static QVariant toVariant(const QTime& v) { return QVariant(v); }
    static QTime fromVariant(const QVariant& v) { return v.toTime(); }
};

template <> struct ColumnTraits<QUuid> {
    static void state(RowStateWriter& w, const QUuid& v) { w.guidValue(v); }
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
    static void state(RowStateWriter& w, E v) { w.integer(static_cast<qint64>(v)); }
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
    static void state(RowStateWriter& w, const Nullable<T>& v) {
        if (v.IsNull())
            w.null();
        else
            Inner::state(w, v.Value());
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
