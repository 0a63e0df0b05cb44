#include "helper/crashsettings/CrashReporterSettings.h"

#include <QSettings>

namespace {

// Native format, user scope: on Linux $XDG_CONFIG_HOME/Velmora/VelmoraCrashReporter.conf.
QSettings OpenSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, CrashReporterSettings::kOrganization,
                     CrashReporterSettings::kApplication);
}

}  // namespace

QVariant GetCrashReporterSetting(const QString& key, const QVariant& defaultValue)
{
    return OpenSettings().value(key, defaultValue);
}

void SetCrashReporterSetting(const QString& key, const QVariant& value)
{
    OpenSettings().setValue(key, value);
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
