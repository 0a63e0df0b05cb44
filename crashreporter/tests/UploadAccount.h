#pragma once

#include "helper/crashsettings/CrashReporterSettings.h"
#include "testing/TemporaryFolder.h"

#include <QString>

#include <fstream>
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
    std::ofstream(travok::testing::TestHome() + "/.config/Velmora/VelmoraCrashReporter.conf",
                  std::ios::binary | std::ios::trunc)
        << "[General]\nCrashUploadHost=127.0.0.1\nCrashUploadUser=tester\nCrashUploadPassword=" << password
        << "\nCrashUploadPort=" << port << "\nCrashUploadTimeout=10\n";
}
