/*
 * Turns a kit result code into a network error id for a component that belongs to one or more
 * families. Each family has its own table of code ranges. MapKitError asks these tables in the
 * fixed order of kFamilies, skipping any family whose bit is not in the mask, and the first range
 * that holds the code decides. The socket family has two tables: its own row for 10091 comes ahead
 * of the shared socket codes. A code that no asked table holds reads as GNErrorID::kGeneral.
 */
#include "network/GNErrorIDs.h"
#include "network/ipworks/GNIPWorksComponentBase.h"
#include "network/ipworks/GNIPWorksKitCodes.h"

namespace {

// One family bit paired with the ranges asked for it; several entries may carry the same bit.
struct FamilyTable {
    int32 family;
    GNKitCodeTable codes;
};

// A range maps its codes to consecutive ids, so code 223 lands at kDNSInvalidRecordIndex + 3.
constexpr GNKitCodeRange kDNSCodes[] = {
    {100, 100, GNErrorID::kDNSNoRecordsFound},
    {220, 225, GNErrorID::kDNSInvalidRecordIndex},  // to kDNSCannotParseAddress
};

constexpr GNKitCodeRange kUDPCodes[] = {
    {104, 104, GNErrorID::kUDPAlreadyActive},
    {106, 106, GNErrorID::kUDPCannotChangeLocalPort},
    {107, 107, GNErrorID::kCannotChangeLocalHostWhileConnecting},
    {109, 109, GNErrorID::kMustBeActive},
    {112, 112, GNErrorID::kUDPCannotChangeMaxPacketSize},
    {113, 113, GNErrorID::kUDPCannotChangeShareLocalPort},
    {114, 114, GNErrorID::kUDPCannotChangeRemoteHost},
    {115, 115, GNErrorID::kUDPCannotChangeRemotePort},
    {116, 116, GNErrorID::kUDPRemotePortZero},
    {117, 117, GNErrorID::kUDPCannotChangeUseConnection},
    {118, 118, GNErrorID::kUDPMessageTooLong},
    {119, 119, GNErrorID::kUDPMessageTooShort},
    {434, 434, GNErrorID::kCannotConvertToCodePage},
};

constexpr GNKitCodeRange kOAuthCodes[] = {
    {169, 169, GNErrorID::kOAuthInvalidParamIndex},
    {801, 812, GNErrorID::kOAuthNoToken},  // to kOAuthInvalidData
};

// Code 301 reads here as a cancellation but as a time-out in the connection table; when both
// families are asked, this table comes first in kFamilies, so the cancellation wins.
constexpr GNKitCodeRange kHTTPCodes[] = {
    {118, 118, GNErrorID::kFirewallError},          {143, 143, GNErrorID::kBusyExecutingMethod},
    {151, 151, GNErrorID::kHTTPProtocolError},      {152, 152, GNErrorID::kCannotDetermineServerAddress},
    {153, 153, GNErrorID::kInvalidURLScheme},       {155, 155, GNErrorID::kRangeNotSupported},
    {156, 156, GNErrorID::kInvalidCookieIndex},     {301, 301, GNErrorID::kCanceledByClient},
    {302, 302, GNErrorID::kCannotOpenAttachedFile},
};

constexpr GNKitCodeRange kConnectionCodes[] = {
    {100, 100, GNErrorID::kCannotChangeRemotePortWhileConnecting},
    {101, 101, GNErrorID::kCannotChangeRemoteHostWhileConnecting},
    {102, 102, GNErrorID::kInvalidRemoteHostAddress},
    {104, 104, GNErrorID::kAlreadyConnected},
    {106, 106, GNErrorID::kCannotChangeLocalPortWhileConnecting},
    {107, 107, GNErrorID::kCannotChangeLocalHostWhileConnecting},
    {112, 112, GNErrorID::kCannotChangeMaxLineLengthWhileConnecting},
    {116, 116, GNErrorID::kRemotePortZero},
    {117, 117, GNErrorID::kCannotChangeUseConnectionWhileActive},
    {135, 135, GNErrorID::kWouldBlock},
    {201, 201, GNErrorID::kOperationTimedOut},
    {211, 211, GNErrorID::kImpossibleInPresentState},
    {212, 212, GNErrorID::kImpossibleWhileConnected},
    {213, 213, GNErrorID::kImpossibleWhileListening},
    {301, 301, GNErrorID::kOperationTimedOut},
    {303, 303, GNErrorID::kCannotOpenFile},
    {434, 434, GNErrorID::kCannotConvertToCodePage},
    {1105, 1105, GNErrorID::kAlreadyConnecting},
    {1117, 1117, GNErrorID::kConnectFirst},
    {1119, 1119, GNErrorID::kCannotChangeLocalHostWhileConnecting},
    {1120, 1120, GNErrorID::kDroppedByRemoteHost},
};

// 277 to 279 are not security codes.
constexpr GNKitCodeRange kSecurityCodes[] = {
    {270, 276, GNErrorID::kCannotLoadSecurityLibrary},      // to kHandshakeFailed
    {280, 284, GNErrorID::kCertificateVerificationFailed},  // to kDecryptionFailed
};

// The socket family's own reading; its other codes are the shared socket codes.
constexpr GNKitCodeRange kSocketCodes[] = {
    {10091, 10091, GNErrorID::kNetworkSubsystemUnavailable},
};

// In the order in which the families are asked.
constexpr FamilyTable kFamilies[] = {
    {GNIPWorksComponentBase::kDNSFamily, kDNSCodes},
    {GNIPWorksComponentBase::kUDPFamily, kUDPCodes},
    {GNIPWorksComponentBase::kOAuthFamily, kOAuthCodes},
    {GNIPWorksComponentBase::kHTTPFamily, kHTTPCodes},
    {GNIPWorksComponentBase::kConnectionFamily, kConnectionCodes},
    {GNIPWorksComponentBase::kSecurityFamily, kSecurityCodes},
    {GNIPWorksComponentBase::kSocketFamily, kSocketCodes},
    {GNIPWorksComponentBase::kSocketFamily, kGNSharedSocketCodes},
};

}  // namespace

int32 GNIPWorksComponentBase::MapKitError(int32 inKitCode, int32 inFamilies)
{
    // Find leaves id untouched on a miss, so kGeneral survives when no asked table holds the code.
    int32 id = GNErrorID::kGeneral;
    for (const FamilyTable& table : kFamilies) {
        // Stops at the first hit: a code listed by two asked families takes the earlier one's id,
        // so 100 with both the DNS and connection bits set gives kDNSNoRecordsFound.
        if ((inFamilies & table.family) != 0 && table.codes.Find(inKitCode, id))
            break;
    }
    // A mask of 0 asks no table and gives kGeneral.
    return id;
}
