#pragma once

#include <cstdint>
#include <string>

namespace IPWorksKit {

// One entry of a listing as the listing-entry event gives it.
struct FtpListingEntry {
    std::string raw;   // the line as received
    std::string name;  // the whole line when it cannot be read
    bool isFolder = false;
    int64_t size = 0;
    std::string time;  // as the server wrote it: "Jan 5 12:00", "01-05-24 03:45PM", "20240105120000"
};

enum class FtpListingKind { kLong, kMachine, kNames };

// Reads a LIST line (Unix "ls -l" and DOS/Windows forms), an MLSD line ("fact=value;... name") or
// an NLST line (a name). False for lines that describe no entry ("total 12").
bool ParseFtpListingLine(FtpListingKind inKind, const std::string& inLine, FtpListingEntry& outEntry);

}  // namespace IPWorksKit
