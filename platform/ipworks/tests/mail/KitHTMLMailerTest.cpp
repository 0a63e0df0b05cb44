// The kit's mailer through its entry points: what it refuses before it connects to anything.
#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/mail/KitHTMLMailer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

namespace Property = IPWorks::HTMLMailerNumbers::Property;
namespace Method = IPWorks::HTMLMailerNumbers::Method;

class KitMailer : public ::testing::Test {
protected:
    void SetUp() override { mMailer = IPWorks_HTMLMailer_Create(nullptr, nullptr); }
    void TearDown() override { IPWorks_HTMLMailer_Destroy(mMailer); }

    // SetText hands the text pointer to the kit with a length of 0 and an index. The index only
    // matters for indexed properties, such as one attachment's file or name.
    int SetText(int inProperty, const char* inText, int inIndex = 0)
    {
        return IPWorks_HTMLMailer_Set(mMailer, inProperty, inIndex, inText, 0);
    }
    // SetInt packs the integer into the pointer argument through intptr_t. Integer properties go
    // through the same Set entry point, and Get hands them back the same way.
    int SetInt(int inProperty, int inValue)
    {
        return IPWorks_HTMLMailer_Set(mMailer, inProperty, 0, reinterpret_cast<void*>(intptr_t{inValue}), 0);
    }
    // Do calls a method with no arguments, so it suits every method these tests use except Config.
    int Do(int inMethod) { return IPWorks_HTMLMailer_Do(mMailer, inMethod, 0, nullptr, nullptr, nullptr); }
    std::string LastError() { return IPWorks_HTMLMailer_GetLastError(mMailer); }

    void* mMailer = nullptr;
};

// The component's property table must give each property the same kind as the published numbers. A
// mismatch would make Set and Get read the pointer argument as the wrong type.
TEST_F(KitMailer, PropertiesHaveTheKindsOfTheNumbers)
{
    EXPECT_TRUE(
        IPWorksKit::HTMLMailerComponent::Table().MatchesKinds(IPWorks::HTMLMailerNumbers::kProperties));
}

TEST_F(KitMailer, LineBreaksInHeaderTextsAreRefused)
{
    // A CR LF in any header-bound text would start a new header line, such as the Bcc in the
    // sample. So each of these properties refuses the value, and the last error says why.
    for (int property : {Property::kFrom, Property::kSendTo, Property::kSubject, Property::kMailServer}) {
        EXPECT_EQ(SetText(property, "a\r\nBcc: e@x.test"), IPWORKS_ERROR_INVALID_VALUE) << property;
        EXPECT_NE(LastError().find("line breaks"), std::string::npos);
    }
    // The count is set to 1 first so that index 0 exists for the attachment name. A bare LF is
    // refused there too, not only CR LF.
    ASSERT_EQ(SetInt(Property::kAttachmentCount, 1), IPWORKS_OK);
    EXPECT_EQ(SetText(Property::kAttachmentName, "x\ny"), IPWORKS_ERROR_INVALID_VALUE);
    // The body is sent in base64: line breaks are its own.
    EXPECT_EQ(SetText(Property::kMessageText, "<p>a</p>\r\n<p>b</p>"), IPWORKS_OK);
}

TEST_F(KitMailer, AttachmentIndexesAreChecked)
{
    // With a count of 2, only indexes 0 and 1 exist. Index 2 returns code 170 and leaves the
    // stored files as they were, as the read-back of index 1 shows.
    ASSERT_EQ(SetInt(Property::kAttachmentCount, 2), IPWORKS_OK);
    EXPECT_EQ(SetText(Property::kAttachmentFile, "/tmp/a", 1), IPWORKS_OK);
    EXPECT_EQ(SetText(Property::kAttachmentFile, "/tmp/b", 2), 170);
    EXPECT_STREQ(static_cast<const char*>(
                     IPWorks_HTMLMailer_Get(mMailer, Property::kAttachmentFile, 1, nullptr, nullptr)),
                 "/tmp/a");
    // Integer properties come back packed in the returned pointer, so the count is unpacked with
    // reinterpret_cast.
    EXPECT_EQ(reinterpret_cast<intptr_t>(
                  IPWorks_HTMLMailer_Get(mMailer, Property::kAttachmentCount, 0, nullptr, nullptr)),
              2);
}

