/*
 * Converts between the service's JSON and the model structs. The zqxjson readers look up one
 * member and convert it leniently, returning a default when the value is missing or of an
 * unsuitable kind; the readers here build on them. The user record is written and read through one
 * member-list macro, so its JSON keys are the C++ member names and both directions follow the same
 * order.
 */
#include "sync/zqx_models.h"

#include <limits>

namespace vorn::sync {

namespace zqxjson {

QString String(const json::Value& object, QStringView name) {
    // Input that is not an object behaves as if the member were missing.
    const json::Value* value = object.isObject() ? object.find(name) : nullptr;
    if (!value) return {};
    if (value->isString()) return value->stringValue();
    // Numbers come back as their text and booleans as "true" or "false", so an ID sent as 42 reads
    // as "42"; arrays, objects and null give an empty string.
    if (value->isNumber()) return value->numberText();
    if (value->isBool()) return value->toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

bool Boolean(const json::Value& object, QStringView name) {
    const json::Value* value = object.isObject() ? object.find(name) : nullptr;
    // Only a JSON true counts; the string "true" or the number 1 gives false.
    return value && value->isBool() && value->toBool();
}

std::optional<double> Double(const json::Value& object, QStringView name) {
    const json::Value* value = object.isObject() ? object.find(name) : nullptr;
    if (!value || !value->isNumber()) return std::nullopt;
    return value->toDouble();
}

std::optional<qint32> Int32(const json::Value& object, QStringView name) {
    const json::Value* value = object.isObject() ? object.find(name) : nullptr;
    // A number that is not an integer gives none rather than being truncated, and 3000000000 fails
    // the qint32 range check below, so it also gives none.
    if (!value || !value->isNumber() || !value->isIntegerNumber()) return std::nullopt;
    const qint64 number = value->toInt64();
    if (number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(number);
}

} // namespace zqxjson

namespace {

void put(json::Value& object, const char* name, const QString& text) {
    // Each member is written as a JSON string, empty strings included.
    object.add(QString::fromLatin1(name), json::Value::string(text));
}

} // namespace

json::Value TZQXModel_TokenRequestCredentials::ToJson() const {
    json::Value o = json::Value::object();
    put(o, "userName", userName);
    put(o, "passWord", passWord);
    return o;
}

TZQXModel_Token TZQXModel_Token::FromJson(const json::Value& object) {
    using namespace zqxjson;
    return {String(object, u"token"), String(object, u"userID"), String(object, u"fullName")};
}

// Member name and field of the user record, in the service's order.
#define VORN_ZQX_USER_MEMBERS(X)                                                                             \
    X(userName)                                                                                              \
    X(fullName) X(address) X(zip) X(email) X(phone1) X(phone2) X(fax) X(organization) X(city) X(state)       \
        X(organizationID) X(role) X(appContainer) X(ExternalSystemUserID) X(ExternalSystemUserPWD) X(id)

json::Value TZQXModel_User::ToJson() const {
    json::Value o = json::Value::object();
// #member turns each field name into its JSON key, so zip is written as "zip".
#define VORN_PUT(member) put(o, #member, member);
    VORN_ZQX_USER_MEMBERS(VORN_PUT)
#undef VORN_PUT
    return o;
}

TZQXModel_User TZQXModel_User::FromJson(const json::Value& object) {
    TZQXModel_User user;
// u"" #member concatenates into a UTF-16 literal such as u"zip", which matches the QStringView
// parameter.
#define VORN_GET(member) user.member = zqxjson::String(object, u"" #member);
    VORN_ZQX_USER_MEMBERS(VORN_GET)
#undef VORN_GET
    return user;
}

} // namespace vorn::sync
