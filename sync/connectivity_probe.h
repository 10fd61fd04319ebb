#pragma once

// Whether the network and the service accept an account: a TCP connection to
// the test host named in the probe's configuration file, then a login.

#include <QString>

namespace vorn::sync {

// The probe's configuration file: "config.xml" (an INI file) in the settings
// record's VORNDir folder, or else in the application's configuration folder.
QString ProbeConfigurationFile();

// True when port 80 of the configured test host ("testurl" in section "user")
// accepts a connection within 2 s and the service accepts the credentials.
// Without a configured test host there is no network. `message` receives the
// reason of a false result. Never raises.
bool IsGenerallyConnected(const QString& url, const QString& username, const QString& pwd, QString& message);

} // namespace vorn::sync
