#include "helper/app/HelperSettings.h"
#include "helper/crashsettings/SettingsFiles.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace HelperSettings {

namespace {

QStringList FilesOf(const char* application)
{
    return SettingsFiles(QString::fromLatin1(kOrganization), QString::fromLatin1(application));
}

// The value of the first file that holds the key.
QVariant ReadValue(const char* application, const char* key)
{
    for (const QString& path : FilesOf(application)) {
        const QSettings file(path, QSettings::IniFormat);
        if (file.contains(QString::fromLatin1(key)))
            return file.value(QString::fromLatin1(key));
    }
    return QVariant();
}

// The helper's store, then the workflow server's when the first gives nothing.
template <class Value, class Reader>
Value ReadWithFallBack(const char* key, Reader read)
{
    const Value own = read(ReadValue(kHelperApplication, key));
    if (own != Value())
        return own;
    return read(ReadValue(kServerApplication, key));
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

// The user's file of the helper's store alone, without the files Qt would read after it.
std::unique_ptr<QSettings> UserFile()
{
    auto file = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QString::fromLatin1(kOrganization),
                                            QString::fromLatin1(kHelperApplication));
    file->setFallbacksEnabled(false);
    return file;
}

}  // namespace

std::vector<std::string> ReadAllowedOrigins()
{
    QStringList origins;
    for (const char* application : {kHelperApplication, kServerApplication})
        for (const QString& path : FilesOf(application))
            for (const QString& origin : OriginsIn(QSettings(path, QSettings::IniFormat)))
                if (!origins.contains(origin, Qt::CaseInsensitive))
                    origins << origin;
    std::vector<std::string> result;
    for (const QString& origin : origins)
        result.push_back(origin.toStdString());
    return result;
}

bool StoreAllowedOrigin(const QString& origin)
{
    const std::unique_ptr<QSettings> userFile = UserFile();
    QStringList origins = OriginsIn(*userFile);
    if (origins.contains(origin, Qt::CaseInsensitive))
        return true;
    origins << origin;
    userFile->setValue(QString::fromLatin1(kAllowedOrigins), origins);
    userFile->sync();
    return userFile->status() == QSettings::NoError;
}

QString UserFilePath()
{
    return UserFile()->fileName();
}

}  // namespace HelperSettings
