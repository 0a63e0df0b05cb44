#include "helper/app/HelperSettings.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace HelperSettings {

namespace {

QVariant ReadValue(const char* application, const char* key, const QVariant& defaultValue)
{
    const QSettings settings(QString::fromLatin1(kOrganization), QString::fromLatin1(application));
    return settings.value(QString::fromLatin1(key), defaultValue);
}

// The helper's store, then the workflow server's when the first gives nothing.
template <class Value, class Reader>
Value ReadWithFallBack(const char* key, Reader read)
{
    const Value own = read(ReadValue(kHelperApplication, key, QVariant()));
    if (own != Value())
        return own;
    return read(ReadValue(kServerApplication, key, QVariant()));
}

}  // namespace

bool ReadQAEnableCrash()
{
    return ReadWithFallBack<bool>(kQAEnableCrash, [](const QVariant& value) { return value.toBool(); });
}

quint32 ReadDebugLogging()
{
    return ReadWithFallBack<quint32>(kDebugLogging, [](const QVariant& value) { return value.toUInt(); });
}

bool ReadAllowAnyOrigin()
{
    return ReadWithFallBack<bool>(kAllowAnyOrigin, [](const QVariant& value) { return value.toBool(); });
}

std::vector<std::string> ReadAllowedOrigins()
{
    const QStringList items = ReadWithFallBack<QStringList>(
        kAllowedOrigins, [](const QVariant& value) { return value.toStringList(); });
    std::vector<std::string> origins;
    for (const QString& item : items)
        for (QString origin : item.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
            while (origin.endsWith(QLatin1Char('/')))
                origin.chop(1);
            if (!origin.isEmpty())
                origins.push_back(origin.toStdString());
        }
    return origins;
}

void StoreAllowedOrigin(const QString& origin)
{
    QStringList origins;
    for (const std::string& known : ReadAllowedOrigins())
        origins << QString::fromStdString(known);
    if (!origins.contains(origin, Qt::CaseInsensitive))
        origins << origin;
    QSettings(QString::fromLatin1(kOrganization), QString::fromLatin1(kHelperApplication))
        .setValue(QString::fromLatin1(kAllowedOrigins), origins);
}

}  // namespace HelperSettings
