// How the kit's mailer writes a message: addresses, header texts and their folding, and the
// message's bytes as they are sent.
#include "platform/ipworks/mail/KitMailMessage.h"

#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace IPWorksKit::Mail;

// One parsing case. The name becomes the gtest case name, and the texts are the input and the
// expected results.
struct MailboxCase {
    const char* name;
    std::string text;
    bool valid;
    std::vector<std::pair<std::string, std::string>> mailboxes;  // display, address
    std::string formatted;                                       // of the first, when valid
};

class MailboxList : public ::testing::TestWithParam<MailboxCase> {};

TEST_P(MailboxList, ParsesAndFormats)
{
    std::vector<Mailbox> list;
    std::string why;
    // ParseMailboxList returns whether the text is valid, and it fills why when it is not.
    // Streaming why shows the reason when the validity differs from the one expected.
    ASSERT_EQ(ParseMailboxList(GetParam().text, list, why), GetParam().valid) << why;
    if (!GetParam().valid) {
        EXPECT_FALSE(why.empty());
        return;
    }
    ASSERT_EQ(list.size(), GetParam().mailboxes.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].display, GetParam().mailboxes[i].first);
        EXPECT_EQ(list[i].address, GetParam().mailboxes[i].second);
    }
    // Only the first mailbox is formatted. A bare address still gets angle brackets, and a display
    // name gets a blank before them.
    EXPECT_EQ(FormatMailbox(list.front()), GetParam().formatted);
}

// The valid cases cover these points. A quoted name containing a comma keeps its quotes. An
// encoded word is taken as it stands, whether bare or quoted, and is written unquoted. A raw UTF-8
// name is turned into the same encoded word. A list splits only at commas outside quotes. The
// invalid cases cover blank-only text, a line break, a blank inside the address, an unclosed angle
// and a non-ASCII address.
INSTANTIATE_TEST_SUITE_P(
    Texts, MailboxList,
    ::testing::Values(
        MailboxCase{"Bare", "a@x.test", true, {{"", "a@x.test"}}, "<a@x.test>"},
        MailboxCase{"Angle", "<a@x.test>", true, {{"", "a@x.test"}}, "<a@x.test>"},
        MailboxCase{
            "PlainName", "Anna Berg <a@x.test>", true, {{"Anna Berg", "a@x.test"}}, "Anna Berg <a@x.test>"},
        MailboxCase{"QuotedSpecials",
                    "\"Berg, Anna\" <a@x.test>",
                    true,
                    {{"Berg, Anna", "a@x.test"}},
                    "\"Berg, Anna\" <a@x.test>"},
        MailboxCase{"EncodedWordWithoutBlank",
                    "=?UTF-8?B?w5xiZXI=?=<a@x.test>",
                    true,
                    {{"=?UTF-8?B?w5xiZXI=?=", "a@x.test"}},
                    "=?UTF-8?B?w5xiZXI=?= <a@x.test>"},
        MailboxCase{"QuotedEncodedWordIsUnquoted",
                    "\"=?UTF-8?B?w5xiZXI=?=\" <a@x.test>",
                    true,
                    {{"=?UTF-8?B?w5xiZXI=?=", "a@x.test"}},
                    "=?UTF-8?B?w5xiZXI=?= <a@x.test>"},
        MailboxCase{"RawUTF8NameIsEncoded",
                    "Über <a@x.test>",
                    true,
                    {{"Über", "a@x.test"}},
                    "=?UTF-8?B?w5xiZXI=?= <a@x.test>"},
        MailboxCase{"List",
                    "a@x.test, \"B, C\" <b@x.test>,<c@x.test>",
                    true,
                    {{"", "a@x.test"}, {"B, C", "b@x.test"}, {"", "c@x.test"}},
                    "<a@x.test>"},
        MailboxCase{"Empty", " ", false, {}, ""},
        MailboxCase{"LineBreak", "a@x.test\r\nBcc: e@x.test", false, {}, ""},
        MailboxCase{"BlankInAddress", "a b@x.test", false, {}, ""},
        MailboxCase{"Unclosed", "Anna <a@x.test", false, {}, ""},
        MailboxCase{"NonASCIIAddress", "ä@x.test", false, {}, ""}),
    [](const ::testing::TestParamInfo<MailboxCase>& info) { return info.param.name; });

TEST(KitMailHeaders, TextIsEncodedOnlyWhenItMustBe)
{
    // Plain ASCII text and text that is already an encoded word pass through unchanged. Only the
    // non-ASCII text is encoded.
    EXPECT_EQ(EncodeHeaderText("Plain subject"), "Plain subject");
    EXPECT_EQ(EncodeHeaderText("=?UTF-8?B?SGk=?="), "=?UTF-8?B?SGk=?=");
    EXPECT_EQ(EncodeHeaderText("Grüße"), "=?UTF-8?B?R3LDvMOfZQ==?=");
    // Fifty x's plus ü do not fit one encoded word. The first word carries 39 bytes and the second
    // the remaining 11 x's and the ü, with a blank between them.
    const std::string words = EncodeHeaderText(std::string(50, 'x') + "ü");
    EXPECT_EQ(words, "=?UTF-8?B?" + Base64(std::string(39, 'x')) + "?= =?UTF-8?B?"
                         + Base64(std::string(11, 'x') + "ü") + "?=");
}

