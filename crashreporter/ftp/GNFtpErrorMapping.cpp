#include "crashreporter/ftp/GNFtpErrorMapping.h"

#include "base/EscapedText.h"
#include "foundation/core/GUTF8Encoding.h"
#include "network/GNErrorIDs.h"
#include "network/GNKitText.h"
#include "network/ipworks/GNIPWorksKitCodes.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

constexpr int32 kCommunicationCode = 142;
constexpr int32 kLocalFileCode = 144;
constexpr int32 kDataInterfaceCode = 147;
const char* const kReplyPrefix = "FTP protocol error: ";
// What a person reads of a server's reply.
constexpr size_t kShownReplyCharacters = 300;

// The FTP mapping's own rows; the shared rows come after them.
constexpr GNKitCodeRange kFtpCodes[] = {
    {kCommunicationCode, kCommunicationCode, GNErrorID::kCommunicationError},
    {143, 143, GNErrorID::kBusyPerformingAction},
    {144, 144, GNErrorID::kLocalFileError},
    {145, 145, GNErrorID::kCannotOpenLocalFileForReading},
    {146, 146, GNErrorID::kNoRemoteFileToUpload},
    {147, 147, GNErrorID::kDataInterfaceError},
    {148, 148, GNErrorID::kLocalFileExists},
    {301, 301, GNErrorID::kInterruptedOrTimedOut},
    {302, 302, GNErrorID::kCannotOpenLocalFile},
    {311, 311, GNErrorID::kDataConnectionAcceptFailed},
    {312, 312, GNErrorID::kDataConnectionSelectFailed},
    {10091, 10091, GNErrorID::kInternal},
};

// The message of an unknown code, by operation (connect, log on, binary mode, write, read).
constexpr int32 kOperationIDs[] = {GNErrorID::kCannotConnect, GNErrorID::kCannotLogIn,
                                   GNErrorID::kCannotSetBinaryMode, GNErrorID::kCannotWriteFileToServer,
                                   GNErrorID::kCannotReadFromServer};

int32 OperationDefault(int32 inOperation)
{
    return inOperation >= 1 && inOperation <= 5 ? kOperationIDs[inOperation - 1] : GNErrorID::kInternal;
}

// The id for an error reply, from its three-digit code at the start of the kit's text. A 425 is no
// sign of a server without passive mode (that one refuses PASV and EPSV): the server could not open
// or would not take the data connection, and its reply says why.
int32 MapReply(GBuffer inText)
{
    inText.ReplaceAll(0, GBuffer(kReplyPrefix), GBuffer());
    const GBuffer reply(inText, 0, 3);
    if (reply == GBuffer("550") || reply == GBuffer("450"))
        return GNErrorID::kRemoteFileUnavailable;
    if (reply == GBuffer("530"))
        return GNErrorID::kCannotLogIn;
    if (reply == GBuffer("500") || reply == GBuffer("502"))
        return GNErrorID::kCommandNotImplemented;
    if (reply == GBuffer("553"))
        return GNErrorID::kNoDataConnectionRights;
    if (reply == GBuffer("554"))
        return GNErrorID::kInvalidRESTArgument;
    return GNErrorID::kFTPProtocolError;
}

// The kit's text as it is shown: what a terminal or log would act on escaped (\xNN, as every outside
// text the programs show). The kit escapes the server's text in its own (a NUL would end its C string
// otherwise): what it escaped is not escaped again.
std::string ShownKitText(const char* inText)
{
    return travok::text::EscapedOnce(inText);
}

// A server's reply as the library tells it: escaped, and no longer than a person reads, saying that it
// was cut (a server may send a reply of a MiB). An escape stands for one character.
std::string ShownReply(const char* inReply)
{
    const std::string escaped = ShownKitText(inReply);
    size_t cut = escaped.size();
    size_t characters = 0;
    for (size_t at = 0; at < escaped.size(); ++characters) {
        if (characters == kShownReplyCharacters)
            cut = at;
        const size_t escape = travok::text::EscapeLength(escaped, at);
        at += escape > 0 ? escape : std::max<size_t>(travok::text::Utf8SequenceLength(escaped, at), 1);
    }
    if (characters <= kShownReplyCharacters)
        return escaped;
    return escaped.substr(0, cut) + "... (cut: the reply has " + std::to_string(characters) + " characters)";
}

GString ShownText(const std::string& inText)
{
    return GString(inText.c_str(), GUTF8Encoding::GetDefault(), GString::kToUnicode);
}

}  // namespace

int32 GNFtpMapResult(int32 inCode, int32 inOperation, bool inInterrupted,
                     const std::function<GBuffer()>& inLastError)
{
    if (inInterrupted)
        return GNErrorID::kOperationAborted;
    if (inCode == kFtpProtocolErrorCode)
        return MapReply(inLastError());
    int32 id = 0;
    if (GNKitCodeTable(kFtpCodes).Find(inCode, id) || GNFindSharedKitCode(inCode, id))
        return id;
    return OperationDefault(inOperation);
}

bool GNFtpIsRetriable(int32 inCode, bool inInterrupted)
{
    if (inCode == 0 || inInterrupted)
        return false;
    for (int32 refused : {118, 142, 144, 145, 302}) {
        if (inCode == refused)
            return false;
    }
    return true;
}

GNException GNFtpFailure(int32 inID, int32 inCode, const GBuffer& inKitText)
{
    if ((inCode == kDataInterfaceCode || inCode == kLocalFileCode || inCode == kCommunicationCode)
        && !inKitText.IsEmpty())
        return GNException::WithReason(inID, ShownText(ShownKitText(inKitText.GetCString())));
    const GBuffer prefix(kReplyPrefix);
    if (inCode != kFtpProtocolErrorCode || GBuffer(inKitText, 0, prefix.GetLength()) != prefix)
        return GNException(inID);
    const GString reply = ShownText(ShownReply(inKitText.GetCString() + prefix.GetLength()));
    // The general text alone would not say what the server refused.
    if (inID == GNErrorID::kFTPProtocolError)
        return GNException::WithReason(inID, reply);
    return GNException(inID, reply, GString());
}

GString GNFtpServerRefusal(const GNException& inFailure)
{
    const GTable<GString> details = inFailure.GetDetails();
    if (details.IsEmpty())
        return GString();
    const GBuffer reply = GNStringToUTF8(details[0]);
    const uint8* text = reply.GetData();
    // "4yz" and "5yz": the server refused (RFC 959 4.2).
    const bool refusal = reply.GetLength() >= 4 && (text[0] == '4' || text[0] == '5') && std::isdigit(text[1])
                         && std::isdigit(text[2]) && (text[3] == ' ' || text[3] == '-');
    return refusal ? details[0] : GString();
}
