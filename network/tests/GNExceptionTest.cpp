#include "foundation/core/GStringTables.h"
#include "network/GNException.h"
#include "network/GNSendEmail.h"
#include "network/tests/NetworkTestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string English(int32 inID)
{
    return Utf8(GetLanguageString(GString("enUS"), inID));
}

std::vector<std::string> Details(const GNException& inException)
{
    std::vector<std::string> details;
    for (const GString& detail : inException.GetDetails())
        details.push_back(Utf8(detail));
    return details;
}

struct RegisteredText {
    int32 id;
    const char* text;
};

class NetworkTexts : public ::testing::TestWithParam<RegisteredText> {
protected:
    static void SetUpTestSuite()
    {
        GNException::RegisterMessages();
        GNSendEmail::RegisterMessages();
    }
};

TEST_P(NetworkTexts, TextOfId)
{
    EXPECT_EQ(English(GetParam().id), GetParam().text);
}

const RegisteredText kTexts[] = {
    {10111000, "General network error"},
    {10111001, "Internal network subsystem error: %1"},
    {10111016, "The operation was canceled by the client"},
    {10111054, "Failed to  load CSFTPL.dll"},
    {10111055, "Failed to  load CSMTPL32.dll"},
    {10111056, "Failed to  load CSMSGL32.dll"},
    {10111088, "Connection refused"},
    {10111104,
     "The requested name is valid, but does not have an IP address at the Domain Name Server.  Please check "
     "the "
     "DNS setup."},
    {10111145, "HTTP protocol error"},
    {10111146, "Failed to load IPWorks.framework"},
    {10111163, "Input stream must have seeking enabled"},
    {10111164, ""},  // one of the three ids without a text
    {10111165, "The server's SFTP draft version is unsupported"},
    {10111175, ""},
    {10111177, ""},
    {10111179, "LDAP bind error %1: %2"},
    {10111207, "Error verifying certificate: %1"},
    {10111238, "Message too short"},
    {99500, "Creating e-mail message"},
    {99509, "Detailed description: \"%1\""},
    {99600, "Error while setting the SMTP server: "},
    {99605, " (error code: %1)"},
    {99606, " or "},
};

INSTANTIATE_TEST_SUITE_P(Selection, NetworkTexts, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<RegisteredText>& info) {
                             return "Id" + std::to_string(info.param.id);
                         });

class NetworkException : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GNException::RegisterMessages(); }
};

TEST_F(NetworkException, ArgumentsFillTheTextAndBecomeDetails)
{
    const GNException failure(10111179, GString("49"), GString("Invalid credentials"));
    EXPECT_EQ(failure.GetID(), 10111179);
    EXPECT_EQ(Utf8(failure.GetMessageString()), "LDAP bind error 49: Invalid credentials");
    EXPECT_EQ(Details(failure), (std::vector<std::string>{"49", "Invalid credentials"}));
}

TEST_F(NetworkException, StatusTextOnlyInTheDetailsWhenTheTextHasNoArgument)
{
    const GNException failure(10111198, GString("certificate has expired"), GString());
    EXPECT_EQ(Utf8(failure.GetMessageString()), "Error verifying certificate");
    EXPECT_EQ(Details(failure), std::vector<std::string>{"certificate has expired"});
    EXPECT_EQ(failure.GetMessage().GetArguments().GetCount(), 1);
}

TEST_F(NetworkException, EmptyFirstTextCountsAndEmptySecondDoesNot)
{
    const GNException failure(10111001, GString(), GString());
    EXPECT_EQ(Details(failure), std::vector<std::string>{""});
    EXPECT_EQ(failure.GetMessage().GetArguments().GetCount(), 1);
    EXPECT_TRUE(GNException(10111088).GetDetails().IsEmpty());
    EXPECT_EQ(Utf8(GNException(10111088).GetMessageString()), "Connection refused");
}

TEST_F(NetworkException, CopiesKeepMessageAndDetails)
{
    try {
        try {
            throw GNException(10111001, GString("9999"), GString());
        } catch (const GException& failure) {
            // Caught as the foundation's exception, the message still carries the argument.
            EXPECT_EQ(Utf8(failure.GetMessageString()), "Internal network subsystem error: 9999");
            throw;
        }
    } catch (const GNException& failure) {
        GNException copy(failure);
        GNException assigned(10111000);
        assigned = copy;
        for (const GNException* each : {&copy, &assigned}) {
            EXPECT_EQ(each->GetID(), 10111001);
            EXPECT_EQ(Utf8(each->GetMessageString()), "Internal network subsystem error: 9999");
            EXPECT_EQ(Details(*each), std::vector<std::string>{"9999"});
        }
    }
}

}  // namespace
