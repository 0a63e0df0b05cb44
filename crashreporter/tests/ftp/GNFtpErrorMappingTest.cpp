#include "crashreporter/ftp/GNFtpErrorMapping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MappingCase {
    const char* name;
    int32 code;
    int32 operation;
    bool interrupted;
    const char* lastError;
    bool passive;
    int32 expected;
};

class FtpErrorMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(FtpErrorMapping, GivesTheMessageID)
{
    const MappingCase& c = GetParam();
    bool textRead = false;
    const int32 id = GNFtpMapResult(
        c.code, c.operation, c.interrupted,
        [&] {
            textRead = true;
            return GBuffer(c.lastError);
        },
        [&] { return c.passive; });
    EXPECT_EQ(id, c.expected);
    // The last error is read for protocol errors only, and never after an interrupt.
    EXPECT_EQ(textRead, c.code == 141 && !c.interrupted);
}

const MappingCase kMappingCases[] = {
    {"InterruptWins", 147, kFtpWriteFile, true, "", false, 10111172},
    {"InterruptWinsOverProtocolError", 141, kFtpNoOperation, true, "550 x", false, 10111172},
    {"Reply550", 141, kFtpNoOperation, false, "FTP protocol error: 550 No such file.", false, 10111027},
    {"Reply450", 141, kFtpNoOperation, false, "FTP protocol error: 450 Busy.", false, 10111027},
    {"Reply530WithoutPrefix", 141, kFtpLogOn, false, "530 Login incorrect.", false, 10111026},
    {"Reply425Passive", 141, kFtpNoOperation, false, "425 Can't open data connection.", true, 10111174},
    {"Reply425Active", 141, kFtpNoOperation, false, "425 Can't open data connection.", false, 10111110},
    {"Reply500", 141, kFtpNoOperation, false, "500 Unknown command.", false, 10111031},
    {"Reply502", 141, kFtpNoOperation, false, "502 Not implemented.", false, 10111031},
    {"Reply553", 141, kFtpNoOperation, false, "553 Not allowed.", false, 10111052},
    {"Reply554", 141, kFtpNoOperation, false, "554 Bad REST.", false, 10111203},
    {"Reply421", 141, kFtpNoOperation, false, "421 Closing.", false, 10111110},
    {"NoReplyText", 141, kFtpWriteFile, false, "", false, 10111110},
    {"PrefixAnywhere", 141, kFtpNoOperation, false, "FTP protocol error: FTP protocol error: 550 x", false,
     10111027},
    {"DataInterfaceAnyKind", 147, kFtpReadFile, false, "", false, 10111113},
    {"UnknownUnderConnect", 103, kFtpConnect, false, "", false, 10111004},
    {"UnknownUnderLogOn", 103, kFtpLogOn, false, "", false, 10111026},
    {"UnknownUnderBinaryMode", 103, kFtpBinaryMode, false, "", false, 10111057},
    {"UnknownUnderWrite", 103, kFtpWriteFile, false, "", false, 10111035},
    {"UnknownUnderRead", 103, kFtpReadFile, false, "", false, 10111006},
    {"UnknownUnderNoOperation", 103, kFtpNoOperation, false, "", false, 10111001},
    {"UnknownUnderKindSix", 149, 6, false, "", false, 10111001},
    {"UnknownUnderNegativeKind", 1106, -1, false, "", false, 10111001},
    {"GeneralWhateverTheKind", 105, kFtpWriteFile, false, "", false, 10111001},
    {"TimedOut", 201, kFtpLogOn, false, "", false, 10111010},
    {"LocalFileExists", 148, kFtpReadFile, false, "", false, 10111190},
    {"NotConnected", 1117, kFtpWriteFile, false, "", false, 10111131},
    {"ConnectionDropped", 1120, kFtpWriteFile, false, "", false, 10111132},
    {"SocketRangeStart", 10035, kFtpNoOperation, false, "", false, 10111062},
    {"SocketTimedOut", 10060, kFtpNoOperation, false, "", false, 10111087},
    {"SocketRefused", 10061, kFtpLogOn, false, "", false, 10111088},
    {"SocketRangeEnd", 10071, kFtpNoOperation, false, "", false, 10111098},
    {"SocketGeneral", 10091, kFtpConnect, false, "", false, 10111001},
    {"HostNotFound", 11001, kFtpLogOn, false, "", false, 10111101},
    {"NameServiceRangeEnd", 11004, kFtpLogOn, false, "", false, 10111104},
    {"BetweenSocketCodes", 10005, kFtpWriteFile, false, "", false, 10111035},
};

INSTANTIATE_TEST_SUITE_P(Table, FtpErrorMapping, ::testing::ValuesIn(kMappingCases),
                         [](const ::testing::TestParamInfo<MappingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FtpRetryRule, RefusesLocalAndFirewallFailuresAndInterrupts)
{
    for (int32 code : {0, 118, 142, 144, 145, 302})
        EXPECT_FALSE(GNFtpIsRetriable(code, false)) << code;
    EXPECT_FALSE(GNFtpIsRetriable(147, true));
    EXPECT_TRUE(GNFtpIsRetriable(147, false));
    EXPECT_TRUE(GNFtpIsRetriable(141, false));
}

}  // namespace
