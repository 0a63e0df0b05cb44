#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The helper's own settings (QSettings, organisation "Velmora"). Each key is read from the
// helper's store first; a value that is missing, false, 0 or empty there is read again from the
// workflow server's store. "AllowedOrigins" is the exception: every file of both stores, the
// user's and the system's, allows the origins it lists. The helper writes only the origins the
// user allows, to the user's own file.
namespace HelperSettings {

inline constexpr char kOrganization[] = "Velmora";
inline constexpr char kHelperApplication[] = "Travok_Helper";
inline constexpr char kServerApplication[] = "Travok Server";

inline constexpr char kQAEnableCrash[] = "QAEnableCrash";    // bool: trap at start (crash tests)
inline constexpr char kDebugLogging[] = "DebugLogging";      // unsigned: debug lines, log limit in MiB
inline constexpr char kAllowedOrigins[] = "AllowedOrigins";  // list: origins pages may call from
inline constexpr char kAllowAnyOrigin[] = "AllowAnyOrigin";  // bool: every page may call, unasked

bool ReadQAEnableCrash();
quint32 ReadDebugLogging();
// An entry of "AllowedOrigins" that can be no web page's origin ("tws.example.com" without a scheme), or
// that holds a wildcard ("https://*.example.com"), which no browser sends.
struct UnusableOrigin {
    QString entry;  // a byte that is no UTF-8 kept as SettingsScan.h's ReadQtSettingValue keeps it
    QString file;
    int line = 0;
    bool wildcard = false;
};

struct AllowedOrigins {
    std::vector<std::string> origins;
    std::vector<UnusableOrigin> unusable;
    // A settings file could not be read, so that it may allow more origins than these.
    bool incomplete = false;
};

// The origins of every file, each brought to the form a browser sends (BrowserOrigin:
// "https://tws.example.com:8443/app/" is "https://tws.example.com:8443"); an extension's origin
// ("chrome-extension://<id>", "moz-extension://<id>") stands as written. An administrator's list keeps
// counting for a user who allowed others. The value is read as Qt reads it (a ";" outside quotes starts
// a comment), its bytes as UTF-8; it may be a list or one text with the origins separated by commas or
// blanks.
AllowedOrigins ReadAllowedOrigins();
// What the files of the helper's settings and of the crash reporter's hold that Qt does not read as
// its author meant (a line without "=", a key set twice, a quote that runs on, a file it cannot read),
// one text each, naming the file and line.
QStringList SettingsFileProblems();
bool ReadAllowAnyOrigin();
// Adds the origin to those of the user's own file, and only to those: what the system's files list
// stays the administrator's to change. Empty when stored (or listed there already), else why not.
QString StoreAllowedOrigin(const QString& origin);
// The user's own file of the helper's store.
QString UserFilePath();

}  // namespace HelperSettings
