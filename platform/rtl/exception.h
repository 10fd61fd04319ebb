#pragma once

#include <QString>
#include <exception>
#include <string>

namespace vorn {

// Base of every exception the program raises. Each part derives its own
// classes under their own class names; `className()` gives that name (it shows
// in error texts such as "Exception class: ..."), `message()` the text.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)) {}
    ~Exception() override = default;

    virtual QString className() const { return QStringLiteral("Exception"); }
    const QString& message() const noexcept { return m_message; }
    void setMessage(QString message) { m_message = std::move(message); m_utf8.clear(); }

    const char* what() const noexcept override;

private:
    QString m_message;
    mutable std::string m_utf8;
};

// Declares an exception class `Name` deriving from `Base` whose className() is "Name".
#define VORN_DECLARE_EXCEPTION(Name, Base)                                           \
    class Name : public Base {                                                       \
    public:                                                                          \
        using Base::Base;                                                            \
        QString className() const override { return QStringLiteral(#Name); }         \
    }

} // namespace vorn
