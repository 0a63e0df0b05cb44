// The static writers of GNSendEmail: whole MIME messages written to a stream.

#include "foundation/core/GBufferedInStreamDecorator.h"
#include "foundation/core/GFileInStream.h"
#include "foundation/core/GFileKind.h"
#include "foundation/core/GFileOutStream.h"
#include "foundation/core/GOutStream.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/services/GFileSystem.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNSendEmail.h"

#include <cstring>

namespace {

const char kLineEnd[] = "\r\n";
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 19 groups of 3 bytes make a line of 76 characters.
constexpr int32 kGroupsPerLine = 19;
constexpr int32 kBytesPerLine = 3 * kGroupsPerLine;
constexpr int32 kReadBlockSize = 1024;
// An attachment is encoded and written a block of whole lines at a time: one write per group made
// a system call per four characters.
constexpr int32 kBytesPerWrite = 1024 * kBytesPerLine;
// UTF-8 bytes in one encoded word: 39 bytes are 52 base64 characters, so that "Subject: " and
// the word's frame stay within 76 characters on the first line of a header.
constexpr int32 kBytesPerEncodedWord = 39;

GBuffer Utf8(const GString& inText)
{
    return inText.ToBuffer(GUTF8Encoding::GetDefault());
}

void Write(GOutStream& ioStream, const GBuffer& inBytes)
{
    ioStream.Write(inBytes);
}

// The length of the UTF-8 sequence that starts with inLead (1 for a stray byte).
int32 SequenceLength(uint8 inLead)
{
    if (inLead >= 0xF0 && inLead < 0xF8)
        return 4;
    if (inLead >= 0xE0 && inLead < 0xF0)
        return 3;
    if (inLead >= 0xC0 && inLead < 0xE0)
        return 2;
    return 1;
}

GBuffer Base64(const uint8* inBytes, int32 inCount)
{
    GBuffer result;
    for (int32 start = 0; start < inCount; start += 3) {
        GBuffer group(inBytes + start, inCount - start < 3 ? inCount - start : 3);
        GNSendEmail::EncodeBase64Group(group);
        result += group;
    }
    return result;
}

// The text as UTF-8 encoded words of whole characters; none for an empty text.
GTable<GBuffer> EncodedWords(const GString& inText)
{
    const GBuffer bytes = Utf8(inText);
    GTable<GBuffer> words;
    int32 start = 0;
    while (start < bytes.GetLength()) {
        int32 end = start;
        while (end < bytes.GetLength()) {
            const int32 length = SequenceLength(bytes.GetData()[end]);
            if (end + length - start > kBytesPerEncodedWord && end > start)
                break;
            end = end + length < bytes.GetLength() ? end + length : bytes.GetLength();
        }
        GBuffer word("=?UTF-8?B?");
        word += Base64(bytes.GetData() + start, end - start);
        word += "?=";
        words.Append(word);
        start = end;
    }
    return words;
}

GBuffer Join(const GTable<GBuffer>& inWords, const char* inSeparator)
{
    GBuffer result;
    for (int32 i = 0; i < inWords.GetCount(); ++i) {
        if (i > 0)
            result += inSeparator;
        result += inWords[i];
    }
    return result;
}

// A header value of encoded words, folded: each word after the first on a line of its own.
GBuffer FoldedWords(const GString& inText)
{
    return Join(EncodedWords(inText), "\r\n ");
}

bool HasLineBreak(const GString& inText)
{
    const GBuffer bytes = Utf8(inText);
    return bytes.FindChar('\r') >= 0 || bytes.FindChar('\n') >= 0;
}

bool IsPrintableASCII(const GBuffer& inBytes)
{
    for (int32 i = 0; i < inBytes.GetLength(); ++i) {
        if (inBytes.GetData()[i] < 0x20 || inBytes.GetData()[i] > 0x7E)
            return false;
    }
    return true;
}

// Names and addresses end up in header lines: a line break would start a header of its own.
// Addresses are written a byte per character (ToSingleBytes), so that any character beyond
// printable ASCII would be written as another byte than the one checked (U+010A as a line feed).
GString HeaderFault(const GString& inToAddress, const GString& inToName, const GString& inFromAddress,
                    const GString& inFromName)
{
    if (HasLineBreak(inToAddress))
        return "the recipient's address holds a line break";
    if (HasLineBreak(inToName))
        return "the recipient's name holds a line break";
    if (HasLineBreak(inFromAddress))
        return "the sender's address holds a line break";
    if (HasLineBreak(inFromName))
        return "the sender's name holds a line break";
    if (!IsPrintableASCII(Utf8(inToAddress)))
        return "the recipient's address holds characters other than printable ASCII";
    if (!IsPrintableASCII(Utf8(inFromAddress)))
        return "the sender's address holds characters other than printable ASCII";
    // "a@b.test>, <evil@x.test" would name a second recipient in the header.
    if (!GNSendEmail::IsSingleAddress(inToAddress))
        return "the recipient's address is not one address of the form name@domain";
    if (!GNSendEmail::IsSingleAddress(inFromAddress))
        return "the sender's address is not one address of the form name@domain";
    return GString();
}

// A quoted string: quotes and backslashes inside it are escaped.
GBuffer Quoted(const GBuffer& inBytes)
{
    GBuffer quoted("\"");
    for (int32 i = 0; i < inBytes.GetLength(); ++i) {
        const uint8 byte = inBytes.GetData()[i];
        if (byte == '"' || byte == '\\')
            quoted.AppendByte('\\');
        quoted.AppendByte(byte);
    }
    quoted += "\"";
    return quoted;
}

// Printable ASCII names go quoted; any other needs encoded words, which readers decode only unquoted.
GBuffer DisplayName(const GString& inName)
{
    const GBuffer bytes = Utf8(inName);
    return IsPrintableASCII(bytes) ? Quoted(bytes) : FoldedWords(inName);
}

GBuffer Mailbox(const GString& inAddress, const GString& inName)
{
    GBuffer line;
    if (!inName.IsEmpty()) {
        line += DisplayName(inName);
        line += " ";
    }
    line += "<";
    line += GNSendEmail::ToSingleBytes(inAddress);
    line += ">";
    return line;
}

GBuffer TextPartHeaders()
{
    return GBuffer("Content-Type: text/plain; charset=\"UTF-8\"\r\nContent-Transfer-Encoding: base64\r\n");
}

// The body in base64 lines; an empty body still gives its (empty) line.
GBuffer BodyLines(const GString& inBody)
{
    const GBuffer lines = GNSendEmail::EncodeBase64Lines(Utf8(inBody));
    return lines.IsEmpty() ? GBuffer(kLineEnd) : lines;
}

GBuffer DelimiterLine()
{
    return GBuffer("--") + GBuffer(GNSendEmail::kBoundary) + GBuffer(kLineEnd);
}

bool IsPDF(const GPathName& inFile)
{
    const GFileKind* kind = GFileSystem::GetFileKind(inFile);
    return kind != nullptr && (kind->GetExtension() == GString("pdf") || kind->GetType() == GBuffer("PDF "));
}

}  // namespace

