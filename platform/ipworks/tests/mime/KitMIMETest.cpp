// The MIME component through its entry points, with real message files.
#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/mime/KitMIME.h"
#include "platform/ipworks/mime/KitMultipartDecoder.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

namespace Property = IPWorks::MIMENumbers::Property;

// Owns one MIME handle from construction to destruction. Copying is deleted so the handle is
// destroyed exactly once.
class MIMEHandle {
public:
    MIMEHandle() : mHandle(IPWorks_MIME_Create(nullptr, nullptr)) {}
    ~MIMEHandle() { IPWorks_MIME_Destroy(mHandle); }
    MIMEHandle(const MIMEHandle&) = delete;
    MIMEHandle& operator=(const MIMEHandle&) = delete;

    int Decode(const std::string& inHeaders, const std::string& inPath)
    {
        // The return codes of both Set calls are ignored. The result of Decode reports any
        // problem, and the message path is passed with its length.
        IPWorks_MIME_Set(mHandle, Property::kHeadersText, 0, inHeaders.c_str(), 0);
        IPWorks_MIME_Set(mHandle, Property::kMessage, 0, inPath.data(), static_cast<int>(inPath.size()));
        return IPWorks_MIME_Do(mHandle, IPWorks::MIMENumbers::Method::kDecode, 0, nullptr, nullptr, nullptr);
    }
    // A text property of a part with its length, and whether the kit gave one.
    bool Text(int inProperty, int inIndex, std::string& outText)
    {
        int length = 0;
        // Get writes the text's length into length. The string is built from that length rather
        // than from a terminating zero.
        const void* text = IPWorks_MIME_Get(mHandle, inProperty, inIndex, &length, nullptr);
        outText = text != nullptr
                      ? std::string(static_cast<const char*>(text), static_cast<std::size_t>(length))
                      : std::string();
        // Success is judged by the last error code, not by the pointer. A part without a decoded
        // file gives empty text and still succeeds.
        return IPWorks_MIME_GetLastErrorCode(mHandle) == IPWORKS_OK;
    }
    int LastErrorCode() { return IPWorks_MIME_GetLastErrorCode(mHandle); }
    int Config(const std::string& inSetting)
    {
        // Config with one value sets a "name=value" pair. Its length entry is 0, as Do takes the
        // text up to its terminating zero.
        void* values[] = {const_cast<char*>(inSetting.c_str())};
        int lengths[] = {0};
        return IPWorks_MIME_Do(mHandle, IPWorks::MIMENumbers::Method::kConfig, 1, values, lengths, nullptr);
    }
    void* Handle() const { return mHandle; }

private:
    void* mHandle;
};

TEST(KitMIME, PropertiesHaveTheKindsOfTheNumbers)
{
    EXPECT_TRUE(IPWorksKit::MIMEComponent::Table().MatchesKinds(IPWorks::MIMENumbers::kProperties));
}

// A part without a file name that outgrows memory goes to a file; its text is handed out whole
// up to the text limit and refused beyond it, never cut.
TEST(KitMIME, LargePartsWithoutFileNameGoToAFileAndAreNeverCut)
{
    travok::testing::TemporaryFolder folder("kitmime");
    // The medium part is 10 bytes over the memory limit, so it goes to a file. The large part is 1
    // byte over the text limit, so its text is refused.
    const std::string medium(IPWorksKit::MIMEComponent::kMemoryPartLimit + 10, 'm');
    const std::string large(static_cast<std::size_t>(IPWorksKit::MIMEComponent::kTextPartLimit) + 1, 'l');
    // The body holds three form-data parts with boundary "b": small (index 0), medium (1) and
    // large (2). It ends with the closing "--b--".
    std::ofstream(folder.File("body"), std::ios::binary)
        << "--b\r\nContent-Disposition: form-data; name=small\r\n\r\ns\r\n"
        << "--b\r\nContent-Disposition: form-data; name=medium\r\n\r\n"
        << medium << "\r\n--b\r\nContent-Disposition: form-data; name=large\r\n\r\n"
        << large << "\r\n--b--\r\n";
    MIMEHandle mime;
    ASSERT_EQ(mime.Decode("Content-Type: multipart/form-data; boundary=b", folder.File("body")), IPWORKS_OK);

    std::string text;
    // The small part stays in memory, so its decoded-file name is empty.
    EXPECT_TRUE(mime.Text(Property::kPartDecodedFile, 0, text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(mime.Text(Property::kPartDecodedFile, 1, text));
    EXPECT_NE(text, "");
    // Its text is read back from the file whole, every one of the medium bytes.
    EXPECT_TRUE(mime.Text(Property::kPartText, 1, text));
    EXPECT_EQ(text, medium);
    // Part 2 is refused with kPartTooLarge and no text, rather than a cut-off piece.
    EXPECT_FALSE(mime.Text(Property::kPartText, 2, text));
    EXPECT_EQ(mime.LastErrorCode(), IPWorksKit::Mime::kPartTooLarge);
    EXPECT_EQ(text, "");
    // Index 3 is past the three parts.
    EXPECT_FALSE(mime.Text(Property::kPartName, 3, text));
    EXPECT_EQ(mime.LastErrorCode(), IPWorksKit::Mime::kInvalidPartIndex);
}

TEST(KitMIME, TempFolderThatDoesNotExistIsAnError)
{
    travok::testing::TemporaryFolder folder("kitmime");
    std::ofstream(folder.File("body"), std::ios::binary)
        << "--b\r\nContent-Disposition: form-data; name=f; filename=a\r\n\r\nx\r\n--b--\r\n";
    MIMEHandle mime;
    // TempFilePath points at a folder that does not exist. The part with a file name must be
    // written there, so the decode fails with kCannotCreateFile.
    ASSERT_EQ(mime.Config("TempFilePath=" + folder.File("missing")), IPWORKS_OK);
    EXPECT_EQ(mime.Decode("Content-Type: multipart/form-data; boundary=b", folder.File("body")),
              IPWorksKit::Mime::kCannotCreateFile);
    // A failed decode leaves no parts behind.
    EXPECT_EQ(IPWorks_MIME_Get(mime.Handle(), Property::kPartCount, 0, nullptr, nullptr), nullptr);
}

}  // namespace
