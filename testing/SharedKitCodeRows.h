/*
 * Declares a constexpr table of numeric error codes paired with GNErrorID values, written as
 * literal rows rather than built from any other table.
 */
#pragma once

#include "foundation/core/GTypes.h"
#include "network/GNErrorIDs.h"

namespace travok::testing {

// One row: a numeric code as the mappings receive it, and the GNErrorID each mapping must turn it
// into.
struct SharedKitCodeRow {
    // Codes appear once each, in ascending order, while an id may serve several codes. For
    // example, 135 and 10035 both give kWouldBlock, and 107 and 1119 both give
    // kCannotChangeLocalHostWhileConnecting, so a lookup by id cannot recover a single code.
    int32 code;
    int32 id;
};

// Every code that the HTTP, mail and FTP mappings read the same, with that id, as they read it when
// each had a table of its own: written out, so that a mapping is held to these and not to the
// shared table it reads.
inline constexpr SharedKitCodeRow kSharedKitCodeRows[] = {
    {100, GNErrorID::kCannotChangeRemotePortWhileConnecting},
    {101, GNErrorID::kCannotChangeRemoteHostWhileConnecting},
    {102, GNErrorID::kInvalidServerName},
    {104, GNErrorID::kAlreadyConnected},
    {105, GNErrorID::kInternal},
    {106, GNErrorID::kCannotChangeLocalPortWhileConnecting},
    {107, GNErrorID::kCannotChangeLocalHostWhileConnecting},
    {109, GNErrorID::kMustBeActive},
    {112, GNErrorID::kCannotChangeMaxLineLengthWhileConnecting},
    {116, GNErrorID::kRemotePortZero},
    {117, GNErrorID::kCannotChangeUseConnectionWhileActive},
    {118, GNErrorID::kFirewallError},
    {135, GNErrorID::kWouldBlock},
    {201, GNErrorID::kOperationTimedOut},
    {211, GNErrorID::kImpossibleInPresentState},
    {212, GNErrorID::kImpossibleWhileConnected},
    {213, GNErrorID::kImpossibleWhileListening},
    {303, GNErrorID::kCannotOpenFile},
    {443, GNErrorID::kCannotConvertToCodePage},
    {1105, GNErrorID::kAlreadyConnecting},
    {1117, GNErrorID::kConnectFirst},
    {1119, GNErrorID::kCannotChangeLocalHostWhileConnecting},
    {1120, GNErrorID::kDroppedByRemoteHost},
    {10004, GNErrorID::kInterruptedSystemCall},
    {10009, GNErrorID::kBadFileNumber},
    {10013, GNErrorID::kNoDataConnectionRights},
    {10014, GNErrorID::kCannotResolveServerAddress},
    {10022, GNErrorID::kInvalidCommandArgument},
    {10024, GNErrorID::kTooManyOpenFiles},
    {10035, GNErrorID::kWouldBlock},
    {10036, GNErrorID::kNowInProgress},
    {10037, GNErrorID::kAlreadyInProgress},
    {10038, GNErrorID::kNotASocket},
    {10039, GNErrorID::kDestinationAddressRequired},
    {10040, GNErrorID::kMessageTooLong},
    {10041, GNErrorID::kWrongProtocolType},
    {10042, GNErrorID::kBadProtocolOption},
    {10043, GNErrorID::kProtocolNotSupported},
    {10044, GNErrorID::kSocketTypeNotSupported},
    {10045, GNErrorID::kNotSupportedOnSocket},
    {10046, GNErrorID::kProtocolFamilyNotSupported},
    {10047, GNErrorID::kAddressFamilyNotSupported},
    {10048, GNErrorID::kAddressInUse},
    {10049, GNErrorID::kCannotAssignAddress},
    {10050, GNErrorID::kNetworkDown},
    {10051, GNErrorID::kNetworkUnreachable},
    {10052, GNErrorID::kNetworkReset},
    {10053, GNErrorID::kConnectionAborted},
    {10054, GNErrorID::kConnectionReset},
    {10055, GNErrorID::kNoBufferSpace},
    {10056, GNErrorID::kSocketAlreadyConnected},
    {10057, GNErrorID::kSocketNotConnected},
    {10058, GNErrorID::kSocketShutDown},
    {10059, GNErrorID::kTooManyReferences},
    {10060, GNErrorID::kConnectionTimedOut},
    {10061, GNErrorID::kConnectionRefused},
    {10062, GNErrorID::kTooManySymbolicLinks},
    {10063, GNErrorID::kFileNameTooLong},
    {10064, GNErrorID::kHostDown},
    {10065, GNErrorID::kNoRouteToHost},
    {10066, GNErrorID::kDirectoryNotEmpty},
    {10067, GNErrorID::kTooManyProcesses},
    {10068, GNErrorID::kTooManyUsers},
    {10069, GNErrorID::kDiskQuotaExceeded},
    {10070, GNErrorID::kStaleFileHandle},
    {10071, GNErrorID::kTooManyRemoteLevels},
    {10092, GNErrorID::kWinsockVersionOutOfRange},
    {10093, GNErrorID::kWinsockNotLoaded},
    {11001, GNErrorID::kHostNotFound},
    {11002, GNErrorID::kHostNotFoundTryAgain},
    {11003, GNErrorID::kNameServiceFailure},
    {11004, GNErrorID::kNoAddressForName},
};

}  // namespace travok::testing