GBuffer GNSendEmail::EncodeBase64(const GString& inText, bool inEncodedWord)
{
    if (inEncodedWord)
        return Join(EncodedWords(inText), " ");
    const GBuffer bytes = Utf8(inText);
    return Base64(bytes.GetData(), bytes.GetLength());
}

void GNSendEmail::EncodeBase64Group(GBuffer& ioGroup)
{
    const int32 count = ioGroup.GetLength();
    const uint8* bytes = ioGroup.GetData();
    const uint32 value = (uint32(bytes[0]) << 16) | (count > 1 ? uint32(bytes[1]) << 8 : 0)
                         | (count > 2 ? uint32(bytes[2]) : 0);
    char characters[4] = {kBase64Alphabet[(value >> 18) & 63], kBase64Alphabet[(value >> 12) & 63],
                          count > 1 ? kBase64Alphabet[(value >> 6) & 63] : '=',
                          count > 2 ? kBase64Alphabet[value & 63] : '='};
    ioGroup.SetBytes(characters, 4);
}

GBuffer GNSendEmail::EncodeBase64Lines(const GBuffer& inBytes)
{
    GBuffer lines;
    for (int32 start = 0; start < inBytes.GetLength(); start += kBytesPerLine) {
        const int32 count =
            inBytes.GetLength() - start < kBytesPerLine ? inBytes.GetLength() - start : kBytesPerLine;
        lines += Base64(inBytes.GetData() + start, count);
        lines += kLineEnd;
    }
    return lines;
}

GBuffer GNSendEmail::ToSingleBytes(const GString& inText)
{
    const GBuffer units = inText.ToBuffer(GUnicodeEncoding::GetDefault());
    GBuffer bytes;
    for (int32 i = 0; i + 1 < units.GetLength(); i += 2) {
        uint16 unit;
        std::memcpy(&unit, units.GetData() + i, sizeof unit);
        bytes.AppendByte(static_cast<uint8>(unit & 0xFF));
    }
    return bytes;
}

void GNSendEmail::WriteLineEnd(GOutStream& ioStream)
{
    Write(ioStream, GBuffer(kLineEnd));
}

