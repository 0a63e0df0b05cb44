#include "helper/crashsettings/CrashReporterSettings.h"
#include "helper/crashsettings/SettingsFiles.h"
#include "helper/crashsettings/SettingsScan.h"

#include <QSettings>

namespace {

QStringList Files()
{
    return SettingsFiles(QString::fromLatin1(CrashReporterSettings::kOrganization),
                         QString::fromLatin1(CrashReporterSettings::kApplication));
}

// The file the key's value comes from: the program's file, then the organisation's, for the user and
// then in every system folder; empty when none holds the key. outUnreadable: a file before it (or any,
// when none holds it) that could not be read and so may hold the key too, and why; else empty.
QString FileHolding(const QString& key, QString* outUnreadable = nullptr)
{
    for (const QString& path : Files()) {
        const SettingsFile file = ReadSettingsFile(path);
        if (!file.unreadable.isEmpty() && outUnreadable && outUnreadable->isEmpty())
            *outUnreadable = QStringLiteral("%1 cannot be read (%2)").arg(path, file.unreadable);
        if (file.text.Find(key))
            return path;
    }
    return QString();
}

QString MaySetIt(const QString& key, const QString& unreadable)
{
    return QStringLiteral("the setting \"%1\" could not be read: %2, and it may set it").arg(key, unreadable);
}

}  // namespace

QVariant GetCrashReporterSetting(const QString& key, const QVariant& defaultValue)
{
    const QString file = FileHolding(key);
    if (file.isEmpty())
        return defaultValue;
    // Read by Qt only once the scan found a regular file holding the key.
    return QSettings(file, QSettings::IniFormat).value(key, defaultValue);
}

QVariant GetCrashReporterSetting(const QString& key, const QVariant& defaultValue, QString& outProblem)
{
    QString unreadable;
    const QString file = FileHolding(key, &unreadable);
    outProblem = unreadable.isEmpty() ? QString() : MaySetIt(key, unreadable);
    if (file.isEmpty() || !unreadable.isEmpty())
        return defaultValue;
    return QSettings(file, QSettings::IniFormat).value(key, defaultValue);
}

QString CrashReporterSettingFile(const QString& key)
{
    return FileHolding(key);
}

QString SetCrashReporterSetting(const QString& key, const QVariant& value)
{
    // The user's file: on Linux $XDG_CONFIG_HOME/Velmora/VelmoraCrashReporter.conf.
    return StoreTypedText(Files().first(), key, value.toString());
}

TypedSettingText GetCrashReporterText(const char* key, const QString& defaultValue)
{
    const QString name = QString::fromLatin1(key);
    QString unreadable;
    const QString file = FileHolding(name, &unreadable);
    if (!unreadable.isEmpty())
        return {defaultValue, MaySetIt(name, unreadable)};
    if (file.isEmpty())
        return {defaultValue, QString()};
    return JudgeTypedText(name, file, RawSettingValue(file, name), defaultValue);
}

QString NormalizeReporterBehavior(const QString& behavior)
{
    using namespace CrashReporterSettings;
    static const struct {
        const char* stored;
        const char* meaning;
    } kOlderValues[] = {{kAskUserLong, kAskUser}, {kAlwaysLong, kAlways}, {kNeverLong, kNever}};
    for (const auto& older : kOlderValues)
        if (behavior == QLatin1String(older.stored))
            return QString::fromLatin1(older.meaning);
    return behavior;
}

bool IsKnownReporterBehavior(const QString& behavior)
{
    using namespace CrashReporterSettings;
    return behavior == QLatin1String(kAskUser) || behavior == QLatin1String(kAlways)
           || behavior == QLatin1String(kNever);
}
