/*
 * Checks how FTP failures become messages. GNFtpMapResult turns a kit code, the kind of operation
 * under way, an interrupt flag and a lazily read last-error text into a message ID. GNFtpFailure
 * builds the exception text, and GNFtpServerRefusal pulls out the server reply it carries. Both
 * are driven by parameterized tables. Further tests check the rows shared with the HTTP and mail
 * mappings under every operation kind, the cutting of very long replies, and which codes
 * GNFtpIsRetriable accepts.
 */
#include "crashreporter/ftp/GNFtpErrorMapping.h"

#include "network/GNErrorIDs.h"
#include "network/GNKitText.h"
#include "testing/SharedKitCodeRows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One mapping row: a name that becomes the test's suffix, the kit code, the operation kind, the
// interrupt flag, the text the last-error callback returns, and the expected ID.
struct MappingCase {
    const char* name;
    int32 code;
    int32 operation;
    bool interrupted;
    const char* lastError;
    int32 expected;
};

class FtpErrorMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(FtpErrorMapping, GivesTheMessageID)
{
    const MappingCase& c = GetParam();
    bool textRead = false;
    // The last error is passed as a callback rather than a value so the test can see whether the
    // mapping reads it at all; textRead records that.
    const int32 id = GNFtpMapResult(c.code, c.operation, c.interrupted, [&] {
        textRead = true;
        return GBuffer(c.lastError);
    });
    EXPECT_EQ(id, c.expected);
    // The last error is read for protocol errors only, and never after an interrupt.
    EXPECT_EQ(textRead, c.code == 141 && !c.interrupted);
}

// The rows show these rules. An interrupt overrides any code. Code 141 is decided by the reply
// number in the text, with or without the prefix, even when the prefix appears twice: 550 and 450
// give kRemoteFileUnavailable, while 425, 421 and an empty text fall back to kFTPProtocolError.
// Codes 103 and 149 follow the operation kind, and kinds such as 6 or -1 give kInternal. Socket
// and name-service codes have their own IDs, except 10091, which gives kInternal. Code 10005,
// between those codes, follows the operation kind.
const MappingCase kMappingCases[] = {
    {"InterruptWins", 147, kFtpWriteFile, true, "", GNErrorID::kOperationAborted},
    {"InterruptWinsOverProtocolError", 141, kFtpNoOperation, true, "550 x", GNErrorID::kOperationAborted},
    {"Reply550", 141, kFtpNoOperation, false, "FTP protocol error: 550 No such file.",
     GNErrorID::kRemoteFileUnavailable},
    {"Reply450", 141, kFtpNoOperation, false, "FTP protocol error: 450 Busy.",
     GNErrorID::kRemoteFileUnavailable},
    {"Reply530WithoutPrefix", 141, kFtpLogOn, false, "530 Login incorrect.", GNErrorID::kCannotLogIn},
    // A 425 refuses one data connection; a server without passive mode refuses PASV and EPSV.
    {"Reply425", 141, kFtpNoOperation, false, "425 Can't open data connection.",
     GNErrorID::kFTPProtocolError},
    {"Reply500", 141, kFtpNoOperation, false, "500 Unknown command.", GNErrorID::kCommandNotImplemented},
    {"Reply502", 141, kFtpNoOperation, false, "502 Not implemented.", GNErrorID::kCommandNotImplemented},
    {"Reply553", 141, kFtpNoOperation, false, "553 Not allowed.", GNErrorID::kNoDataConnectionRights},
    {"Reply554", 141, kFtpNoOperation, false, "554 Bad REST.", GNErrorID::kInvalidRESTArgument},
    {"Reply421", 141, kFtpNoOperation, false, "421 Closing.", GNErrorID::kFTPProtocolError},
    {"NoReplyText", 141, kFtpWriteFile, false, "", GNErrorID::kFTPProtocolError},
    {"PrefixAnywhere", 141, kFtpNoOperation, false, "FTP protocol error: FTP protocol error: 550 x",
     GNErrorID::kRemoteFileUnavailable},
    {"DataInterfaceAnyKind", 147, kFtpReadFile, false, "", GNErrorID::kDataInterfaceError},
    {"UnknownUnderConnect", 103, kFtpConnect, false, "", GNErrorID::kCannotConnect},
    {"UnknownUnderLogOn", 103, kFtpLogOn, false, "", GNErrorID::kCannotLogIn},
    {"UnknownUnderBinaryMode", 103, kFtpBinaryMode, false, "", GNErrorID::kCannotSetBinaryMode},
    {"UnknownUnderWrite", 103, kFtpWriteFile, false, "", GNErrorID::kCannotWriteFileToServer},
    {"UnknownUnderRead", 103, kFtpReadFile, false, "", GNErrorID::kCannotReadFromServer},
    {"UnknownUnderNoOperation", 103, kFtpNoOperation, false, "", GNErrorID::kInternal},
    {"UnknownUnderKindSix", 149, 6, false, "", GNErrorID::kInternal},
    {"UnknownUnderNegativeKind", 1106, -1, false, "", GNErrorID::kInternal},
    {"GeneralWhateverTheKind", 105, kFtpWriteFile, false, "", GNErrorID::kInternal},
    {"TimedOut", 201, kFtpLogOn, false, "", GNErrorID::kOperationTimedOut},
    {"LocalFileExists", 148, kFtpReadFile, false, "", GNErrorID::kLocalFileExists},
    {"NotConnected", 1117, kFtpWriteFile, false, "", GNErrorID::kConnectFirst},
    {"ConnectionDropped", 1120, kFtpWriteFile, false, "", GNErrorID::kDroppedByRemoteHost},
    {"SocketRangeStart", 10035, kFtpNoOperation, false, "", GNErrorID::kWouldBlock},
    {"SocketTimedOut", 10060, kFtpNoOperation, false, "", GNErrorID::kConnectionTimedOut},
    {"SocketRefused", 10061, kFtpLogOn, false, "", GNErrorID::kConnectionRefused},
    {"SocketRangeEnd", 10071, kFtpNoOperation, false, "", GNErrorID::kTooManyRemoteLevels},
    {"SocketGeneral", 10091, kFtpConnect, false, "", GNErrorID::kInternal},
    {"HostNotFound", 11001, kFtpLogOn, false, "", GNErrorID::kHostNotFound},
    {"NameServiceRangeEnd", 11004, kFtpLogOn, false, "", GNErrorID::kNoAddressForName},
    {"BetweenSocketCodes", 10005, kFtpWriteFile, false, "", GNErrorID::kCannotWriteFileToServer},
};

