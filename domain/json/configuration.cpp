/*
 * Loads and saves the IDE configuration, turning file and JSON faults into EConfigurationError
 * with the path in the message. LoadFromFileOrDefault wraps LoadFromFile for start-up code that
 * must not fail.
 */
#include "domain/json/configuration.h"

#include "platform/json/json_reader.h"
#include "platform/rtl/whole_file.h"

#include <QFile>

namespace vorn::shapes {

TConfiguration TConfiguration::LoadFromFile(const QString& path) {
    QFile file(path);
    // A missing file is not a fault; the caller gets the empty configuration.
    if (!file.exists()) return TConfiguration();
    if (!file.open(QIODevice::ReadOnly))
        throw EConfigurationError(
            QStringLiteral("Cannot read the configuration file \"%1\": %2").arg(path, file.errorString()));
    const QString text = json::decodeText(file.readAll());
    try {
        TConfiguration configuration;
        const json::Value document = parseJsonText(text);
        // A document that is just null leaves every member at its default.
        if (!document.isNull()) readJsonObject(document, configuration);
        return configuration;
    } catch (const json::EJsonError& e) {
        throw EConfigurationError(
            QStringLiteral("The configuration file \"%1\" is damaged: %2").arg(path, e.message()));
    }
}

TConfiguration TConfiguration::LoadFromFileOrDefault(const QString& path, QString* error) {
    // The error text is cleared first, so a successful load never reports a stale fault from an
    // earlier call.
    if (error) error->clear();
    try {
        return LoadFromFile(path);
    } catch (const EConfigurationError& e) {
        if (error) *error = e.message();
        return TConfiguration();
    }
}

void TConfiguration::SaveToFile(const QString& path) const {
    // A folder the user may not write into still has its configuration file
    // rewritten in place when the file itself is writable.
    QString error;
    if (!ReplaceWholeFile(path, toJsonText(*this).toUtf8(), &error, WholeFileFallback::WriteInPlace))
        throw EConfigurationError(
            QStringLiteral("Cannot write the configuration file \"%1\": %2").arg(path, error));
}

} // namespace vorn::shapes
