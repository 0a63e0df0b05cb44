#pragma once

#include "helper/crashsettings/CrashReporterSettings.h"
#include "testing/TypedReporterSettings.h"

#include <QString>

#include <string>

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

// The same account typed by hand into the reporter's settings file, the password as given.
inline void TypeUploadAccount(unsigned short port, const std::string& password)
{
    travok::testing::TypeReporterSettings(
        "CrashUploadHost=127.0.0.1\nCrashUploadUser=tester\nCrashUploadPassword=" + password
        + "\nCrashUploadPort=" + std::to_string(port) + "\nCrashUploadTimeout=10\n");
}
