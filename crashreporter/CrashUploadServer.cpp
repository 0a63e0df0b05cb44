#include "crashreporter/CrashUploadServer.h"

#include "helper/crashsettings/CrashReporterSettings.h"

namespace {

// The text of the setting; a problem with it is noted in ioUnreadable.
QString ReadText(const char* inKey, const char* inDefault, QString& ioUnreadable)
{
    const TypedSettingText stored = GetCrashReporterText(inKey, QString::fromUtf8(inDefault));
    if (!stored.problem.isEmpty() && ioUnreadable.isEmpty())
        ioUnreadable = stored.problem;
    return stored.text;
}

int ReadNumber(const char* inKey, int inDefault, int inLowest, int inHighest)
{
    bool ok = false;
    const int value = GetCrashReporterSetting(QString::fromLatin1(inKey), inDefault).toInt(&ok);
    return ok && value >= inLowest && value <= inHighest ? value : inDefault;
}

}  // namespace

CrashUploadServer ReadCrashUploadServer()
{
    using namespace CrashUploadSettings;
    using namespace CrashReporterSettings;
    CrashUploadServer server;
    server.host = ReadText(kCrashUploadHost, kDefaultHost, server.unreadable);
    server.user = ReadText(kCrashUploadUser, kDefaultUser, server.unreadable);
    server.password = ReadText(kCrashUploadPassword, kDefaultPassword, server.unreadable);
    server.port = ReadNumber(kCrashUploadPort, kDefaultPort, 1, 65535);
    server.timeoutSeconds = ReadNumber(kCrashUploadTimeout, kDefaultTimeoutSeconds, 1, 24 * 60 * 60);
    return server;
}
