#pragma once

#include "foundation/core/GTypes.h"
#include "network/GNErrorIDs.h"

#include <cstddef>

// Tables that turn the kit's result codes into network message ids, and the rows that the HTTP,
// mail and FTP mappings share. Each mapping asks its own rows first, then the shared ones.

// Kit codes first..last read as the ids firstID, firstID + 1, ... in order.
struct GNKitCodeRange {
    int32 first;
    int32 last;
    int32 firstID;
};

// A table of ranges, made from an array of them.
class GNKitCodeTable {
public:
    template <std::size_t N>
    constexpr GNKitCodeTable(const GNKitCodeRange (&inRanges)[N]) : mRanges(inRanges), mCount(N)
    {}

    // The id of inKitCode in outID; false, leaving outID as it was, when no range holds the code.
    constexpr bool Find(int32 inKitCode, int32& outID) const
    {
        for (std::size_t i = 0; i < mCount; ++i) {
            const GNKitCodeRange& range = mRanges[i];
            if (inKitCode >= range.first && inKitCode <= range.last) {
                outID = range.firstID + (inKitCode - range.first);
                return true;
            }
        }
        return false;
    }

private:
    const GNKitCodeRange* mRanges;
    std::size_t mCount;
};

// The kit's component codes that the HTTP, mail and FTP mappings read the same.
inline constexpr GNKitCodeRange kGNSharedComponentCodes[] = {
    {100, 100, GNErrorID::kCannotChangeRemotePortWhileConnecting},
    {101, 101, GNErrorID::kCannotChangeRemoteHostWhileConnecting},
    {102, 102, GNErrorID::kInvalidServerName},
    {104, 104, GNErrorID::kAlreadyConnected},
    {105, 105, GNErrorID::kInternal},
    {106, 106, GNErrorID::kCannotChangeLocalPortWhileConnecting},
    {107, 107, GNErrorID::kCannotChangeLocalHostWhileConnecting},
    {109, 109, GNErrorID::kMustBeActive},
    {112, 112, GNErrorID::kCannotChangeMaxLineLengthWhileConnecting},
    {116, 116, GNErrorID::kRemotePortZero},
    {117, 117, GNErrorID::kCannotChangeUseConnectionWhileActive},
    {118, 118, GNErrorID::kFirewallError},
    {135, 135, GNErrorID::kWouldBlock},
    {201, 201, GNErrorID::kOperationTimedOut},
    {211, 211, GNErrorID::kImpossibleInPresentState},
    {212, 212, GNErrorID::kImpossibleWhileConnected},
    {213, 213, GNErrorID::kImpossibleWhileListening},
    {303, 303, GNErrorID::kCannotOpenFile},
    {443, 443, GNErrorID::kCannotConvertToCodePage},
    {1105, 1105, GNErrorID::kAlreadyConnecting},
    {1117, 1117, GNErrorID::kConnectFirst},
    {1119, 1119, GNErrorID::kCannotChangeLocalHostWhileConnecting},
    {1120, 1120, GNErrorID::kDroppedByRemoteHost},
};

// The system's socket errors as the kit passes them on, read the same by every mapping. 10091 is
// not among them: HTTP reads it as an unavailable network subsystem, mail and FTP as internal.
inline constexpr GNKitCodeRange kGNSharedSocketCodes[] = {
    {10004, 10004, GNErrorID::kInterruptedSystemCall},
    {10009, 10009, GNErrorID::kBadFileNumber},
    {10013, 10013, GNErrorID::kNoDataConnectionRights},
    {10014, 10014, GNErrorID::kCannotResolveServerAddress},
    {10022, 10022, GNErrorID::kInvalidCommandArgument},
    {10024, 10024, GNErrorID::kTooManyOpenFiles},
    {10035, 10071, GNErrorID::kWouldBlock},  // to kTooManyRemoteLevels
    {10092, 10092, GNErrorID::kWinsockVersionOutOfRange},
    {10093, 10093, GNErrorID::kWinsockNotLoaded},
    {11001, 11004, GNErrorID::kHostNotFound},  // to kNoAddressForName
};

// The id that the HTTP, mail and FTP mappings share for inKitCode; false for the codes they read
// differently or that not all of them know.
constexpr bool GNFindSharedKitCode(int32 inKitCode, int32& outID)
{
    return GNKitCodeTable(kGNSharedComponentCodes).Find(inKitCode, outID)
           || GNKitCodeTable(kGNSharedSocketCodes).Find(inKitCode, outID);
}
