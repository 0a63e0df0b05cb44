// The MIME writers of GNSendEmail: base64 and its lines, encoded words and their folding, the
// boundaries, the header lines, and a whole message as Python's email package reads it.
#include "foundation/core/GMemoryOutStream.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNNetworkLibrary.h"
#include "network/GNSendEmail.h"
#include "network/tests/NetworkTestText.h"
#include "network/tests/mail/MailTestSupport.h"
#include "network/tests/mail/SmtpPeer.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Decodes with OpenSSL's EVP_DecodeBlock, which reports a multiple of three bytes because it
// counts the zero bytes that stand for '=' padding. The number of trailing '=' is subtracted, so
// "Zg==" first decodes to 3 bytes and is then cut to the single byte 'f'.
std::string DecodeBase64(const std::string& inText)
{
    // The output is sized to the input length, which is always at least the three bytes per four
    // characters that decoding yields.
    std::string bytes(inText.size(), '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(inText.data()), int(inText.size()));
    // For an empty text, find_last_not_of returns npos, and npos + 1 wraps to 0, so the padding is
    // 0. For "Zm8=" the padding is 4 - 3 = 1.
    const std::size_t padding = inText.size() - std::min(inText.size(), inText.find_last_not_of('=') + 1);
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

// Splits at every occurrence of the separator. A separator at the very end yields an empty last
// part, and an empty text yields one empty part; the attachment line test relies on both.
std::vector<std::string> Split(const std::string& inText, const std::string& inSeparator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = inText.find(inSeparator, start)) != std::string::npos;
         start = end + inSeparator.size())
        parts.push_back(inText.substr(start, end - start));
    parts.push_back(inText.substr(start));
    return parts;
}

