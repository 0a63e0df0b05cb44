#pragma once

// The numbers of the kit's components: properties (Set, Get), methods (Do) and events (the id
// given to the callback, counted from 1), with the kind of value each property takes. The kit's
// components and their callers both use these; a number that is not listed means nothing yet.

#include <cstddef>

namespace IPWorks {

// How a property's value crosses the C interface (see IPWorks.h).
enum class ValueKind { kUnknown, kText, kBytes, kInt, kInt64 };

struct PropertyKind {
    int number;
    ValueKind kind;
};

template <std::size_t N>
constexpr ValueKind KindOfProperty(const PropertyKind (&inTable)[N], int inNumber)
{
    for (const PropertyKind& entry : inTable) {
        if (entry.number == inNumber)
            return entry.kind;
    }
    return ValueKind::kUnknown;
}

// Result codes of the HTTP-speaking components, beside the kit's own (IPWorks.h). Failures of the
// connection carry the socket codes the kit's callers have always mapped.
namespace HTTPResult {
enum : int {
    kBusy = 143,                // a request while another runs on the component
    kHTTPStatus = 151,          // an answer of 300 or more; the text is "<code> <reason>"
    kNoHost = 152,              // the URL names no host
    kBadScheme = 153,           // neither http nor https
    kContentCoding = 157,       // the answer's body is in a content coding that cannot be decoded
    kHandshake = 276,           // the TLS handshake failed
    kCertificate = 280,         // the server certificate was not accepted
    kTimeout = 301,             // nothing moved for the time-out, or the request was interrupted
    kRequestFile = 302,         // a file of the request body cannot be opened or read
    kResponseFile = 303,        // the response file cannot be created or written
    kDiskSpace = 304,           // the response file's disk would keep less than its reserve free, or is full
    kConnectionDropped = 1120,  // the server closed the connection before a whole answer
    kTooManyOpenFiles = 10024,  // no descriptor for a socket, in the process or in the system
    kConnectionAborted = 10053,
    kConnectionReset = 10054,
    kNetworkUnreachable = 10051,
    kConnectionTimedOut = 10060,
    kConnectionRefused = 10061,
    kHostUnreachable = 10065,
    kHostNotFound = 11001,
};
}  // namespace HTTPResult

namespace HTTPNumbers {
namespace Property {
enum : int {
    kAttachedFile = 3,  // a local file whose content is sent as the request body
    kAuthorization = 4,
    kAuthScheme = 5,
    kContentType = 7,
    kProperty21 = 21,  // redirects the component follows itself: 0 none, 1 any, 2 those keeping the scheme
    kLocalFile = 27,   // receives the body of a 2xx answer; empty for none
    kOtherHeaders = 29,
    kHeaderCount = 30,  // parsed response headers
    kHeaderName = 31,   // by index
    kHeaderValue = 32,  // by index
    kPassword = 33,
    kPostData = 34,
    kProxyPassword = 38,
    kProxyPort = 39,
    kProxyServer = 40,
    kProxySSL = 41,  // 3: every request goes through a CONNECT tunnel
    kProxyUser = 42,
    kRange = 43,  // "first-" or "first-last" byte offsets
    kStatusLine = 52,
    kTimeout = 53,     // seconds without any byte moving; 0 waits for ever
    kProperty55 = 55,  // kept as given; the component keeps no copy of a body
    kURL = 57,
    kProperty59 = 59,  // the URL's port
    kProperty60 = 60,  // the URL's scheme
    kProperty61 = 61,  // the URL's host
    kUser = 62,
};
}  // namespace Property
namespace Method {
enum : int {
    kConfig = 3,
    kDelete = 4,
    kProcessEvents = 5,
    kGet = 6,
    kHead = 7,
    kInterrupt = 8,
    kPost = 9,
    kPut = 10,
    kReset = 12,
};
}  // namespace Method
// Events of a request (both components raise them with these values):
// - connected: status code (0, or the result code of a failed connection), description;
// - error: result code, description, for a request that fails;
// - redirect: location, accept (in/out; starts at 1 when the component would follow it);
// - server certificate: certificate (DER bytes), its length, subject, issuer, status ("OK" when
//   the system's store and the host name vouch for it, else what is wrong), accept (in/out;
//   starts at 1 for "OK"); the request goes on only when accept is left non-zero;
// - start of transfer: direction (0 request body, 1 answer body);
// - transfer: direction, bytes so far (64-bit), percent (0 while the size is unknown), bytes: the
//   answer's bytes, empty for the request body and for a body the component writes to a file;
//   their length.
namespace Event {
enum : int {
    kConnected = 1,
    kError = 5,
    kRedirect = 8,
    kSSLServerAuthentication = 10,
    kStartTransfer = 12,
    kTransfer = 14,
};
}  // namespace Event
constexpr PropertyKind kProperties[] = {
    {Property::kAttachedFile, ValueKind::kText},  {Property::kAuthorization, ValueKind::kText},
    {Property::kAuthScheme, ValueKind::kInt},     {Property::kContentType, ValueKind::kText},
    {Property::kProperty21, ValueKind::kInt},     {Property::kLocalFile, ValueKind::kText},
    {Property::kOtherHeaders, ValueKind::kText},  {Property::kHeaderCount, ValueKind::kInt},
    {Property::kHeaderName, ValueKind::kText},    {Property::kHeaderValue, ValueKind::kText},
    {Property::kPassword, ValueKind::kText},      {Property::kPostData, ValueKind::kBytes},
    {Property::kProxyPassword, ValueKind::kText}, {Property::kProxyPort, ValueKind::kInt},
    {Property::kProxyServer, ValueKind::kText},   {Property::kProxySSL, ValueKind::kInt},
    {Property::kProxyUser, ValueKind::kText},     {Property::kRange, ValueKind::kText},
    {Property::kStatusLine, ValueKind::kText},    {Property::kTimeout, ValueKind::kInt},
    {Property::kProperty55, ValueKind::kInt64},   {Property::kURL, ValueKind::kText},
    {Property::kProperty59, ValueKind::kInt},     {Property::kProperty60, ValueKind::kText},
    {Property::kProperty61, ValueKind::kText},    {Property::kUser, ValueKind::kText},
};
}  // namespace HTTPNumbers

namespace WebUploadNumbers {
namespace Property {
enum : int {
    kAuthorization = 2,
    kAuthScheme = 3,
    kLocalFile = 31,  // receives the response body
    kOtherHeaders = 33,
    kHeaderCount = 34,
    kHeaderName = 35,   // by index
    kHeaderValue = 36,  // by index
    kPassword = 37,
    kStatusLine = 53,
    kTimeout = 54,
    kProperty56 = 56,
    kURL = 58,
    kUser = 59,
};
}  // namespace Property
namespace Method {
enum : int {
    kAddFile = 3,       // part name, local file path
    kAddFormField = 4,  // name, value
    kConfig = 5,
    kInterrupt = 7,
    kReset = 8,
    kUpload = 9,
};
}  // namespace Method
// The events of a request as the HTTP component raises them, and the upload's progress.
namespace Event {
enum : int {
    kConnected = 1,
    kError = 5,
    kRedirect = 8,
    kSSLServerAuthentication = 10,
    kStartTransfer = 12,
    kTransfer = 14,
    kUploadProgress = 15,  // percent of the request body sent, each time it changes
};
}  // namespace Event
constexpr PropertyKind kProperties[] = {
    {Property::kAuthorization, ValueKind::kText}, {Property::kAuthScheme, ValueKind::kInt},
    {Property::kLocalFile, ValueKind::kText},     {Property::kOtherHeaders, ValueKind::kText},
    {Property::kHeaderCount, ValueKind::kInt},    {Property::kHeaderName, ValueKind::kText},
    {Property::kHeaderValue, ValueKind::kText},   {Property::kPassword, ValueKind::kText},
    {Property::kStatusLine, ValueKind::kText},    {Property::kTimeout, ValueKind::kInt},
    {Property::kProperty56, ValueKind::kInt64},   {Property::kURL, ValueKind::kText},
    {Property::kUser, ValueKind::kText},
};
}  // namespace WebUploadNumbers

namespace FTPNumbers {
namespace Property {
enum : int {
    kCommand = 2,  // setting it sends one raw command and waits for the reply
    kConnected = 3,
    kListingCount = 4,
    kListingEntry = 5,  // by index
    kFileSize = 11,     // 64-bit, of the remote file
    kFirewallType = 14,
    kFirewallHost = 15,
    kFirewallPassword = 16,
    kFirewallPort = 17,
    kFirewallUser = 18,
    kLocalFile = 21,
    kOverwrite = 23,
    kPassive = 24,
    kPassword = 25,
    kRemoteFile = 26,
    kRemoteHost = 27,
    kRemoteFolder = 28,
    kRemotePort = 29,
    kSecure = 36,
    kSSLStartMode = 38,
    kRestartOffset = 39,  // decimal text
    kTimeout = 40,
    kTransferMode = 41,  // 1 ASCII, 2 binary
    kUser = 42,
};
}  // namespace Property
namespace Method {
enum : int {
    kConfig = 4,  // the answer text comes back in the second value
    kDeleteFile = 5,
    kDownload = 7,
    kInterrupt = 8,
    kListNames = 9,
    kListLong = 10,
    kLogOff = 11,
    kLogOn = 12,
    kMakeFolder = 13,
    kRemoveFolder = 14,
    kRename = 15,
    kUpload = 20,
};
}  // namespace Method
namespace Event {
enum : int {
    kConnectionStatus = 1,
    kListingEntry = 2,
    kEndTransfer = 3,
    kError = 4,
    kProtocolLine = 5,
    kServerCertificate = 6,
    kTLSStatus = 7,
    kStartTransfer = 8,
    kTransfer = 9,
};
}  // namespace Event
constexpr PropertyKind kProperties[] = {
    {Property::kCommand, ValueKind::kText},       {Property::kConnected, ValueKind::kInt},
    {Property::kListingCount, ValueKind::kInt},   {Property::kListingEntry, ValueKind::kText},
    {Property::kFileSize, ValueKind::kInt64},     {Property::kFirewallType, ValueKind::kInt},
    {Property::kFirewallHost, ValueKind::kText},  {Property::kFirewallPassword, ValueKind::kText},
    {Property::kFirewallPort, ValueKind::kInt},   {Property::kFirewallUser, ValueKind::kText},
    {Property::kLocalFile, ValueKind::kText},     {Property::kOverwrite, ValueKind::kInt},
    {Property::kPassive, ValueKind::kInt},        {Property::kPassword, ValueKind::kText},
    {Property::kRemoteFile, ValueKind::kText},    {Property::kRemoteHost, ValueKind::kText},
    {Property::kRemoteFolder, ValueKind::kText},  {Property::kRemotePort, ValueKind::kInt},
    {Property::kSecure, ValueKind::kInt},         {Property::kSSLStartMode, ValueKind::kInt},
    {Property::kRestartOffset, ValueKind::kText}, {Property::kTimeout, ValueKind::kInt},
    {Property::kTransferMode, ValueKind::kInt},   {Property::kUser, ValueKind::kText},
};
}  // namespace FTPNumbers

namespace MIMENumbers {
namespace Property {
enum : int {
    kMessage = 4,  // the path of the message file to decode
    kHeaderCount = 5,
    kHeaderName = 6,   // by index
    kHeaderValue = 7,  // by index
    kHeadersText = 8,
    kPartCount = 9,
    kPartProperty10 = 10,
    kPartProperty11 = 11,
    kPartProperty13 = 13,
    kPartProperty14 = 14,
    kPartDecodedFile = 15,
    kPartText = 16,
    kPartFileName = 18,
    kPartProperty19 = 19,
    kPartName = 20,
    kPartSize = 22,
};
}  // namespace Property
namespace Method {
enum : int {
    kConfig = 2,
    kDecode = 3,
};
}  // namespace Method
namespace Event {
enum : int {
    kError = 1,
};
}  // namespace Event
constexpr PropertyKind kProperties[] = {
    {Property::kMessage, ValueKind::kBytes},        {Property::kHeaderCount, ValueKind::kInt},
    {Property::kHeaderName, ValueKind::kText},      {Property::kHeaderValue, ValueKind::kText},
    {Property::kHeadersText, ValueKind::kText},     {Property::kPartCount, ValueKind::kInt},
    {Property::kPartProperty10, ValueKind::kText},  {Property::kPartProperty11, ValueKind::kText},
    {Property::kPartProperty13, ValueKind::kText},  {Property::kPartProperty14, ValueKind::kText},
    {Property::kPartDecodedFile, ValueKind::kText}, {Property::kPartText, ValueKind::kText},
    {Property::kPartFileName, ValueKind::kText},    {Property::kPartProperty19, ValueKind::kText},
    {Property::kPartName, ValueKind::kText},        {Property::kPartSize, ValueKind::kInt},
};
}  // namespace MIMENumbers

namespace HTMLMailerNumbers {
namespace Property {
enum : int {
    kAttachmentCount = 1,
    kAttachmentFile = 2,  // by index
    kAttachmentName = 3,  // by index
    kFrom = 16,
    kLastReply = 25,
    kMailPort = 27,
    kMailServer = 28,
    kMessageText = 30,
    kOption = 39,
    kPassword = 40,
    kSendTo = 44,
    kSecure = 52,
    kSSLStartMode = 54,
    kSubject = 55,
    kTimeout = 56,
    kUser = 57,
};
}  // namespace Property
namespace Method {
enum : int {
    kConfig = 3,
    kConnect = 4,
    kDisconnect = 5,
    kReset = 11,
    kSend = 12,
};
}  // namespace Method
namespace Event {
enum : int {
    kError = 3,              // code, description
    kProtocolLine = 4,       // direction (0 client, 1 server, 2 information), text
    kServerCertificate = 5,  // certificate bytes, subject, issuer, status, accept (in/out)
    kTransfer = 8,           // direction, bytes so far (64-bit), percent
};
}  // namespace Event
constexpr PropertyKind kProperties[] = {
    {Property::kAttachmentCount, ValueKind::kInt}, {Property::kAttachmentFile, ValueKind::kText},
    {Property::kAttachmentName, ValueKind::kText}, {Property::kFrom, ValueKind::kText},
    {Property::kLastReply, ValueKind::kText},      {Property::kMailPort, ValueKind::kInt},
    {Property::kMailServer, ValueKind::kText},     {Property::kMessageText, ValueKind::kText},
    {Property::kOption, ValueKind::kInt},          {Property::kPassword, ValueKind::kText},
    {Property::kSendTo, ValueKind::kText},         {Property::kSecure, ValueKind::kInt},
    {Property::kSSLStartMode, ValueKind::kInt},    {Property::kSubject, ValueKind::kText},
    {Property::kTimeout, ValueKind::kInt},         {Property::kUser, ValueKind::kText},
};
}  // namespace HTMLMailerNumbers

namespace OAuthNumbers {
namespace Property {
enum : int {
    kScope = 3,
    kClientID = 4,
    kClientSecret = 6,
    kOtherHeaders = 25,
    kProxyAutoDetect = 29,
    kProxyPassword = 31,
    kProxyPort = 32,
    kProxyServer = 33,
    kProxyAuthScheme = 34,
    kProxyUser = 35,
    kRefreshToken = 36,
    kAuthorizationURL = 38,
    kTokenURL = 39,
    kResponseText = 48,
    kProperty50 = 50,
};
}  // namespace Property
namespace Method {
enum : int {
    kConfig = 4,
    kGetAuthorization = 6,
    kInterrupt = 8,
};
}  // namespace Method
namespace Event {
enum : int {
    kLog = 8,         // level, message, log type
    kReturnURL = 10,  // path, query, response headers (out), response body (out)
};
}  // namespace Event
constexpr PropertyKind kProperties[] = {
    {Property::kScope, ValueKind::kText},          {Property::kClientID, ValueKind::kText},
    {Property::kClientSecret, ValueKind::kText},   {Property::kOtherHeaders, ValueKind::kText},
    {Property::kProxyAutoDetect, ValueKind::kInt}, {Property::kProxyPassword, ValueKind::kText},
    {Property::kProxyPort, ValueKind::kInt},       {Property::kProxyServer, ValueKind::kText},
    {Property::kProxyAuthScheme, ValueKind::kInt}, {Property::kProxyUser, ValueKind::kText},
    {Property::kRefreshToken, ValueKind::kText},   {Property::kAuthorizationURL, ValueKind::kText},
    {Property::kTokenURL, ValueKind::kText},       {Property::kResponseText, ValueKind::kBytes},
    {Property::kProperty50, ValueKind::kInt},
};
}  // namespace OAuthNumbers

namespace WebSocketNumbers {
namespace Property {
enum : int {
    kProxyAutoDetect = 3,
    kConnected = 5,
    kDataFormat = 13,
    kDataToSend = 14,
    kProxyPassword = 32,
    kProxyPort = 33,
    kProxyServer = 34,
    kProxyMode = 35,  // 3: a tunnel through the proxy (HTTP CONNECT), the only mode offered
    kProxyUser = 36,
};
}  // namespace Property
namespace Method {
enum : int {
    kConfig = 3,
    kConnect = 4,
    kDisconnect = 5,
    kProcessEvents = 6,
};
}  // namespace Method
namespace Event {
enum : int {
    kConnected = 1,     // code, text
    kDataIn = 3,        // format, bytes, end of message
    kDisconnected = 4,  // code, text
    kError = 5,
    kServerCertificate = 11,
};
}  // namespace Event
constexpr PropertyKind kProperties[] = {
    {Property::kProxyAutoDetect, ValueKind::kInt}, {Property::kConnected, ValueKind::kInt},
    {Property::kDataFormat, ValueKind::kInt},      {Property::kDataToSend, ValueKind::kBytes},
    {Property::kProxyPassword, ValueKind::kText},  {Property::kProxyPort, ValueKind::kInt},
    {Property::kProxyServer, ValueKind::kText},    {Property::kProxyMode, ValueKind::kInt},
    {Property::kProxyUser, ValueKind::kText},
};
}  // namespace WebSocketNumbers

namespace UDPPortNumbers {
namespace Property {
enum : int {
    kActive = 2,
    kDataToSend = 3,
    kLocalPort = 6,
    kRemoteHost = 7,
    kRemotePort = 8,
};
}  // namespace Property
namespace Method {
enum : int {
    kConfig = 2,
    kProcessEvents = 3,
};
}  // namespace Method
namespace Event {
enum : int {
    kDataIn = 1,  // bytes, sender address, sender port
    kError = 2,
};
}  // namespace Event
constexpr PropertyKind kProperties[] = {
    {Property::kActive, ValueKind::kInt},     {Property::kDataToSend, ValueKind::kBytes},
    {Property::kLocalPort, ValueKind::kInt},  {Property::kRemoteHost, ValueKind::kText},
    {Property::kRemotePort, ValueKind::kInt},
};
}  // namespace UDPPortNumbers

namespace PingNumbers {
namespace Property {
enum : int {
    kPacketSize = 4,  // payload bytes of the echo request
    kRemoteHost = 5,
    kTimeout = 9,  // seconds
};
}  // namespace Property
namespace Method {
enum : int {
    kPingHost = 5,
};
}  // namespace Method
constexpr PropertyKind kProperties[] = {
    {Property::kPacketSize, ValueKind::kInt},
    {Property::kRemoteHost, ValueKind::kText},
    {Property::kTimeout, ValueKind::kInt},
};
}  // namespace PingNumbers

namespace DNSNumbers {
namespace Property {
enum : int {
    kDNSPort = 2,
    kDNSServer = 3,  // an IP address; empty: the system's name servers
    kQueryType = 6,  // the record type number (1 A, 5 CNAME, 15 MX, 16 TXT, 28 AAAA, ...)
    kRecordCount = 7,
    kRecordIndex = 10,
    kRecordFieldValue = 12,  // by field index, bytes: the fields of the current record in wire order
    kTimeout = 14,           // seconds
};
}  // namespace Property
namespace Method {
enum : int {
    kQuery = 6,
};
}  // namespace Method
constexpr PropertyKind kProperties[] = {
    {Property::kDNSPort, ValueKind::kInt},     {Property::kDNSServer, ValueKind::kText},
    {Property::kQueryType, ValueKind::kInt},   {Property::kRecordCount, ValueKind::kInt},
    {Property::kRecordIndex, ValueKind::kInt}, {Property::kRecordFieldValue, ValueKind::kBytes},
    {Property::kTimeout, ValueKind::kInt},
};
}  // namespace DNSNumbers

namespace LDAPNumbers {
namespace Property {
enum : int {
    kAttributeCount = 2,
    kAttributeName = 3,   // by index
    kAttributeValue = 5,  // by index
    kConnected = 7,
    kDN = 9,
    kLDAPVersion = 17,
    kPassword = 21,
    kSearchScope = 29,
    kSearchSizeLimit = 30,
    kServerName = 32,
    kServerPort = 33,
    kSSLStartMode = 43,
    kTimeLimit = 44,
};
}  // namespace Property
namespace Method {
enum : int {
    kBind = 5,
    kConfig = 8,
    kMethod12 = 12,
    kSearch = 21,
    kUnbind = 22,
};
}  // namespace Method
namespace Event {
enum : int {
    kConnectionStatus = 2,  // status code, description
    kStatus = 3,            // event text, status code, description
    kError = 5,
    kResult = 9,           // message id, DN, result code, description
    kSearchComplete = 10,  // as kResult
    kSearchEntry = 12,     // message id, DN
    kServerCertificate = 14,
};
}  // namespace Event
constexpr PropertyKind kProperties[] = {
    {Property::kAttributeCount, ValueKind::kInt},
    {Property::kAttributeName, ValueKind::kText},
    {Property::kAttributeValue, ValueKind::kText},
    {Property::kConnected, ValueKind::kInt},
    {Property::kDN, ValueKind::kText},
    {Property::kLDAPVersion, ValueKind::kInt},
    {Property::kPassword, ValueKind::kText},
    {Property::kSearchScope, ValueKind::kInt},
    {Property::kSearchSizeLimit, ValueKind::kInt},
    {Property::kServerName, ValueKind::kText},
    {Property::kServerPort, ValueKind::kInt},
    {Property::kSSLStartMode, ValueKind::kInt},
    {Property::kTimeLimit, ValueKind::kInt},
};
}  // namespace LDAPNumbers

}  // namespace IPWorks
