#include "crashreporter/CrashUploadServer.h"

#include "helper/crashsettings/CrashReporterSettings.h"

namespace {

QString ReadText(const char* inKey, const char* inDefault)
{
    return GetCrashReporterSetting(QString::fromLatin1(inKey), QString::fromUtf8(inDefault)).toString();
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
    server.host = ReadText(kCrashUploadHost, kDefaultHost);
    server.user = ReadText(kCrashUploadUser, kDefaultUser);
    server.password = ReadText(kCrashUploadPassword, kDefaultPassword);
    server.port = ReadNumber(kCrashUploadPort, kDefaultPort, 1, 65535);
    server.timeoutSeconds = ReadNumber(kCrashUploadTimeout, kDefaultTimeoutSeconds, 1, 24 * 60 * 60);
    return server;
}
