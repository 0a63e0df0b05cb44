#pragma once

#include <QString>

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
// An entry of "AllowedOrigins" that can be no web page's origin ("tws.example.com" without a scheme).
struct UnusableOrigin {
    QString entry;
    QString file;
};

struct AllowedOrigins {
    std::vector<std::string> origins;
    std::vector<UnusableOrigin> unusable;
};

// The origins of every file, each brought to the form a browser sends (BrowserOrigin:
// "https://tws.example.com:8443/app/" is "https://tws.example.com:8443"): an administrator's list
// keeps counting for a user who allowed others. The value may be a list or one text with the origins
// separated by commas or blanks.
AllowedOrigins ReadAllowedOrigins();
bool ReadAllowAnyOrigin();
// Adds the origin to those of the user's own file, and only to those: what the system's files list
// stays the administrator's to change. False when the file could not be written.
bool StoreAllowedOrigin(const QString& origin);
// The user's own file of the helper's store.
QString UserFilePath();

}  // namespace HelperSettings
