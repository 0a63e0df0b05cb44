#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GNonCopyable.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"

#include <memory>

class GNSendEmailImp;
class GOutStream;
class GProgressor;

// Sends one e-mail message over SMTP through the implementation the network library's factory
// makes (the library must be started), and writes whole MIME messages to a stream.
//
// The writers produce headers in the internet message format: names of printable ASCII as quoted
// strings, other names and the subject as UTF-8 encoded words (RFC 2047) folded to whole lines, text and
// attachments in base64 lines of 76 characters, parts between a fixed boundary. Addresses and names holding
// CR or LF are refused, and so are addresses with characters other than printable ASCII and addresses
// that are not one plain address (IsSingleAddress).
class GNSendEmail : public GNonCopyable {
public:
    // The fixed boundary of the writers' multipart messages.
    static constexpr const char* kBoundary = "----=NEXT_PART_QDSFqpterERGdf:sfdzeftrh";

    // inConnectionMode 1 asks for a secured connection (implicit TLS on port 465, else STARTTLS).
    explicit GNSendEmail(int inConnectionMode);
    virtual ~GNSendEmail();

    virtual void SetAuthentication(const GString& inUserName, const GString& inPassword);
    virtual void SetOption(int inOption);
    bool Send(const GBuffer& inServer, int inPort, const GString& inToAddress, const GString& inToName,
              const GString& inFromAddress, const GString& inFromName, const GString& inSubject,
              const GString& inBody, const GTable<GPathName>& inAttachments, GProgressor* inProgress);
    const GString& GetErrorText() const;
    const GString& GetErrorDetails() const;
    int GetTimeout() const;
    void SetTimeout(int inSeconds);
    void SetAcceptAnyCertificate(bool inAccept);

    // Registers the English e-mail texts (ids 99500 to 99606) in the "enUS" string table.
    static void RegisterMessages();

    // One address as RCPT TO and a header take it, local-part@domain: the local part of the
    // characters of a dot-atom (RFC 5322 atext and "."), the domain of letters, digits, "-" and ".".
    // Nothing in it can end it or start a second one ("<", ">", ",", ";", blanks, quotes).
    static bool IsSingleAddress(const GString& inAddress);

    // Writes a whole message. False, with the reason in outErrorText and nothing written, when an
    // address or a name holds a line break or an address holds a character other than printable
    // ASCII or is not one plain address; otherwise true with an empty error text.
    static bool WriteMessage(const GString& inToAddress, const GString& inToName,
                             const GString& inFromAddress, const GString& inFromName,
                             const GString& inSubject, const GString& inBody,
                             const GTable<GPathName>& inAttachments, GString& outErrorText,
                             GOutStream& ioStream);
    // To, From, Subject and MIME-Version. Throws GNErrorID::kInternal for an address or a name that
    // WriteMessage refuses.
    static void WriteHeaders(GOutStream& ioStream, const GString& inToAddress, const GString& inToName,
                             const GString& inFromAddress, const GString& inFromName,
                             const GString& inSubject);
    static void WriteTextHeaders(GOutStream& ioStream);
    static void WriteMultipartHeaders(GOutStream& ioStream);
    static void WriteTextPart(GOutStream& ioStream, const GString& inBody);
    static void WriteAttachmentPart(GOutStream& ioStream, const GPathName& inFile);
    static void WriteClosingBoundary(GOutStream& ioStream);
    static void WriteLineEnd(GOutStream& ioStream);
    // Appends MIME-Version and the multipart header block.
    static void BuildMultipartHeader(GBuffer& outHeader);
    // The text part, then the attachments and the closing delimiter when there are any.
    static void WriteMultipartBodyFile(const GPathName& inFile, const GString& inBody,
                                       const GTable<GPathName>& inAttachments);

    // Base64 of the text's UTF-8 bytes in one line; with inEncodedWord, UTF-8 encoded words
    // instead, separated by blanks, each of whole characters and short enough for a header line
    // (an empty text gives nothing).
    static GBuffer EncodeBase64(const GString& inText, bool inEncodedWord);
    // Replaces a group of 1 to 3 bytes with its 4 base64 characters.
    static void EncodeBase64Group(GBuffer& ioGroup);
    // Each UTF-16 unit as its low byte.
    static GBuffer ToSingleBytes(const GString& inText);
    // Base64 of the bytes in lines of 76 characters, each ending in CR LF (nothing for no bytes).
    static GBuffer EncodeBase64Lines(const GBuffer& inBytes);

private:
    std::unique_ptr<GNSendEmailImp> mImp;
};
