#pragma once

#include "platform/orm/exceptions.h"

#include <QString>
#include <utility>

namespace vorn::orm {

// A value plus a has-value flag. Two nullables are equal when both are null or
// both hold equal values. Reading Value() of a null nullable raises
// ENullValueException; ValueOrDefault() gives the type's default instead.
template <class T> class Nullable {
public:
    using ValueType = T;

    Nullable() = default;
    Nullable(const T& value) : m_value(value), m_hasValue(true) {}
    Nullable(T&& value) : m_value(std::move(value)), m_hasValue(true) {}

    static Nullable Empty() { return Nullable(); }

    bool HasValue() const noexcept { return m_hasValue; }
    bool IsNull() const noexcept { return !m_hasValue; }

    const T& Value() const {
        if (!m_hasValue) throw ENullValueException(QStringLiteral("Nullable value is null"));
        return m_value;
    }
    T ValueOrDefault() const { return m_hasValue ? m_value : T{}; }

    void SetValue(const T& value) {
        m_value = value;
        m_hasValue = true;
    }
    void Clear() {
        m_value = T{};
        m_hasValue = false;
    }

    bool operator==(const Nullable& other) const {
        if (m_hasValue != other.m_hasValue) return false;
        return !m_hasValue || m_value == other.m_value;
    }
    bool operator!=(const Nullable& other) const { return !(*this == other); }

private:
    T m_value{};
    bool m_hasValue = false;
};

template <class T> struct IsNullable : std::false_type {};
template <class T> struct IsNullable<Nullable<T>> : std::true_type {};

} // namespace vorn::orm
