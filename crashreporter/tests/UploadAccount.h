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

// The same account typed by hand into the reporter's settings file, the password and the port as
// given. Returns the file's path.
inline std::string TypeUploadAccount(const std::string& typedPort, const std::string& password)
{
    return travok::testing::TypeReporterSettings(
        "CrashUploadHost=127.0.0.1\nCrashUploadUser=tester\nCrashUploadPassword=" + password
        + "\nCrashUploadPort=" + typedPort + "\nCrashUploadTimeout=10\n");
}

inline void TypeUploadAccount(unsigned short port, const std::string& password)
{
    TypeUploadAccount(std::to_string(port), password);
}
