#include "domain/json/configuration.h"

#include "platform/json/json_reader.h"

#include <QFile>
#include <QSaveFile>

namespace vorn::shapes {

TConfiguration TConfiguration::LoadFromFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) return TConfiguration();
    if (!file.open(QIODevice::ReadOnly))
        throw EConfigurationError(
            QStringLiteral("Cannot read the configuration file \"%1\": %2").arg(path, file.errorString()));
    const QString text = json::decodeText(file.readAll());
    try {
        TConfiguration configuration;
        const json::Value document = parseJsonText(text);
        if (!document.isNull()) readJsonObject(document, configuration);
        return configuration;
    } catch (const json::EJsonError& e) {
        throw EConfigurationError(
            QStringLiteral("The configuration file \"%1\" is damaged: %2").arg(path, e.message()));
    }
}

TConfiguration TConfiguration::LoadFromFileOrDefault(const QString& path, QString* error) {
    if (error) error->clear();
    try {
        return LoadFromFile(path);
    } catch (const EConfigurationError& e) {
        if (error) *error = e.message();
        return TConfiguration();
    }
}

void TConfiguration::SaveToFile(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EConfigurationError(
            QStringLiteral("Cannot write the configuration file \"%1\": %2").arg(path, file.errorString()));
    file.write(toJsonText(*this).toUtf8());
    if (!file.commit())
        throw EConfigurationError(
            QStringLiteral("Cannot write the configuration file \"%1\": %2").arg(path, file.errorString()));
}

} // namespace vorn::shapes
