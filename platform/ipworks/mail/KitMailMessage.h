#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace IPWorksKit {
namespace Mail {

// One address of a header: a display name (UTF-8, or encoded words as given) and the address.
struct Mailbox {
    std::string display;
    std::string address;
};

// True when the text holds a CR, LF or NUL: such a text would break out of its header line or
// its SMTP command.
bool HasLineBreak(const std::string& inText);

// Parses "a@b", "<a@b>", "Name <a@b>", "\"Name\" <a@b>" or "=?UTF-8?B?...?=<a@b>", several of them
// separated by commas. An address must be plain printable ASCII without blanks, angle brackets or
// commas. On failure outWhy says what is wrong.
bool ParseMailboxList(const std::string& inText, std::vector<Mailbox>& outList, std::string& outWhy);

// The header form of a mailbox: encoded words stay as they are, other ASCII names are quoted,
// names with other characters become UTF-8 encoded words.
std::string FormatMailbox(const Mailbox& inMailbox);

// Header text: printable ASCII as it is; anything else as UTF-8 encoded words, each of whole
// characters and at most 75 characters long, separated by blanks.
std::string EncodeHeaderText(const std::string& inText);

// "Name: value" with CR LF, folded at blanks so that lines stay within 78 characters where
// the value allows it.
std::string HeaderLine(const std::string& inName, const std::string& inValue);

// Standard base64 (RFC 4648) in one line.
std::string Base64(const std::string& inBytes);

struct Attachment {
    std::string path;
    std::string name;  // as the message names it
};

struct MessageContent {
    Mailbox from;
    std::vector<Mailbox> to;
    std::string subject;
    std::string html;  // the body, UTF-8
    std::vector<Attachment> attachments;
};

// The bytes of one message in the internet message format, produced piece by piece so that
// attachments are read from their files while the message is sent and never held whole.
// The body goes out as text/html in base64; attachments as base64 parts of a multipart/mixed
// message. Every line ends in CR LF and none is longer than 998 bytes.
class MessageSource {
public:
    // Lays the message out; fails when an attachment cannot be opened (outError says which).
    bool Prepare(const MessageContent& inContent, std::string& outError);
    // The size of the whole message in bytes, known once it is prepared.
    uint64_t Size() const { return mSize; }
    // The next piece, empty at the end. False when an attachment cannot be read any more.
    bool Next(std::string& outPiece, std::string& outError);

private:
    struct Segment {
        std::string text;  // literal bytes, or
        std::string path;  // a file sent in base64 lines
    };

    void AddText(std::string inText);
    bool AddFile(const std::string& inPath, std::string& outError);
    bool NextFileBlock(std::string& outPiece, std::string& outError);

    std::vector<Segment> mSegments;
    uint64_t mSize = 0;
    std::size_t mNext = 0;
    std::unique_ptr<std::ifstream> mFile;
};

// A header date in the RFC 5322 form for the given UTC time.
std::string FormatDate(int64_t inUnixTime);

}  // namespace Mail
}  // namespace IPWorksKit
