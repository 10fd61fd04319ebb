#pragma once

// Whether the network and the service accept an account: a TCP connection to
// the test host named in the probe's configuration file, then a login.

#include <QString>

namespace vorn::sync {

// The configuration file of the probe and the service calls: "config.xml" (an
// INI file) in the settings record's VORNDir folder, or else in the
// application's configuration folder.
QString ProbeConfigurationFile();

// The public web host probed when the configuration names none.
inline constexpr char kDefaultProbeTestHost[] = "www.example.com";

// The host whose port 80 tells whether there is a network: "testurl" in
// section "user" of the configuration file, else kDefaultProbeTestHost.
// Logs the value read, or that the file does not exist.
QString ProbeTestHost();

// True when port 80 of the test host accepts a connection within 2 s and the
// service accepts the credentials. `message` receives the reason of a false
// result. Never raises.
bool IsGenerallyConnected(const QString& url, const QString& username, const QString& pwd, QString& message);

} // namespace vorn::sync
