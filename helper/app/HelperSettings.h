#pragma once

#include <QString>

#include <string>
#include <vector>

// The helper's own settings (QSettings, organisation "Velmora"). Each key is read from the
// helper's store first; a value that is missing, false, 0 or empty there is read again from the
// workflow server's store. The helper writes only the origins the user allows, to its own store.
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
// Origins as a browser sends them ("http://host:port"), without a trailing "/". The value may be a
// list or one text with the origins separated by commas or blanks.
std::vector<std::string> ReadAllowedOrigins();
bool ReadAllowAnyOrigin();
// Adds the origin to those read now and writes them all to the helper's store, so that none that
// came from the workflow server's store is lost.
void StoreAllowedOrigin(const QString& origin);

}  // namespace HelperSettings
