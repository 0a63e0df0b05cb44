/*
 * Checks the network library's registered message texts and the behaviour of its exception type. A
 * parameterised suite registers the exception and e-mail message sets once. It then compares the
 * English text of selected ids, including ids whose expected text is empty. A second suite builds
 * exceptions with no, one or two argument texts and checks how those arguments fill the message
 * and which of them become details. It also checks that copy construction, assignment and
 * rethrowing through the base exception type keep the id, message and details.
 */
#include "foundation/core/GStringTables.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNSendEmail.h"
#include "network/tests/NetworkTestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Asks for the "enUS" table by name rather than the current language. The expected English texts
// therefore hold whatever language the machine runs in.
std::string English(int32 inID)
{
    return Utf8(GetLanguageString(GString("enUS"), inID));
}

// Keeps the details in their order, so comparing the vectors also checks the order.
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
    // Runs once before any case of the suite, and the cases only read the registered tables.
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

// Texts are compared byte for byte, spacing included. An entry with "" expects an empty string
// back for that id.
const RegisteredText kTexts[] = {
    {GNErrorID::kGeneral, "General network error"},
    {GNErrorID::kInternal, "Internal network subsystem error: %1"},
    {GNErrorID::kCanceledByClient, "The operation was canceled by the client"},
    {GNErrorID::kCannotLoadCSFTPL, "Failed to  load CSFTPL.dll"},
    {GNErrorID::kCannotLoadCSMTPL32, "Failed to  load CSMTPL32.dll"},
    {GNErrorID::kCannotLoadCSMSGL32, "Failed to  load CSMSGL32.dll"},
    {GNErrorID::kConnectionRefused, "Connection refused"},
    {GNErrorID::kNoAddressForName,
     "The requested name is valid, but does not have an IP address at the Domain Name Server.  Please check "
     "the "
     "DNS setup."},
    {GNErrorID::kHTTPProtocolError, "HTTP protocol error"},
    {GNErrorID::kCannotOpenFile, "Could not open file %1"},
    {GNErrorID::kCannotLoadIPWorksFramework, "Failed to load IPWorks.framework"},
    {GNErrorID::kStreamNotSeekable, "Input stream must have seeking enabled"},
    {GNErrorID::kStreamNotSeekable + 1, ""},  // one of the three ids without a text
    {GNErrorID::kUnsupportedSFTPVersion, "The server's SFTP draft version is unsupported"},
    {GNErrorID::kPassiveNotSupported + 1, ""},
    {GNErrorID::kCannotLoadSSHLibrary + 1, ""},
    {GNErrorID::kLDAPBindError, "LDAP bind error %1: %2"},
    {GNErrorID::kCertificateVerificationFailedWithReason, "Error verifying certificate: %1"},
    {GNErrorID::kUDPMessageTooShort, "Message too short"},
    {99500, "Creating e-mail message"},
    {99509, "Detailed description: \"%1\""},
    {99600, "Error while setting the SMTP server: "},
    {99605, " (error code: %1)"},
    {99606, " or "},
};

INSTANTIATE_TEST_SUITE_P(Selection, NetworkTexts, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<RegisteredText>& info) {
                             // Names each case after its id, such as Id99500, so a failing case
                             // shows which id it checked. Ids must differ, because gtest refuses
                             // two parameters with the same name.
                             return "Id" + std::to_string(info.param.id);
                         });

class NetworkException : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GNException::RegisterMessages(); }
};

TEST_F(NetworkException, ArgumentsFillTheTextAndBecomeDetails)
{
    const GNException failure(GNErrorID::kLDAPBindError, GString("49"), GString("Invalid credentials"));
    EXPECT_EQ(failure.GetID(), GNErrorID::kLDAPBindError);
    // The two arguments fill %1 and %2 in order.
    EXPECT_EQ(Utf8(failure.GetMessageString()), "LDAP bind error 49: Invalid credentials");
    EXPECT_EQ(Details(failure), (std::vector<std::string>{"49", "Invalid credentials"}));
}

TEST_F(NetworkException, StatusTextOnlyInTheDetailsWhenTheTextHasNoArgument)
{
    // The text of kCertificateVerificationFailed has no %1. The status still counts as one
    // argument and one detail, but the message shows only the bare text.
    const GNException failure(GNErrorID::kCertificateVerificationFailed, GString("certificate has expired"),
                              GString());
    EXPECT_EQ(Utf8(failure.GetMessageString()), "Error verifying certificate");
    EXPECT_EQ(Details(failure), std::vector<std::string>{"certificate has expired"});
    EXPECT_EQ(failure.GetMessage().GetArguments().GetCount(), 1);
}

TEST_F(NetworkException, EmptyFirstTextCountsAndEmptySecondDoesNot)
{
    // An empty first argument still counts as one argument and one empty detail, while an empty
    // second argument is dropped. With no arguments at all there are no details.
    const GNException failure(GNErrorID::kInternal, GString(), GString());
    EXPECT_EQ(Details(failure), std::vector<std::string>{""});
    EXPECT_EQ(failure.GetMessage().GetArguments().GetCount(), 1);
    EXPECT_TRUE(GNException(GNErrorID::kConnectionRefused).GetDetails().IsEmpty());
    EXPECT_EQ(Utf8(GNException(GNErrorID::kConnectionRefused).GetMessageString()), "Connection refused");
}

TEST_F(NetworkException, CopiesKeepMessageAndDetails)
{
    try {
        try {
            throw GNException(GNErrorID::kInternal, GString("9999"), GString());
        } catch (const GException& failure) {
            // Caught as the foundation's exception, the message still carries the argument.
            EXPECT_EQ(Utf8(failure.GetMessageString()), "Internal network subsystem error: 9999");
            // throw; rethrows the original GNException object rather than a copy cut down to
            // GException, so the outer handler can still catch it as GNException.
            throw;
        }
    } catch (const GNException& failure) {
        GNException copy(failure);
        GNException assigned(GNErrorID::kGeneral);
        // Assigning over an exception with a different id must replace its id, message and details
        // too. The loop runs the same three checks on the copy and on the assigned object.
        assigned = copy;
        for (const GNException* each : {&copy, &assigned}) {
            EXPECT_EQ(each->GetID(), GNErrorID::kInternal);
            EXPECT_EQ(Utf8(each->GetMessageString()), "Internal network subsystem error: 9999");
            EXPECT_EQ(Details(*each), std::vector<std::string>{"9999"});
        }
    }
}

}  // namespace