void GNSendEmail::WriteHeaders(GOutStream& ioStream, const GString& inToAddress, const GString& inToName,
                               const GString& inFromAddress, const GString& inFromName,
                               const GString& inSubject)
{
    const GString fault = HeaderFault(inToAddress, inToName, inFromAddress, inFromName);
    if (!fault.IsEmpty())
        throw GNException(GNErrorID::kInternal, fault, GString());
    GBuffer headers("To: ");
    headers += Mailbox(inToAddress, inToName);
    headers += "\r\nFrom: ";
    headers += Mailbox(inFromAddress, inFromName);
    headers += "\r\nSubject: ";
    headers += FoldedWords(inSubject);
    headers += "\r\nMIME-Version: 1.0\r\n";
    Write(ioStream, headers);
}

void GNSendEmail::WriteTextHeaders(GOutStream& ioStream)
{
    Write(ioStream, TextPartHeaders() + GBuffer(kLineEnd));
}

void GNSendEmail::WriteMultipartHeaders(GOutStream& ioStream)
{
    GBuffer header;
    BuildMultipartHeader(header);
    // Without the MIME-Version line, which the headers already carry.
    const int32 skip = int32(std::strlen("MIME-Version: 1.0\r\n"));
    Write(ioStream, GBuffer(header, skip, header.GetLength() - skip));
}

void GNSendEmail::BuildMultipartHeader(GBuffer& outHeader)
{
    outHeader.Reserve(outHeader.GetLength() + 256);
    outHeader += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"";
    outHeader += kBoundary;
    outHeader +=
        "\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n";
}

void GNSendEmail::WriteTextPart(GOutStream& ioStream, const GString& inBody)
{
    Write(ioStream,
          DelimiterLine() + TextPartHeaders() + GBuffer(kLineEnd) + BodyLines(inBody) + GBuffer(kLineEnd));
}

void GNSendEmail::WriteAttachmentPart(GOutStream& ioStream, const GPathName& inFile)
{
    const GBuffer name = EncodeBase64(inFile.GetName(), true);
    GBuffer headers = DelimiterLine();
    if (IsPDF(inFile)) {
        headers += "Content-Type: application/pdf";
    } else {
        headers += "Content-Type: application/octet-stream; name=\"";
        headers += name;
        headers += "\"";
    }
    headers += "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"";
    headers += name;
    headers += "\"\r\n\r\n";
    Write(ioStream, headers);

    GFileInStream file(inFile);
    GBufferedInStreamDecorator reader(file, kReadBlockSize);
    for (;;) {
        // A read may deliver fewer bytes than asked at a block's end: fill the block up.
        GBuffer bytes;
        bool atEnd = false;
        while (!atEnd && bytes.GetLength() < kBytesPerWrite) {
            GBuffer more;
            atEnd = reader.Read(more, kBytesPerWrite - bytes.GetLength()) <= 0;
            bytes += more;
        }
        // Whole lines end in CR LF; a last shorter line gets only the part's final line end.
        const int32 wholeLines = bytes.GetLength() - bytes.GetLength() % kBytesPerLine;
        GBuffer encoded = EncodeBase64Lines(GBuffer(bytes, 0, wholeLines));
        encoded += Base64(bytes.GetData() + wholeLines, bytes.GetLength() - wholeLines);
        if (!encoded.IsEmpty())
            Write(ioStream, encoded);
        if (atEnd)
            break;
    }
    WriteLineEnd(ioStream);
}

void GNSendEmail::WriteClosingBoundary(GOutStream& ioStream)
{
    Write(ioStream, GBuffer("--") + GBuffer(kBoundary) + GBuffer("--\r\n"));
}

bool GNSendEmail::WriteMessage(const GString& inToAddress, const GString& inToName,
                               const GString& inFromAddress, const GString& inFromName,
                               const GString& inSubject, const GString& inBody,
                               const GTable<GPathName>& inAttachments, GString& outErrorText,
                               GOutStream& ioStream)
{
    outErrorText = HeaderFault(inToAddress, inToName, inFromAddress, inFromName);
    if (!outErrorText.IsEmpty())
        return false;
    WriteHeaders(ioStream, inToAddress, inToName, inFromAddress, inFromName, inSubject);
    if (inAttachments.IsEmpty()) {
        WriteTextHeaders(ioStream);
        Write(ioStream, BodyLines(inBody));
        return true;
    }
    WriteMultipartHeaders(ioStream);
    WriteTextPart(ioStream, inBody);
    for (int32 i = 0; i < inAttachments.GetCount(); ++i)
        WriteAttachmentPart(ioStream, inAttachments[i]);
    WriteClosingBoundary(ioStream);
    return true;
}

void GNSendEmail::WriteMultipartBodyFile(const GPathName& inFile, const GString& inBody,
                                         const GTable<GPathName>& inAttachments)
{
    GFileOutStream file(inFile, true);
    WriteTextPart(file, inBody);
    if (inAttachments.IsEmpty())
        return;
    for (int32 i = 0; i < inAttachments.GetCount(); ++i)
        WriteAttachmentPart(file, inAttachments[i]);
    WriteClosingBoundary(file);
}
