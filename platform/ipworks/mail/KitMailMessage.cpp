/*
 * Builds an outgoing MIME message and hands it out piece by piece. Prepare writes the headers, the
 * base64 HTML body and each attachment's part headers as text segments, but for each attachment
 * records only its path and adds the size its encoding will have to the running total. Next then
 * returns the segments in order, reading and encoding each file in blocks when it reaches it, so
 * an attachment is never held in memory whole. The free functions parse and format address lists
 * and encode the header text and date those headers need.
 */
#include "platform/ipworks/mail/KitMailMessage.h"

#include <openssl/evp.h>

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <random>

namespace IPWorksKit {
namespace Mail {

namespace {

constexpr const char* kLineEnd = "\r\n";
// Bytes per base64 line: 57 bytes give 76 characters.
constexpr std::size_t kBytesPerLine = 57;
// Attachments are read in blocks of whole lines.
constexpr std::size_t kBytesPerBlock = kBytesPerLine * 1024;
// Longest encoded-word payload that keeps "Subject: " and one word within 76 characters, in
// bytes of UTF-8 (39 bytes are 52 base64 characters).
constexpr std::size_t kBytesPerEncodedWord = 39;
// Fold limit for header lines; a single word longer than this is still never split.
constexpr std::size_t kFoldWidth = 78;

// Only 0x20 to 0x7E pass; tabs, control bytes and every byte of a UTF-8 sequence fail.
bool IsPrintableASCII(const std::string& inText)
{
    for (unsigned char c : inText) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

std::string Trim(const std::string& inText)
{
    // Only blanks and tabs are stripped; an all-blank text gives an empty string.
    const std::size_t first = inText.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = inText.find_last_not_of(" \t");
    return inText.substr(first, last - first + 1);
}

bool IsEncodedWords(const std::string& inText)
{
    // True when the text is one or more blank-separated words shaped =?charset?X?text?= with X a
    // single character, all printable ASCII; such a display name is written unchanged. Empty or
    // all-blank text gives false because any stays unset.
    std::size_t position = 0;
    bool any = false;
    while (position < inText.size()) {
        if (inText[position] == ' ') {
            ++position;
            continue;
        }
        if (inText.compare(position, 2, "=?") != 0)
            return false;
        const std::size_t charsetEnd = inText.find('?', position + 2);
        if (charsetEnd == std::string::npos || charsetEnd + 2 >= inText.size()
            || inText[charsetEnd + 2] != '?')
            return false;
        const std::size_t end = inText.find("?=", charsetEnd + 3);
        if (end == std::string::npos)
            return false;
        const std::string word = inText.substr(position, end + 2 - position);
        if (word.find(' ') != std::string::npos || !IsPrintableASCII(word))
            return false;
        position = end + 2;
        any = true;
    }
    return any;
}

// Removes the quotes of a quoted string and its backslash escapes.
std::string Unquote(const std::string& inText)
{
    // A backslash is dropped and the character after it kept, except a backslash just before the
    // closing quote; unquoted text comes back as it is.
    if (inText.size() < 2 || inText.front() != '"' || inText.back() != '"')
        return inText;
    std::string result;
    for (std::size_t i = 1; i + 1 < inText.size(); ++i) {
        if (inText[i] == '\\' && i + 2 < inText.size())
            ++i;
        result += inText[i];
    }
    return result;
}

bool IsValidAddress(const std::string& inAddress)
{
    // Rejects only empty text, non-printable bytes and the characters that would break the
    // angle-bracket or list form; nothing else in the address is checked.
    if (inAddress.empty() || !IsPrintableASCII(inAddress))
        return false;
    return inAddress.find_first_of(" <>,\"") == std::string::npos;
}

// Splits at commas outside quotes and angle brackets.
std::vector<std::string> SplitList(const std::string& inText)
{
    // A backslash inside quotes is copied with the next character, so an escaped quote does not
    // end the quoted part. Input without a comma, even empty input, still gives one part.
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    int angle = 0;
    for (std::size_t i = 0; i < inText.size(); ++i) {
        const char c = inText[i];
        if (quoted && c == '\\' && i + 1 < inText.size()) {
            current += c;
            current += inText[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '<')
            ++angle;
        else if (!quoted && c == '>')
            --angle;
        if (c == ',' && !quoted && angle == 0) {
            parts.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    parts.push_back(current);
    return parts;
}

std::string QuoteString(const std::string& inText)
{
    std::string result = "\"";
    for (char c : inText) {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + "\"";
}

// Characters that a display name may hold without quotes (RFC 5322 atoms and blanks).
bool IsPlainPhrase(const std::string& inText)
{
    for (unsigned char c : inText) {
        if (!(std::isalnum(c) || c == ' '
              || std::string("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string::npos))
            return false;
    }
    return true;
}

// The length of the UTF-8 sequence that starts with inLead (1 for stray bytes).
std::size_t SequenceLength(unsigned char inLead)
{
    // Leads 0xF0 to 0xF7 give 4, 0xE0 to 0xEF give 3, 0xC0 to 0xDF give 2; ASCII, continuation
    // bytes and 0xF8 upwards give 1, so a caller always advances.
    if (inLead >= 0xF0 && inLead < 0xF8)
        return 4;
    if (inLead >= 0xE0)
        return inLead < 0xF0 ? 3 : 1;
    if (inLead >= 0xC0)
        return 2;
    return 1;
}

std::string PercentEncode(const std::string& inText)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : inText) {
        // Every other byte, each byte of a UTF-8 sequence included, becomes %XX in upper-case hex:
        // a blank gives %20, the two bytes C3 BC give %C3%BC.
        if (std::isalnum(c) || std::string("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string::npos) {
            result += static_cast<char>(c);
        } else {
            result += '%';
            result += kHex[c >> 4];
            result += kHex[c & 15];
        }
    }
    return result;
}

// A parameter of a MIME header: name="value" for plain ASCII, name*=UTF-8''... (RFC 2231) else.
std::string Parameter(const std::string& inName, const std::string& inValue)
{
    // Example: report.pdf gives name="report.pdf"; a quote, a backslash or a non-ASCII byte
    // switches to the extended form, so no escaping inside quotes is ever needed.
    if (IsPrintableASCII(inValue) && inValue.find_first_of("\"\\") == std::string::npos)
        return inName + "=\"" + inValue + "\"";
    return inName + "*=UTF-8''" + PercentEncode(inValue);
}

std::string RandomHex(std::size_t inBytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::random_device device;
    std::string result;
    // Two hex digits per byte, one std::random_device draw per byte: 16 bytes give 32 characters.
    for (std::size_t i = 0; i < inBytes; ++i) {
        const unsigned value = device() & 0xFF;
        result += kHex[value >> 4];
        result += kHex[value & 15];
    }
    return result;
}

uint64_t Base64LinesSize(uint64_t inBytes)
{
    // Must equal the length Base64Lines produces, since a file's announced size comes from here
    // while its text comes from NextFileBlock. As 57 is a multiple of 3, only the last line pads:
    // 100 bytes give 136 characters on 2 lines, 140 in all, matching 76+2 and 60+2.
    const uint64_t characters = (inBytes + 2) / 3 * 4;
    const uint64_t lines = (inBytes + kBytesPerLine - 1) / kBytesPerLine;
    return characters + lines * 2;
}

std::string Base64Lines(const std::string& inBytes)
{
    std::string result;
    // Empty input gives empty output, not a blank line.
    for (std::size_t start = 0; start < inBytes.size(); start += kBytesPerLine)
        result += Base64(inBytes.substr(start, kBytesPerLine)) + kLineEnd;
    return result;
}

}  // namespace

bool HasLineBreak(const std::string& inText)
{
    // The explicit length 3 keeps the NUL in the set instead of ending the literal there.
    return inText.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool ParseMailboxList(const std::string& inText, std::vector<Mailbox>& outList, std::string& outWhy)
{
    // Empty parts are skipped, but the first bad part stops the parse with outWhy set; success
    // means at least one mailbox.
    outList.clear();
    if (HasLineBreak(inText)) {
        outWhy = "line breaks are not allowed in an address";
        return false;
    }
    for (const std::string& rawPart : SplitList(inText)) {
        const std::string part = Trim(rawPart);
        if (part.empty())
            continue;
        Mailbox mailbox;
        // The last '<' opens the address, and only blanks may follow its '>'; without '<' the
        // whole part is the address.
        const std::size_t open = part.rfind('<');
        if (open != std::string::npos) {
            const std::size_t close = part.find('>', open);
            if (close == std::string::npos || !Trim(part.substr(close + 1)).empty()) {
                outWhy = "the address \"" + part + "\" has no closing angle bracket";
                return false;
            }
            mailbox.address = Trim(part.substr(open + 1, close - open - 1));
            // The display name is stored trimmed and unquoted, so FormatMailbox decides afresh
            // whether it needs quotes.
            mailbox.display = Unquote(Trim(part.substr(0, open)));
        } else {
            mailbox.address = part;
        }
        if (!IsValidAddress(mailbox.address)) {
            outWhy = "\"" + part + "\" is not a valid address";
            return false;
        }
        outList.push_back(std::move(mailbox));
    }
    if (outList.empty()) {
        outWhy = "no address is given";
        return false;
    }
    return true;
}

std::string FormatMailbox(const Mailbox& inMailbox)
{
    // Order of forms: encoded words pass unchanged, printable ASCII of atom characters stays bare,
    // other printable ASCII is quoted ("A. B" because of the dot), and anything else becomes UTF-8
    // encoded words.
    const std::string angle = "<" + inMailbox.address + ">";
    if (inMailbox.display.empty())
        return angle;
    std::string name;
    if (IsEncodedWords(inMailbox.display))
        name = inMailbox.display;
    else if (IsPrintableASCII(inMailbox.display))
        name = IsPlainPhrase(inMailbox.display) ? inMailbox.display : QuoteString(inMailbox.display);
    else
        name = EncodeHeaderText(inMailbox.display);
    return name + " " + angle;
}

std::string EncodeHeaderText(const std::string& inText)
{
    if (IsPrintableASCII(inText))
        return inText;
    // Non-ASCII text is cut into runs of at most 39 bytes of whole UTF-8 characters, one base64
    // encoded word each, joined by blanks where HeaderLine can fold.
    std::string result;
    std::size_t start = 0;
    while (start < inText.size()) {
        // Whole characters only: a word never ends inside a UTF-8 sequence.
        std::size_t end = start;
        while (end < inText.size()) {
            const std::size_t length = SequenceLength(static_cast<unsigned char>(inText[end]));
            // The end > start test lets a word take its first character even if that alone exceeds
            // the limit. Example: 20 two-byte characters (40 bytes) give a word of 19 characters
            // and one of 1.
            if (end + length - start > kBytesPerEncodedWord && end > start)
                break;
            // The min stops a sequence cut short at the end of the text from reaching past it.
            end = std::min(end + length, inText.size());
        }
        if (!result.empty())
            result += ' ';
        result += "=?UTF-8?B?" + Base64(inText.substr(start, end - start)) + "?=";
        start = end;
    }
    return result;
}

std::string HeaderLine(const std::string& inName, const std::string& inValue)
{
    // Example: an encoded word is 64 characters, so "Subject:", a blank and one word make 73,
    // within 78; a second word would reach 138, so it starts a continuation line that begins with
    // its blank. The lineLength test keeps the first word on the name's line however long it is.
    std::string result = inName + ":";
    std::size_t lineLength = result.size();
    std::size_t position = 0;
    // Each word goes after a blank; a word that does not fit starts a continuation line.
    while (position <= inValue.size()) {
        // Consecutive blanks give empty words that each still write a blank, and since the loop
        // runs while position <= size, an empty value still writes one blank after the colon.
        std::size_t end = inValue.find(' ', position);
        if (end == std::string::npos)
            end = inValue.size();
        const std::string word = inValue.substr(position, end - position);
        if (lineLength + 1 + word.size() > kFoldWidth && lineLength > inName.size() + 1) {
            result += kLineEnd;
            lineLength = 0;
        }
        result += " " + word;
        lineLength += 1 + word.size();
        position = end + 1;
    }
    return result + kLineEnd;
}

std::string Base64(const std::string& inBytes)
{
    std::string result(4 * ((inBytes.size() + 2) / 3), '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(result.data()),
                                       reinterpret_cast<const unsigned char*>(inBytes.data()),
                                       static_cast<int>(inBytes.size()));
    result.resize(static_cast<std::size_t>(length));
    return result;
}

std::string FormatDate(int64_t inUnixTime)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t time = static_cast<std::time_t>(inUnixTime);
    std::tm parts{};
    // UTC throughout, hence the fixed +0000 zone.
    gmtime_r(&time, &parts);
    char text[64];
    // Day and month names are written by hand: strftime would follow the process locale.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[parts.tm_wday],
                  parts.tm_mday, kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
                  parts.tm_sec);
    return text;
}

void MessageSource::AddText(std::string inText)
{
    mSize += inText.size();
    // Text after text joins the same segment, so segments alternate between text and files; mSize
    // counts bytes exactly as sent.
    if (!mSegments.empty() && mSegments.back().path.empty())
        mSegments.back().text += inText;
    else
        mSegments.push_back(Segment{std::move(inText), std::string()});
}

bool MessageSource::AddFile(const std::string& inPath, std::string& outError)
{
    struct stat status {};
    std::ifstream probe(inPath, std::ios::binary);
    // The file is opened and checked to be a regular file but not read; its encoded size comes
    // from stat now, so a file that changes before sending yields a different count than
    // announced.
    if (!probe || ::stat(inPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        outError = "cannot open the attached file " + inPath;
        return false;
    }
    mSize += Base64LinesSize(static_cast<uint64_t>(status.st_size));
    mSegments.push_back(Segment{std::string(), inPath});
    return true;
}

bool MessageSource::Prepare(const MessageContent& inContent, std::string& outError)
{
    // Resets all state first, so one MessageSource can be prepared again; on failure the segments
    // laid out so far are left in place.
    mSegments.clear();
    mSize = 0;
    mNext = 0;
    mFile.reset();

    std::string headers = HeaderLine("Date", FormatDate(std::time(nullptr)));
    headers += HeaderLine("From", FormatMailbox(inContent.from));
    std::string to;
    for (const Mailbox& mailbox : inContent.to)
        to += (to.empty() ? "" : ", ") + FormatMailbox(mailbox);
    headers += HeaderLine("To", to);
    headers += HeaderLine("Subject", EncodeHeaderText(inContent.subject));
    const std::size_t at = inContent.from.address.rfind('@');
    // The Message-ID's domain is the text after the sender's last '@', or localhost when there is
    // none.
    const std::string domain = at == std::string::npos ? "localhost" : inContent.from.address.substr(at + 1);
    headers += HeaderLine("Message-ID", "<" + RandomHex(16) + "@" + domain + ">");
    headers += "MIME-Version: 1.0\r\n";

    const std::string htmlPart =
        "Content-Type: text/html; charset=\"UTF-8\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n"
        + Base64Lines(inContent.html);
    // Without attachments the message is a single HTML part whose content headers sit among the
    // message headers.
    if (inContent.attachments.empty()) {
        AddText(headers + htmlPart);
        return true;
    }
    // Underscores never occur in base64, so the boundary cannot occur in any part.
    const std::string boundary = "=_Part_" + RandomHex(12);
    AddText(headers + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n"
            + "This is a multi-part message in MIME format.\r\n--" + boundary + kLineEnd + htmlPart);
    for (const Attachment& attachment : inContent.attachments) {
        AddText(
            "--" + boundary + kLineEnd
            + HeaderLine("Content-Type", "application/octet-stream; " + Parameter("name", attachment.name))
            + "Content-Transfer-Encoding: base64\r\n"
            + HeaderLine("Content-Disposition", "attachment; " + Parameter("filename", attachment.name))
            + kLineEnd);
        // Each attachment's part headers go in as text, followed by the file segment that
        // NextFileBlock encodes later.
        if (!AddFile(attachment.path, outError))
            return false;
    }
    AddText("--" + boundary + "--" + kLineEnd);
    return true;
}

bool MessageSource::NextFileBlock(std::string& outPiece, std::string& outError)
{
    const Segment& segment = mSegments[mNext];
    // Opened on the first block of the segment and read onward on later calls; a block of 57 ×
    // 1024 bytes is whole lines, so the pieces join into the text Base64Lines would give for the
    // whole file.
    if (!mFile) {
        mFile = std::make_unique<std::ifstream>(segment.path, std::ios::binary);
        if (!*mFile) {
            outError = "cannot open the attached file " + segment.path;
            return false;
        }
    }
    std::string block(kBytesPerBlock, '\0');
    mFile->read(block.data(), static_cast<std::streamsize>(block.size()));
    // A short read at end of file sets failbit, which is expected; only badbit counts as an error.
    if (mFile->bad()) {
        outError = "cannot read the attached file " + segment.path;
        return false;
    }
    block.resize(static_cast<std::size_t>(mFile->gcount()));
    // A short read ends the file, closing it and moving to the next segment; when the size is an
    // exact multiple of the block, the end shows as a later read of 0 bytes, which yields an empty
    // piece.
    if (block.size() < kBytesPerBlock) {
        mFile.reset();
        ++mNext;
    }
    outPiece = Base64Lines(block);
    return true;
}

bool MessageSource::Next(std::string& outPiece, std::string& outError)
{
    outPiece.clear();
    // Empty pieces, such as that 0-byte last block, are skipped, so an empty piece with true only
    // ever means the whole message has been handed out.
    while (outPiece.empty() && mNext < mSegments.size()) {
        if (mSegments[mNext].path.empty()) {
            outPiece = mSegments[mNext++].text;
        } else if (!NextFileBlock(outPiece, outError)) {
            return false;
        }
    }
    return true;
}

}  // namespace Mail
}  // namespace IPWorksKit
