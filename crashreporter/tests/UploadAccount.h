#pragma once

#include "helper/crashsettings/CrashReporterSettings.h"

#include <QString>

// Points the reporter's upload account at a test FTP server on 127.0.0.1 (testing/FtpTestServer.h
// and its default log-on).
inline void StoreUploadAccount(unsigned short port, const QString& password = QStringLiteral("secret"))
{
    using namespace CrashReporterSettings;
    SetCrashReporterSetting(kCrashUploadHost, QStringLiteral("127.0.0.1"));
    SetCrashReporterSetting(kCrashUploadUser, QStringLiteral("tester"));
    SetCrashReporterSetting(kCrashUploadPassword, password);
    SetCrashReporterSetting(kCrashUploadPort, port);
    SetCrashReporterSetting(kCrashUploadTimeout, 10);
}