// Checks that the bytes end on complete UTF-8 sequences. The lead byte sets the length: below 0x80
// one byte, below 0xE0 two, below 0xF0 three, otherwise four. Every following byte must have the
// 10xxxxxx form.
bool IsWholeUTF8(const std::string& inBytes)
{
    std::size_t i = 0;
    while (i < inBytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(inBytes[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A sequence that runs past the end means the bytes were cut inside a character.
        if (i + length > inBytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(inBytes[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

// Fixture that starts the network library around each test and gives each test a temporary folder
// for attachment files.
class MailWriters : public ::testing::Test {
protected:
    // ASSERT_TRUE in SetUp stops the test when GNInitialize fails, so no writer runs without the
    // library.
    void SetUp() override { ASSERT_TRUE(GNInitialize()); }
    void TearDown() override { GNTerminate(); }

    // Writes inContent to a file named inName in the temporary folder. Returns the bytes
    // WriteAttachmentPart writes for that file, from the delimiter line to the part's closing line
    // end. Calling it twice with the same name writes the file again.
    std::string Attachment(const std::string& inName, const std::string& inContent)
    {
        const std::string path = mFolder.File(inName);
        // Binary mode keeps the bytes exactly as given. The temporary stream closes at the end of
        // the statement, so the file is complete before the part is written.
        std::ofstream(path, std::ios::binary) << inContent;
        GBuffer out;
        GMemoryOutStream stream(out);
        GNSendEmail::WriteAttachmentPart(stream, GPathName(U(path)));
        return Bytes(out);
    }

    travok::testing::TemporaryFolder mFolder{"mail-writers"};
};

// expected is the base64 of the UTF-8 bytes of text, with no line breaks.
struct Base64Case {
    const char* name;
    std::string text;
    const char* expected;
};

class Base64Text : public MailWriters, public ::testing::WithParamInterface<Base64Case> {};

TEST_P(Base64Text, EncodesUTF8BytesInOneLine)
{
    // false asks for one unbroken line, which is why the expected strings contain no line ends.
    EXPECT_EQ(Bytes(GNSendEmail::EncodeBase64(U(GetParam().text), false)), GetParam().expected);
}

// Lengths 0 to 4 cover every padding case: one leftover byte gives two '=', two leftover bytes
// give one, and three give none. "Grüße" checks that multibyte characters are encoded as their
// UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(Texts, Base64Text,
                         ::testing::Values(Base64Case{"Empty", "", ""}, Base64Case{"OneByte", "f", "Zg=="},
                                           Base64Case{"TwoBytes", "fo", "Zm8="},
                                           Base64Case{"ThreeBytes", "foo", "Zm9v"},
                                           Base64Case{"FourBytes", "foob", "Zm9vYg=="},
                                           Base64Case{"Umlaut", "Grüße", "R3LDvMOfZQ=="},
                                           Base64Case{"AllSixBitValues", "\xEF\xBF\xBE?>", "77++Pz4="}),
                         [](const ::testing::TestParamInfo<Base64Case>& info) { return info.param.name; });

// words is the number of encoded words expected; 0 means the encoder writes nothing at all.
struct WordCase {
    const char* name;
    std::string text;
    std::size_t words;
};

class EncodedWords : public MailWriters, public ::testing::WithParamInterface<WordCase> {};

// Each word holds whole characters and fits a header line with "Subject: ".
TEST_P(EncodedWords, FoldIntoWordsOfWholeCharacters)
{
    // true asks for encoded words separated by single spaces.
    const std::string encoded = Bytes(GNSendEmail::EncodeBase64(U(GetParam().text), true));
    if (GetParam().words == 0) {
        EXPECT_EQ(encoded, "");
        return;
    }
    // The words are split at single spaces, so an extra or missing space changes the word count.
    const std::vector<std::string> words = Split(encoded, " ");
    EXPECT_EQ(words.size(), GetParam().words);
    std::string decoded;
    for (const std::string& word : words) {
        ASSERT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
        ASSERT_EQ(word.substr(word.size() - 2), "?=");
        // A word may hold 76 - 9 = 67 characters. Subtracting the 12 characters of "=?UTF-8?B?"
        // and "?=" leaves 55 base64 characters. Whole groups of four then give 52 characters,
        // which is 39 bytes.
        EXPECT_LE(word.size() + std::string("Subject: ").size(), 76u) << word;
        // Offset 10 skips "=?UTF-8?B?", and removing 12 characters in total also drops the closing
        // "?=", which leaves only the base64 payload.
        const std::string bytes = DecodeBase64(word.substr(10, word.size() - 12));
        EXPECT_TRUE(IsWholeUTF8(bytes)) << word;
        // The joined payloads must rebuild the text exactly, so no byte may be lost or repeated at
        // a fold.
        decoded += bytes;
    }
    EXPECT_EQ(decoded, GetParam().text);
}

// 39 bytes fill one word exactly (52 base64 characters), and 40 bytes need a second word. The
// eleven four-byte characters make 44 bytes, more than one word's 39, so they take two words.
INSTANTIATE_TEST_SUITE_P(
    Texts, EncodedWords,
    ::testing::Values(WordCase{"Empty", "", 0}, WordCase{"Short", "Hi", 1},
                      WordCase{"ExactlyOneWord", std::string(39, 'a'), 1},
                      WordCase{"OneByteMore", std::string(40, 'a'), 2},
                      WordCase{"TwoByteCharactersAtTheEdge", "a" + std::string(20, 'x') + "ééééééééééé", 2},
                      WordCase{"ThreeByteCharacters",
                               "日本語のテキストはとても長いのでいくつかの単語に分かれます", 3},
                      WordCase{"FourByteCharacters", "😀😀😀😀😀😀😀😀😀😀😀", 2}),
    [](const ::testing::TestParamInfo<WordCase>& info) { return info.param.name; });

// size is the attachment's byte count. Each 57 bytes make one 76-character base64 line.
struct LineCase {
    const char* name;
    std::size_t size;
};

class AttachmentLines : public MailWriters, public ::testing::WithParamInterface<LineCase> {};

// Content lines of 76 characters, a shorter last one, and the line end that closes the part.
TEST_P(AttachmentLines, AreBase64LinesOf76Characters)
{
    std::string content;
    // The values step by 7 from 3, modulo 256, so the content holds varied byte values rather than
    // one repeated byte.
    for (std::size_t i = 0; i < GetParam().size; ++i)
        content += static_cast<char>((i * 7 + 3) & 0xFF);
    const std::string part = Attachment("data.bin", content);
    // The body starts after the blank line that ends the part's headers.
    const std::size_t bodyStart = part.find("\r\n\r\n") + 4;
    const std::string body = part.substr(bodyStart);
    // Even an empty file gives a body at least as long as the part's closing line end.
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body.substr(body.size() - 2), "\r\n");
    // Drops that closing line end and splits the rest. For an empty file this leaves one empty
    // line, which passes the length check and decodes to nothing.
    std::vector<std::string> lines = Split(body.substr(0, body.size() - 2), "\r\n");
    // Sizes that are a multiple of 57 end on a full line. Size 0 is excluded because it writes no
    // content line at all.
    if (GetParam().size % 57 == 0 && GetParam().size > 0) {
        // The last full line's own end, then the part's: an empty line.
        EXPECT_EQ(lines.back(), "");
        lines.pop_back();
    }
    std::string encoded;
    // Every line except the last must be exactly 76 characters. A short line in the middle of a
    // block, or between two blocks, therefore fails the test.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i + 1 < lines.size())
            EXPECT_EQ(lines[i].size(), 76u) << "line " << i;
        else
            EXPECT_LE(lines[i].size(), 76u);
        encoded += lines[i];
    }
    // Decoding the joined lines must give back the original content byte for byte.
    EXPECT_EQ(DecodeBase64(encoded), content);
}

// The sizes sit at, and just past, one line (57 bytes), 1024 bytes and 57 × 1024 bytes, so each
// boundary is tested on both sides.
INSTANTIATE_TEST_SUITE_P(Sizes, AttachmentLines,
                         ::testing::Values(LineCase{"Empty", 0}, LineCase{"OneByte", 1},
                                           LineCase{"LineLessOne", 56}, LineCase{"OneLine", 57},
                                           LineCase{"OneLineAndOne", 58}, LineCase{"TwoLines", 114},
                                           LineCase{"ReadBlock", 1024}, LineCase{"ReadBlockAndOne", 1025},
                                           LineCase{"Large", 100000}, LineCase{"WriteBlock", 57 * 1024},
                                           LineCase{"WriteBlockAndOne", 57 * 1024 + 1},
                                           LineCase{"TwoWriteBlocks", 2 * 57 * 1024}),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// Counts the writes it receives.
class CountingOutStream : public GOutStream {
public:
    // Returns the full length so every write counts as complete, and keeps all the bytes so the
    // output can be compared afterwards.
    int32 Write(const GBuffer& inData) override
    {
        ++writes;
        bytes += Bytes(inData);
        return inData.GetLength();
    }

    int writes = 0;
    // The concatenation of everything written, in order of the writes.
    std::string bytes;
};

// The same content written through the counting stream and through Attachment's memory stream must
// give identical bytes, so only the number of writes is measured.
TEST_F(MailWriters, AttachmentIsWrittenInBlocksOfLinesNotGroupByGroup)
{
    const std::string path = mFolder.File("data.bin");
    std::ofstream(path, std::ios::binary) << std::string(100000, 'a');
    CountingOutStream stream;
    GNSendEmail::WriteAttachmentPart(stream, GPathName(U(path)));
    EXPECT_EQ(stream.bytes, Attachment("data.bin", std::string(100000, 'a')));
    // The headers, two blocks of lines and the part's line end; a write per group made 33,334.
    EXPECT_LE(stream.writes, 4);
}

// The 57-byte file ends with its single line, the line's end and the part's end: 2 + 76 + 4 = 82
// characters. 58 bytes leave one byte for a second line, "YQ==", so the last 8 characters are a
// line end, that line and the closing line end. The empty file's part ends in "\r\n\r\n".
TEST_F(MailWriters, AttachmentsOf57And58BytesEndAsSpecified)
{
    const std::string full = Attachment("a.bin", std::string(57, 'a'));
    EXPECT_EQ(full.substr(full.size() - 82),
              "\r\n" + Bytes(GNSendEmail::EncodeBase64(U(std::string(57, 'a')), false)) + "\r\n\r\n");
    const std::string longer = Attachment("b.bin", std::string(58, 'a'));
    EXPECT_EQ(longer.substr(longer.size() - 8), "\r\nYQ==\r\n");
    EXPECT_EQ(Attachment("c.bin", "").substr(Attachment("c.bin", "").size() - 4), "\r\n\r\n");
}

TEST_F(MailWriters, AttachmentHeadersByFileKind)
{
    // Every part opens with a delimiter line: two hyphens, then the boundary.
    const std::string boundary = "--" + std::string(GNSendEmail::kBoundary) + "\r\n";
    // The PDF part gets application/pdf and carries the file name only in Content-Disposition. The
    // name is written as a base64 encoded word even though it is plain ASCII.
    EXPECT_EQ(Attachment("report.pdf", "%PDF").substr(0, Attachment("report.pdf", "%PDF").find("\r\n\r\n") + 4),
              boundary
                  + "Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
                    "Content-Disposition: attachment; filename=\"=?UTF-8?B?cmVwb3J0LnBkZg==?=\"\r\n\r\n");
    // Any other extension falls back to application/octet-stream. The name then appears twice, in
    // name= and in filename=, each time as an encoded word of the name's UTF-8 bytes.
    const std::string other = Attachment("Übersicht.txt", "x");
    EXPECT_EQ(other.substr(0, other.find("\r\n\r\n") + 4),
              boundary
                  + "Content-Type: application/octet-stream; name=\"=?UTF-8?B?w5xiZXJzaWNodC50eHQ=?=\"\r\n"
                    "Content-Transfer-Encoding: base64\r\n"
                    "Content-Disposition: attachment; filename=\"=?UTF-8?B?w5xiZXJzaWNodC50eHQ=?=\"\r\n\r\n");
}

TEST_F(MailWriters, MessageWithoutAttachments)
{
    GBuffer out;
    GMemoryOutStream stream(out);
    // The error starts out non-empty, so the test can see that a successful WriteMessage clears
    // it.
    GString error("stale");
    // The arguments are recipient address, recipient name, sender address, sender name, subject
    // and body. The empty sender name leaves only the address in angle brackets, and the empty
    // subject leaves nothing after "Subject: ".
    ASSERT_TRUE(GNSendEmail::WriteMessage(U("anna@example.test"), U("Anna"), U("bert@example.test"), U(""),
                                          U(""), U("Hi"), GTable<GPathName>(), error, stream));
    EXPECT_EQ(Utf8(error), "");
    // Without attachments, the message is a single text/plain part with its body in base64 on its
    // own line: "Hi" becomes "SGk=".
    EXPECT_EQ(Bytes(out),
              "To: \"Anna\" <anna@example.test>\r\n"
              "From: <bert@example.test>\r\n"
              "Subject: \r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=\"UTF-8\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "\r\n"
              "SGk=\r\n");
}

// label names the case. name is passed as both the recipient name and the sender name.
struct NameCase {
    const char* label;
    std::string name;
    std::string written;  // the name as the To and From lines carry it
};

class MailboxNames : public MailWriters, public ::testing::WithParamInterface<NameCase> {};

// Printable ASCII goes out as a quoted string; other names as encoded words, which readers decode.
TEST_P(MailboxNames, AreQuotedOrEncodedAsTheyNeed)
{
    const NameCase& c = GetParam();
    GBuffer out;
    GMemoryOutStream stream(out);
    GString error;
    ASSERT_TRUE(GNSendEmail::WriteMessage(U("anna@example.test"), U(c.name), U("bert@example.test"),
                                          U(c.name), U("S"), U("B"), GTable<GPathName>(), error, stream));
    const std::vector<std::string> lines = Split(Bytes(out), "\r\n");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "To: " + c.written + " <anna@example.test>");
    EXPECT_EQ(lines[1], "From: " + c.written + " <bert@example.test>");

    const std::string file = mFolder.File("message.eml");
    std::ofstream(file, std::ios::binary) << Bytes(out);
    // SmtpPeer::Summarize parses the saved file and reports the decoded names and any parser
    // defects. The test therefore checks how a reader sees each header, not only its bytes.
    const nlohmann::json message = SmtpPeer::Summarize(file);
    EXPECT_EQ(message["to"][0]["name"], c.name);
    EXPECT_EQ(message["from_name"], c.name);
    EXPECT_EQ(message["defects"].size(), 0u) << message["defects"].dump();
}

// Quotes and backslashes inside a quoted name are each escaped with a backslash. A Latin-1 letter
// such as é is not written as a single byte; it becomes an encoded word, just like the Cyrillic
// name.
INSTANTIATE_TEST_SUITE_P(
    Names, MailboxNames,
    ::testing::Values(NameCase{"PlainASCII", "John Doe", "\"John Doe\""},
                      NameCase{"Punctuation", "Doe, John (Sales)", "\"Doe, John (Sales)\""},
                      NameCase{"QuoteAndBackslash", "Ann \"A\" B\\C", "\"Ann \\\"A\\\" B\\\\C\""},
                      NameCase{"Latin1", "José", "=?UTF-8?B?Sm9zw6k=?="},
                      NameCase{"AboveLatin1", "Анна", "=?UTF-8?B?0JDQvdC90LA=?="}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.label; });

// WriteHeaders writes To and From first, so the subject is the third line. A subject longer than
// one encoded word continues on following lines that start with a space, which marks them as
// folded.
TEST_F(MailWriters, LongSubjectIsFoldedIntoHeaderLines)
{
    GBuffer out;
    GMemoryOutStream stream(out);
    const std::string subject = "Ein Betreff über viele Wörter, der nicht in eine Zeile passt – gar nicht";
    GNSendEmail::WriteHeaders(stream, U("a@example.test"), U(""), U("b@example.test"), U(""), U(subject));
    const std::vector<std::string> lines = Split(Bytes(out), "\r\n");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2].rfind("Subject: =?UTF-8?B?", 0), 0u);
    EXPECT_EQ(lines[3].rfind(" =?UTF-8?B?", 0), 0u);
    // Every line, folded lines included, stays within 76 characters.
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 76u) << line;
}

// One attachment and a 100-byte body. The message header must declare multipart/mixed with the
// boundary, followed by the preamble and then the first delimiter.
TEST_F(MailWriters, MultipartLayoutAndBoundaries)
{
    const std::string path = mFolder.File("note.txt");
    std::ofstream(path) << "note";
    GTable<GPathName> attachments;
    attachments.Append(GPathName(U(path)));
    const std::string body = std::string(100, 'b');
    GBuffer out;
    GMemoryOutStream stream(out);
    GString error;
    ASSERT_TRUE(GNSendEmail::WriteMessage(U("a@example.test"), U(""), U("b@example.test"), U(""), U("S"),
                                          U(body), attachments, error, stream));
    const std::string text = Bytes(out);
    const std::string delimiter = "--" + std::string(GNSendEmail::kBoundary);
    EXPECT_NE(text.find("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\""
                        + std::string(GNSendEmail::kBoundary)
                        + "\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\nThis is a multi-part message in MIME "
                          "format.\r\n\r\n"
                        + delimiter + "\r\n"),
              std::string::npos);
    // The text part in lines of 76 characters, then an empty line.
    const std::string encodedBody = Bytes(GNSendEmail::EncodeBase64(U(body), false));
    // 100 bytes encode to 136 characters: one line of 76 and one of 60. A blank line follows, then
    // the next delimiter.
    EXPECT_NE(text.find(encodedBody.substr(0, 76) + "\r\n" + encodedBody.substr(76) + "\r\n\r\n" + delimiter),
              std::string::npos);
    // The message ends with the closing delimiter: the boundary followed by "--" and a line end, 4
    // characters beyond the delimiter itself.
    EXPECT_EQ(text.substr(text.size() - delimiter.size() - 4), delimiter + "--\r\n");

    // The buffer starts with "X" to show that BuildMultipartHeader appends to what is already
    // there instead of replacing it.
    GBuffer header("X");
    GNSendEmail::BuildMultipartHeader(header);
    EXPECT_EQ(Bytes(header), "XMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" +
                                 std::string(GNSendEmail::kBoundary) +
                                 "\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\nThis is a multi-part message in MIME "
                                 "format.\r\n\r\n");
}

// The names, subject and file name mix Cyrillic, Greek, CJK and other characters beyond Latin-1,
// to check that they survive encoding and parsing intact.
TEST_F(MailWriters, WholeMessageReadsBackWithNamesAboveLatin1Intact)
{
    const std::string path = mFolder.File("Übersicht – März.txt");
    // Nine bytes containing a CRLF and a lone LF. Because the attachment is sent as base64, the
    // lone LF never appears as a bare line feed in the message.
    std::ofstream(path, std::ios::binary) << "one\r\ntwo\n";
    GTable<GPathName> attachments;
    attachments.Append(GPathName(U(path)));
    GBuffer out;
    GMemoryOutStream stream(out);
    GString error;
    ASSERT_TRUE(GNSendEmail::WriteMessage(U("anna@example.test"), U("Анна Ωmega 日本"),
                                          U("bert@example.test"), U("Bert Müller"), U("Grüße aus 東京"),
                                          U("Körper"), attachments, error, stream));
    const std::string file = mFolder.File("message.eml");
    std::ofstream(file, std::ios::binary) << Bytes(out);
    const nlohmann::json message = SmtpPeer::Summarize(file);
    EXPECT_EQ(message["subject"], "Grüße aus 東京");
    EXPECT_EQ(message["from_name"], "Bert Müller");
    EXPECT_EQ(message["to"][0]["name"], "Анна Ωmega 日本");
    EXPECT_EQ(message["to"][0]["address"], "anna@example.test");
    ASSERT_EQ(message["parts"].size(), 2u);
    EXPECT_EQ(message["parts"][0]["text"], "Körper");
    EXPECT_EQ(message["parts"][1]["filename"], "Übersicht – März.txt");
    // 9 bytes = "one" (3) + CRLF (2) + "two" (3) + LF (1).
    EXPECT_EQ(message["parts"][1]["size"], 9);
    EXPECT_EQ(message["bare_line_feeds"], 0);
}

// Each case puts a CR, an LF or both into one of the four address and name fields.
TEST_F(MailWriters, LineBreaksInAddressesAndNamesAreRefused)
{
    struct Case {
        std::string toAddress, toName, fromAddress, fromName;
    };
    const Case cases[] = {{"a@x.test\r\nBcc: e@x.test", "", "b@x.test", ""},
                          {"a@x.test", "Anna\nBcc: e@x.test", "b@x.test", ""},
                          {"a@x.test", "", "b@x.test\n", ""},
                          {"a@x.test", "", "b@x.test", "Bert\r"}};
    for (const Case& c : cases) {
        GBuffer out;
        GMemoryOutStream stream(out);
        GString error;
        // WriteMessage reports the line break through its error text and leaves the stream empty.
        EXPECT_FALSE(GNSendEmail::WriteMessage(U(c.toAddress), U(c.toName), U(c.fromAddress), U(c.fromName),
                                               U("S"), U("B"), GTable<GPathName>(), error, stream));
        EXPECT_NE(Utf8(error).find("line break"), std::string::npos);
        EXPECT_TRUE(out.IsEmpty());
        // For the same input, WriteHeaders throws a GNException with kInternal instead of
        // returning an error.
        try {
            GNSendEmail::WriteHeaders(stream, U(c.toAddress), U(c.toName), U(c.fromAddress), U(c.fromName),
                                      U("S"));
            ADD_FAILURE() << "no exception";
        } catch (const GNException& failure) {
            EXPECT_EQ(failure.GetID(), GNErrorID::kInternal);
        }
    }
}

// fault is the exact error text that WriteMessage must give.
struct AddressCase {
    const char* name;
    std::string toAddress;
    std::string fromAddress;
    const char* fault;
};

// Lets gtest print a case by its name instead of dumping the bytes of the struct.
void PrintTo(const AddressCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class UnwritableAddresses : public MailWriters, public ::testing::WithParamInterface<AddressCase> {};

// Addresses are written a byte per character: anything but printable ASCII would be written as
// another byte than the one the checks saw.
TEST_P(UnwritableAddresses, AreRefusedAndNothingIsWritten)
{
    const AddressCase& c = GetParam();
    GBuffer out;
    GMemoryOutStream stream(out);
    GString error;
    EXPECT_FALSE(GNSendEmail::WriteMessage(U(c.toAddress), U("Anna"), U(c.fromAddress), U("Bert"), U("S"),
                                           U("B"), GTable<GPathName>(), error, stream));
    EXPECT_EQ(Utf8(error), c.fault);
    EXPECT_TRUE(out.IsEmpty());
    try {
        GNSendEmail::WriteHeaders(stream, U(c.toAddress), U("Anna"), U(c.fromAddress), U("Bert"), U("S"));
        ADD_FAILURE() << "no exception";
    } catch (const GNException& failure) {
        EXPECT_EQ(failure.GetID(), GNErrorID::kInternal);
    }
    // The stream is still empty after the throw, so WriteHeaders also checks its input before
    // writing anything.
    EXPECT_TRUE(out.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, UnwritableAddresses,
    ::testing::Values(AddressCase{"RecipientWithLowBytesOfCarriageReturnAndLineFeed",
                                  "anna@example.test\u010D\u010ABcc: evil@attacker.test", "bert@example.test",
                                  "the recipient's address holds characters other than printable ASCII"},
                      AddressCase{"RecipientWithLowByteZero", "anna\u0100@example.test", "bert@example.test",
                                  "the recipient's address holds characters other than printable ASCII"},
                      AddressCase{"RecipientWithLatin1Letter", "andré@example.test", "bert@example.test",
                                  "the recipient's address holds characters other than printable ASCII"},
                      AddressCase{"RecipientWithTab", "anna\t@example.test", "bert@example.test",
                                  "the recipient's address holds characters other than printable ASCII"},
                      AddressCase{"SenderWithLowBytesOfCarriageReturnAndLineFeed", "anna@example.test",
                                  "bert@example.test\u010D\u010ABcc: evil@attacker.test",
                                  "the sender's address holds characters other than printable ASCII"},
                      AddressCase{"RecipientNamingASecondOne", "a@b.test>, <evil@x.test", "bert@example.test",
                                  "the recipient's address is not one address of the form name@domain"},
                      AddressCase{"SenderNamingASecondOne", "anna@example.test", "b@x.test>, <evil@x.test",
                                  "the sender's address is not one address of the form name@domain"}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

// single says whether IsSingleAddress must accept the address.
struct SingleAddressCase {
    const char* name;
    const char* address;
    bool single;
};

void PrintTo(const SingleAddressCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

// Uses plain TestWithParam with no library setup and no folder, because only IsSingleAddress is
// called.
class SingleAddress : public ::testing::TestWithParam<SingleAddressCase> {};

TEST_P(SingleAddress, IsOneLocalPartAtOneDomain)
{
    EXPECT_EQ(GNSendEmail::IsSingleAddress(U(GetParam().address)), GetParam().single);
}

// Accepted: a local part of atom characters and dots, then a domain. Refused: lists, angle
// brackets, blanks, quoted local parts, comments, more or fewer than one @, a missing part, domain
// literals and the empty string.
const SingleAddressCase kSingleAddresses[] = {
    {"Plain", "anna@example.test", true},
    {"DotsTagAndApostrophe", "o'brien.anna+mail@mail-1.example.test", true},
    {"EveryOtherAtomCharacter", "!#$%&*-/=?^_`{|}~@x", true},
    {"SecondInAngleBrackets", "a@b.test>, <evil@x.test", false},
    {"ListWithComma", "a@b.test,evil@x.test", false},
    {"ListWithSemicolon", "a@b.test;evil@x.test", false},
    {"InAngleBrackets", "<a@b.test>", false},
    {"Blank", "anna @example.test", false},
    {"QuotedLocalPart", "\"a b\"@example.test", false},
    {"Comment", "a@b.test(evil@x.test)", false},
    {"TwoAtSigns", "a@b@x.test", false},
    {"NoAtSign", "anna", false},
    {"NoLocalPart", "@example.test", false},
    {"NoDomain", "anna@", false},
    {"DomainLiteral", "anna@[127.0.0.1]", false},
    {"Empty", "", false},
};

INSTANTIATE_TEST_SUITE_P(Addresses, SingleAddress, ::testing::ValuesIn(kSingleAddresses),
                         [](const ::testing::TestParamInfo<SingleAddressCase>& info) {
                             return info.param.name;
                         });

// The output is saved and parsed even though WriteMessage refuses the message. The test checks
// that no Bcc header appears and that the second address appears nowhere in the bytes.
TEST_F(MailWriters, MailParserSeesNoHeaderSmuggledThroughTheLowBytesOfAnAddress)
{
    GBuffer out;
    GMemoryOutStream stream(out);
    GString error;
    const bool written = GNSendEmail::WriteMessage(U("anna@example.test\u010D\u010ABcc: evil@attacker.test"),
                                                   U("Anna"), U("bert@example.test"), U("Bert"), U("S"),
                                                   U("B"), GTable<GPathName>(), error, stream);
    const std::string file = mFolder.File("message.eml");
    std::ofstream(file, std::ios::binary) << Bytes(out);
    const nlohmann::json message = SmtpPeer::Summarize(file);
    EXPECT_FALSE(written);
    for (const auto& name : message["header_names"])
        EXPECT_NE(name, "Bcc");
    EXPECT_EQ(Bytes(out).find("evil@attacker.test"), std::string::npos);
}

// WriteMultipartBodyFile writes only the parts. The file starts directly with a delimiter and the
// text part, with no message headers or preamble before them.
TEST_F(MailWriters, BodyFileHasTheTextPartAndTheAttachments)
{
    const std::string path = mFolder.File("a.txt");
    std::ofstream(path) << "abc";
    GTable<GPathName> attachments;
    attachments.Append(GPathName(U(path)));
    const std::string file = mFolder.File("body.txt");
    GNSendEmail::WriteMultipartBodyFile(GPathName(U(file)), U("Hi"), attachments);
    std::ostringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    const std::string delimiter = "--" + std::string(GNSendEmail::kBoundary);
    EXPECT_EQ(text.str().rfind(delimiter + "\r\nContent-Type: text/plain", 0), 0u);
    // "YWJj" is "abc" in base64: the attachment's content on a line of its own.
    EXPECT_NE(text.str().find("YWJj\r\n"), std::string::npos);
    EXPECT_EQ(text.str().substr(text.str().size() - delimiter.size() - 4), delimiter + "--\r\n");
}

// ToSingleBytes keeps the low byte of each character: 'a' stays 0x61, é (U+00E9) gives 0xE9 and €
// (U+20AC) gives 0xAC.
TEST_F(MailWriters, SingleBytesKeepTheLowByte)
{
    EXPECT_EQ(Bytes(GNSendEmail::ToSingleBytes(U("aé€"))), std::string("a\xE9\xAC"));
}

}  // namespace