// Naming each instance by its row reports a failing case by name rather than by index. gtest
// requires these names to be valid identifiers, so row names hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, FtpErrorMapping, ::testing::ValuesIn(kMappingCases),
                         [](const ::testing::TestParamInfo<MappingCase>& info) {
                             return std::string(info.param.name);
                         });

// The rows shared with the HTTP and mail mappings, read as they always were under every operation
// kind.
TEST(FtpErrorMappingSharedRows, ReadAsTheMappingsAlwaysReadThem)
{
    // Each shared row must give its ID under every integer kind from kFtpNoOperation through
    // kFtpReadFile. The callback returns an empty buffer.
    for (const travok::testing::SharedKitCodeRow& row : travok::testing::kSharedKitCodeRows) {
        for (int32 operation = kFtpNoOperation; operation <= kFtpReadFile; ++operation)
            EXPECT_EQ(GNFtpMapResult(row.code, operation, false, [] { return GBuffer(); }), row.id)
                << row.code << " under kind " << operation;
    }
}

// One failure-text row: kit code, kit text, the ID given to the exception, the full message
// expected, and the server refusal expected.
struct FailureCase {
    const char* name;
    int32 code;
    const char* kitText;
    int32 id;
    const char* message;
    const char* refusal;  // the server's reply the failure carries, if any
};

class FtpFailureText : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FtpFailureText, SaysWhatTheKitToldOfIt)
{
    const FailureCase& c = GetParam();
    // The exception must keep the given ID, and its full message and refusal must match the row
    // exactly.
    const GNException failure = GNFtpFailure(c.id, c.code, GBuffer(c.kitText));
    EXPECT_EQ(failure.GetID(), c.id);
    EXPECT_EQ(failure.GetFullMessageString(), GString(c.message));
    EXPECT_EQ(GNFtpServerRefusal(failure), GString(c.refusal));
}

