#pragma once

// The user's Xauthority file, read as the X library reads it, so that the display probe presents
// what Qt's own connection will present a moment later: a server that lets one in lets the other in.

#include <string>

// libXau's address families of the entries.
inline constexpr unsigned kXauFamilyInternet = 0;
inline constexpr unsigned kXauFamilyInternet6 = 6;
inline constexpr unsigned kXauFamilyLocal = 256;
inline constexpr unsigned kXauFamilyWild = 65535;

inline constexpr char kMitMagicCookie[] = "MIT-MAGIC-COOKIE-1";
inline constexpr char kXdmAuthorization[] = "XDM-AUTHORIZATION-1";

// The file the X library reads: $XAUTHORITY whenever it is set (also when it is empty, which names
// no file), else ~/.Xauthority by $HOME; empty when neither is set.
std::string XauthorityPath();

// The entry of the file that the X library presents for a connection: among the entries for the
// family and address (or of the wild family) and the display number (or of none), the first
// XDM-AUTHORIZATION-1 one, else the first MIT-MAGIC-COOKIE-1 one. The whole file is read, up to an
// entry cut short; a path that is no regular file (a pipe, a folder) has no entries.
struct XauthorityEntry {
    std::string name;  // empty when the file has no entry for the connection
    std::string data;
};
XauthorityEntry FindXauthorityEntry(const std::string& inPath, unsigned inFamily,
                                    const std::string& inAddress, const std::string& inDisplayNumber);
