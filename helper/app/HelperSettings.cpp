#include "helper/app/HelperSettings.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <memory>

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

namespace {

// The origins one file lists: a list, or one text with the origins separated by commas or blanks.
QStringList OriginsIn(const QSettings& file)
{
    QStringList origins;
    for (const QString& item : file.value(QString::fromLatin1(kAllowedOrigins)).toStringList())
        for (QString origin : item.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
            while (origin.endsWith(QLatin1Char('/')))
                origin.chop(1);
            if (!origin.isEmpty() && !origins.contains(origin, Qt::CaseInsensitive))
                origins << origin;
        }
    return origins;
}

// One settings file alone, without the files Qt would read after it.
std::unique_ptr<QSettings> OneFile(QSettings::Scope scope, const char* application)
{
    auto file = std::make_unique<QSettings>(
        QSettings::NativeFormat, scope, QString::fromLatin1(kOrganization), QString::fromLatin1(application));
    file->setFallbacksEnabled(false);
    return file;
}

}  // namespace

std::vector<std::string> ReadAllowedOrigins()
{
    QStringList origins;
    for (const char* application : {kHelperApplication, kServerApplication})
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            for (const char* file : {application, ""})
                for (const QString& origin : OriginsIn(*OneFile(scope, file)))
                    if (!origins.contains(origin, Qt::CaseInsensitive))
                        origins << origin;
    std::vector<std::string> result;
    for (const QString& origin : origins)
        result.push_back(origin.toStdString());
    return result;
}

void StoreAllowedOrigin(const QString& origin)
{
    const std::unique_ptr<QSettings> userFile = OneFile(QSettings::UserScope, kHelperApplication);
    QStringList origins = OriginsIn(*userFile);
    if (origins.contains(origin, Qt::CaseInsensitive))
        return;
    origins << origin;
    userFile->setValue(QString::fromLatin1(kAllowedOrigins), origins);
}

}  // namespace HelperSettings