const FailureCase kFailureCases[] = {
    {"ShortTransfer", 147, "The transfer ended after 10 of 1000 bytes", GNErrorID::kDataInterfaceError,
     "Data interface error: The transfer ended after 10 of 1000 bytes", ""},
    {"LocalFile", 144, "Unable to write the local file /x/a.bin: No space left on device",
     GNErrorID::kLocalFileError,
     "Local file error: Unable to write the local file /x/a.bin: No space left on device", ""},
    {"ReasonWithPlaceholders", 144, "Unable to write %1 %2", GNErrorID::kLocalFileError,
     "Local file error: Unable to write %1 %2", ""},
    {"DataInterfaceWithoutText", 147, "", GNErrorID::kDataInterfaceError, "Data interface error", ""},
    {"ListingOverTheCap", 142, "The server sent a listing of more than 100000 lines",
     GNErrorID::kCommunicationError,
     "Communication error: The server sent a listing of more than 100000 lines", ""},
    {"LineThatIsNoReply", 142, "The server sent a line that is no reply: 021 x",
     GNErrorID::kCommunicationError, "Communication error: The server sent a line that is no reply: 021 x",
     ""},
    {"CommunicationWithoutText", 142, "", GNErrorID::kCommunicationError, "Communication error", ""},
    {"FullDisk", 141, "FTP protocol error: 552 Exceeded storage allocation", GNErrorID::kFTPProtocolError,
     "FTP protocol error: 552 Exceeded storage allocation", "552 Exceeded storage allocation"},
    {"RefusedDataConnection", 141,
     "FTP protocol error: 425 Unable to build data connection: TLS session of data connection not resumed",
     GNErrorID::kFTPProtocolError,
     "FTP protocol error: 425 Unable to build data connection: TLS session of data connection not resumed",
     "425 Unable to build data connection: TLS session of data connection not resumed"},
    {"NotAllowed", 141, "FTP protocol error: 553 Could not create file", GNErrorID::kNoDataConnectionRights,
     "Insufficient access rights to open a data connection", "553 Could not create file"},
    {"MultiLineReply", 141, "FTP protocol error: 451-Local error 451 in processing",
     GNErrorID::kFTPProtocolError, "FTP protocol error: 451-Local error 451 in processing",
     "451-Local error 451 in processing"},
    {"PositiveReplyIsNoRefusal", 141, "FTP protocol error: 226 Done (the transfer ended before it began)",
     GNErrorID::kFTPProtocolError, "FTP protocol error: 226 Done (the transfer ended before it began)", ""},
    {"SocketFailure", 10061, "Connection refused", GNErrorID::kConnectionRefused, "Connection refused", ""},
    // What a terminal or a log would act on is escaped: escape sequences, a bell, the C1 control a
    // terminal takes for the start of a sequence (U+009B), the line separator, bytes that are no UTF-8.
    {"ReplyWithControls", 141,
     "FTP protocol error: 552 full\x1B[2K\x1B[1A\x07 \xC2\x9B"
     "31m \xE2\x80\xA8 \xFF \\",
     GNErrorID::kFTPProtocolError,
     "FTP protocol error: 552 full\\x1B[2K\\x1B[1A\\x07 \\xC2\\x9B31m \\xE2\\x80\\xA8 \\xFF \\\\",
     "552 full\\x1B[2K\\x1B[1A\\x07 \\xC2\\x9B31m \\xE2\\x80\\xA8 \\xFF \\\\"},
    // The kit carries a reply's NUL through its C-string text escaped, the server's backslashes doubled:
    // what it escaped is shown as it stands, never escaped twice.
    {"ReplyEscapedByTheKit", 141, "FTP protocol error: 552 nul\\x00after back\\\\slash \\\\x41",
     GNErrorID::kFTPProtocolError, "FTP protocol error: 552 nul\\x00after back\\\\slash \\\\x41",
     "552 nul\\x00after back\\\\slash \\\\x41"},
    {"LineThatIsNoReplyWithControls", 142, "The server sent a line that is no reply: 021 \x1B[2J",
     GNErrorID::kCommunicationError,
     "Communication error: The server sent a line that is no reply: 021 \\x1B[2J", ""},
};

// This lambda returns a const char*, which converts to the std::string that gtest expects for a
// name.
INSTANTIATE_TEST_SUITE_P(Table, FtpFailureText, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A reply of a MiB (4,000 lines) is told in the 300 characters a person reads, saying that it was
// cut; an escape is never cut in two, and stands for one character.
TEST(FtpFailureReply, ALongReplyIsCutSayingSo)
{
    // Places the escape byte exactly at character 300: "552-" plus 295 'x' makes 299, then the
    // escape. After it come 3999 segments of 205 characters, for 820095 in all. The expected text
    // keeps the whole "\x1B" escape and cuts after it, and the note gives that full count.
    std::string reply = "552-";
    while (reply.size() < 299)
        reply += 'x';
    reply += "\x1B";
    for (int line = 1; line < 4000; ++line)
        reply += " 552-" + std::string(200, 'y');
    const GNException failure =
        GNFtpFailure(GNErrorID::kFTPProtocolError, 141, GBuffer(("FTP protocol error: " + reply).c_str()));
    const std::string shown = GNStringToUTF8(failure.GetFullMessageString()).GetCString();
    const std::string cut = "... (cut: the reply has " + std::to_string(reply.size()) + " characters)";
    EXPECT_EQ(shown, "FTP protocol error: " + reply.substr(0, 299) + "\\x1B" + cut);
}

TEST(FtpRetryRule, RefusesLocalAndFirewallFailuresAndInterrupts)
{
    // Codes 0, 118, 142, 144, 145 and 302 are turned away. The second argument, the interrupt
    // flag, turns away 147, which is otherwise retried like 141.
    for (int32 code : {0, 118, 142, 144, 145, 302})
        EXPECT_FALSE(GNFtpIsRetriable(code, false)) << code;
    EXPECT_FALSE(GNFtpIsRetriable(147, true));
    EXPECT_TRUE(GNFtpIsRetriable(147, false));
    EXPECT_TRUE(GNFtpIsRetriable(141, false));
}

}  // namespace
