#include "helper/app/HelperSettings.h"
#include "helper/app/BrowserOrigin.h"
#include "helper/crashsettings/SettingsFiles.h"
#include "helper/crashsettings/TypedSettingText.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <algorithm>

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

// The entries of a value of the file: a list, or one text with the entries separated by commas or
// blanks. Read as UTF-8, as an administrator types an international host; Qt would read it as
// Latin-1. Unreadable, the value's text is one entry, which is no origin.
QStringList OriginEntriesOf(const QString& file, const QByteArray& raw)
{
    const QString key = QString::fromLatin1(kAllowedOrigins);
    const TypedSettingText value = JudgeTypedText(key, file, raw, QString::fromUtf8(raw));
    QStringList entries;
    for (const QString& entry :
         value.text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts))
        if (!entries.contains(entry))
            entries << entry;
    return entries;
}

// The entries one file lists, from the key's own line.
QStringList OriginEntriesIn(const QString& file)
{
    return OriginEntriesOf(file, RawSettingValue(file, QString::fromLatin1(kAllowedOrigins)));
}

}  // namespace

AllowedOrigins ReadAllowedOrigins()
{
    AllowedOrigins allowed;
    for (const char* application : {kHelperApplication, kServerApplication})
        for (const QString& path : FilesOf(application))
            for (const QString& entry : OriginEntriesIn(path)) {
                const std::string origin = BrowserOrigin(entry).toStdString();
                if (origin.empty())
                    allowed.unusable.push_back({entry, path});
                else if (std::find(allowed.origins.begin(), allowed.origins.end(), origin)
                         == allowed.origins.end())
                    allowed.origins.push_back(origin);
            }
    return allowed;
}

bool StoreAllowedOrigin(const QString& origin)
{
    const QString file = UserFilePath();
    const QString key = QString::fromLatin1(kAllowedOrigins);
    // The user's note after the list (" ; our portal") stays a note after it, out of the value.
    const ValueAndNote line = SplitNote(RawSettingValue(file, key));
    QStringList entries = OriginEntriesOf(file, line.value);
    for (const QString& entry : entries)
        if (BrowserOrigin(entry) == origin)
            return true;
    entries << origin;
    // Only the key's line changes: the file's other values stay as they were typed.
    return StoreTypedText(file, key, entries.join(QLatin1Char(' ')), line.note).isEmpty();
}

QString UserFilePath()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganization),
                     QString::fromLatin1(kHelperApplication))
        .fileName();
}

}  // namespace HelperSettings