TEST(KitMailHeaders, LongLinesFoldAtBlanks)
{
    // An empty value still gives "Subject: " and the CR LF ending.
    EXPECT_EQ(HeaderLine("Subject", ""), "Subject: \r\n");
    EXPECT_EQ(HeaderLine("Subject", "short"), "Subject: short\r\n");
    // Encoding 120 y's plus é gives several encoded words separated by blanks. HeaderLine folds
    // them into exactly 4 lines of at most 78 characters. Each continuation line begins with a
    // blank.
    const std::string line = HeaderLine("Subject", EncodeHeaderText(std::string(120, 'y') + "é"));
    std::size_t start = 0;
    int lines = 0;
    // The loop walks each line that ends in CR LF, and the next start skips the two ending bytes.
    for (std::size_t end; (end = line.find("\r\n", start)) != std::string::npos; start = end + 2, ++lines) {
        EXPECT_LE(end - start, 78u);
        if (lines > 0) {
            EXPECT_EQ(line[start], ' ');
        }
    }
    EXPECT_EQ(lines, 4);
    // A word longer than a line stays whole.
    const std::string longWord(100, 'z');
    // A word with no blank in it cannot be folded, so the 100-character word stays on one line
    // past 78.
    EXPECT_EQ(HeaderLine("X", longWord), "X: " + longWord + "\r\n");
}

class KitMailSource : public ::testing::Test {
protected:
    // Drain pulls pieces until Next returns false or hands back an empty piece. The error text
    // must stay empty the whole time.
    std::string Drain(MessageSource& ioSource)
    {
        std::string bytes;
        std::string piece;
        std::string error;
        while (ioSource.Next(piece, error) && !piece.empty())
            bytes += piece;
        EXPECT_EQ(error, "");
        return bytes;
    }

    travok::testing::TemporaryFolder mFolder{"kit-mail"};
};

TEST_F(KitMailSource, SizeIsKnownBeforehandAndLinesAreShort)
{
    const std::string path = mFolder.File("data.bin");
    std::string data;
    // Multiplying by the odd 31 makes every run of 256 bytes hold each byte value once. So the
    // attachment has CR, LF and every other byte, which the base64 body must carry.
    for (int i = 0; i < 200000; ++i)
        data += static_cast<char>(i * 31);
    std::ofstream(path, std::ios::binary) << data;
    // An empty file checks that a zero-length attachment can still be prepared.
    std::ofstream(mFolder.File("empty.txt")).close();
    MessageContent content;
    content.from = {"Bert", "b@x.test"};
    content.to = {{"", "a@x.test"}};
    content.subject = "Grüße";
    // The HTML has a line starting with a dot and a 300-character line. The line check below shows
    // that neither reaches the sent bytes as it stands.
    content.html = "<p>.dot at a line's start</p>\n" + std::string(300, 'h');
    // The second attachment's name holds an en dash and ü, so its file name has to be encoded.
    content.attachments = {{path, "data.bin"}, {mFolder.File("empty.txt"), "leer – ü.txt"}};
    MessageSource source;
    std::string error;
    ASSERT_TRUE(source.Prepare(content, error)) << error;
    const std::string bytes = Drain(source);
    // Size() is known once Prepare succeeds, and it must equal the number of bytes Next then
    // produces.
    EXPECT_EQ(bytes.size(), source.Size());
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 78u) << bytes.substr(start, 80);
    // The first LF in the bytes must be the second half of the first CR LF.
    EXPECT_EQ(bytes.find('\n', 0) - 1, bytes.find("\r\n"));
    // The non-ASCII file name is written as a UTF-8 filename* parameter, with blanks and non-ASCII
    // bytes percent-encoded.
    EXPECT_NE(bytes.find("filename*=UTF-8''leer%20%E2%80%93%20%C3%BC.txt"), std::string::npos);
    EXPECT_NE(bytes.find("Content-Type: text/html; charset=\"UTF-8\""), std::string::npos);
    EXPECT_NE(bytes.find("MIME-Version: 1.0\r\n"), std::string::npos);
}

TEST_F(KitMailSource, MissingAttachmentFailsThePreparation)
{
    MessageContent content;
    content.from = {"", "b@x.test"};
    content.to = {{"", "a@x.test"}};
    content.attachments = {{mFolder.File("missing"), "missing"}};
    MessageSource source;
    std::string error;
    // Prepare opens the attachments itself, so a missing file fails there, and the error names it.
    EXPECT_FALSE(source.Prepare(content, error));
    EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST(KitMailDate, IsWrittenInTheInternetForm)
{
    // FormatDate takes seconds since the epoch and writes them in UTC with a +0000 offset.
    EXPECT_EQ(FormatDate(0), "Thu, 01 Jan 1970 00:00:00 +0000");
    EXPECT_EQ(FormatDate(1709632800), "Tue, 05 Mar 2024 10:00:00 +0000");
}

}  // namespace