TEST_F(KitMailer, PasswordCannotBeReadBack)
{
    EXPECT_EQ(SetText(Property::kPassword, "secret"), IPWORKS_OK);
    // The write-only password gives a null pointer on Get and records IPWORKS_ERROR_WRITE_ONLY as
    // the last error code.
    EXPECT_EQ(IPWorks_HTMLMailer_Get(mMailer, Property::kPassword, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(IPWorks_HTMLMailer_GetLastErrorCode(mMailer), IPWORKS_ERROR_WRITE_ONLY);
}

// Each step fills in one more part, and the next call reports the next missing one. Connect fails
// without a server (163). Send fails without a sender (164). It also fails with no recipient or an
// unparsable one (165). Finally it fails on an attachment file that cannot be read (302), whose
// path appears in the message. None of these steps connects to anything.
TEST_F(KitMailer, MissingPartsAreRefusedBeforeConnecting)
{
    EXPECT_EQ(Do(Method::kConnect), 163);
    EXPECT_EQ(SetText(Property::kMailServer, "127.0.0.1"), IPWORKS_OK);
    EXPECT_EQ(Do(Method::kSend), 164);
    EXPECT_EQ(SetText(Property::kFrom, "b@x.test"), IPWORKS_OK);
    EXPECT_EQ(Do(Method::kSend), 165);
    EXPECT_EQ(SetText(Property::kSendTo, "not an address"), IPWORKS_OK);
    EXPECT_EQ(Do(Method::kSend), 165);
    EXPECT_EQ(SetText(Property::kSendTo, "a@x.test"), IPWORKS_OK);
    ASSERT_EQ(SetInt(Property::kAttachmentCount, 1), IPWORKS_OK);
    ASSERT_EQ(SetText(Property::kAttachmentFile, "/nonexistent/file"), IPWORKS_OK);
    EXPECT_EQ(Do(Method::kSend), 302);
    EXPECT_NE(LastError().find("/nonexistent/file"), std::string::npos);
    // Reset forgets the message and keeps the server.
    EXPECT_EQ(Do(Method::kReset), IPWORKS_OK);
    EXPECT_EQ(reinterpret_cast<intptr_t>(
                  IPWorks_HTMLMailer_Get(mMailer, Property::kAttachmentCount, 0, nullptr, nullptr)),
              0);
    EXPECT_STREQ(
        static_cast<const char*>(IPWorks_HTMLMailer_Get(mMailer, Property::kMailServer, 0, nullptr, nullptr)),
        "127.0.0.1");
    // Disconnect returns OK even though no connection was ever opened.
    EXPECT_EQ(Do(Method::kDisconnect), IPWORKS_OK);
}

TEST_F(KitMailer, SettingsAreReadAndWritten)
{
    // One argument to Config sets a "name=value" pair. Two arguments read a value: the kit writes
    // it into the second slot.
    void* set[1] = {const_cast<char*>("OverrideFilename=true")};
    EXPECT_EQ(IPWorks_HTMLMailer_Do(mMailer, Method::kConfig, 1, set, nullptr, nullptr), IPWORKS_OK);
    void* get[2] = {const_cast<char*>("OverrideFilename"), nullptr};
    EXPECT_EQ(IPWorks_HTMLMailer_Do(mMailer, Method::kConfig, 2, get, nullptr, nullptr), IPWORKS_OK);
    // The value is read back as "True" although it was set as "true".
    EXPECT_STREQ(static_cast<const char*>(get[1]), "True");
    // A port of 70000 is outside the 16-bit port range, and a negative time-out is refused as
    // well.
    EXPECT_EQ(SetInt(Property::kMailPort, 70000), IPWORKS_ERROR_INVALID_VALUE);
    EXPECT_EQ(SetInt(Property::kTimeout, -1), IPWORKS_ERROR_INVALID_VALUE);
}

}  // namespace
