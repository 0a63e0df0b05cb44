#pragma once

#include <QString>

// The FTP account that receives crash reports. Each value is a setting of the reporter's settings
// domain whose default is the built-in value, so that a deployment (or a test) can point the
// reporter at another server without a new build.
struct CrashUploadServer {
    QString host;
    QString user;
    QString password;  // never logged or shown
    int port = 21;
    int timeoutSeconds = 30;
    // Why a setting of the account could not be read as it was typed, or is no port; nothing is
    // sent then.
    QString unreadable;
};

namespace CrashUploadSettings {

inline constexpr char kDefaultHost[] = "crashreports.velmora.com";
inline constexpr char kDefaultUser[] = "CrashDumps";
inline constexpr char kDefaultPassword[] = "Rt8m&q_zK";
inline constexpr int kDefaultPort = 21;
inline constexpr int kDefaultTimeoutSeconds = 30;

}  // namespace CrashUploadSettings

// The stored values (keys CrashReporterSettings::kCrashUpload...), texts as they were typed; a port
// setting that is no port (outside 1..65535, no number) is unreadable, a time-out below one second
// gives its default.
CrashUploadServer ReadCrashUploadServer();
