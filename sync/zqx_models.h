#pragma once

// Data objects of the data-exchange service, each with its JSON member names
// exactly as the service uses them (case-sensitive). Reading takes the members
// it knows and ignores the rest; a missing or null member leaves the default.

#include "platform/json/json_value.h"

#include <QString>
#include <optional>

namespace vorn::sync {

// Login body.
struct TZQXModel_TokenRequestCredentials {
    QString userName;
    QString passWord;

    json::Value ToJson() const;
};

// Login reply.
struct TZQXModel_Token {
    QString token;
    QString userID;
    QString fullName;

    static TZQXModel_Token FromJson(const json::Value& object);
};

// The user record, members in the service's order.
struct TZQXModel_User {
    QString userName;
    QString fullName;
    QString address;
    QString zip;
    QString email;
    QString phone1;
    QString phone2;
    QString fax;
    QString organization;
    QString city;
    QString state;
    QString organizationID;
    QString role;
    QString appContainer;
    QString ExternalSystemUserID;
    QString ExternalSystemUserPWD;
    QString id;

    json::Value ToJson() const;
    static TZQXModel_User FromJson(const json::Value& object);
};

// Helpers of the model readers: the member's value converted, or the default
// when the member is missing, null or of another kind.
namespace zqxjson {
QString String(const json::Value& object, QStringView name);
bool Boolean(const json::Value& object, QStringView name);
std::optional<double> Double(const json::Value& object, QStringView name);
std::optional<qint32> Int32(const json::Value& object, QStringView name);
} // namespace zqxjson

} // namespace vorn::sync
