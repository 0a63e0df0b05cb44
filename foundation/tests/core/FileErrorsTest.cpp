/*
 * Tests how system errors become file errors. PMacFileSystemImp maps an errno to a classic
 * negative code and the code to a message ID, and ThrowOSError throws a GSimpleException carrying
 * that ID. GFileSystem calls refuse empty and relative paths. System text that is no UTF-8 is
 * refused as a whole, with its bytes escaped in the message.
 */
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include "foundation/tests/services/FileSystemTestSupport.h"

#include <cerrno>

using filesystemtest::Exists;
using filesystemtest::FileSystemTest;
using filesystemtest::FullMessage;
using filesystemtest::ThrownID;

namespace {

// Each row gives the code that ErrnoToOSError must return for the errno, and the ID that throwing
// that code must carry.
struct ErrnoCase {
    int error;
    int16 code;
    int32 id;
};

class FileErrorsTest : public FileSystemTest {};

TEST_F(FileErrorsTest, CommonErrnoValuesGiveTheirClassicCodeAndMessageId)
{
    const ErrnoCase cases[] = {
        {ENOENT, -43, GErrorID::kNotFound},
        {EEXIST, -48, GErrorID::kDuplicate},
        {EACCES, -5000, GErrorID::kAccessDenied},
        {EPERM, -5000, GErrorID::kAccessDenied},
        {EISDIR, -1302, GErrorID::kIsAFolder},
        {ENOTDIR, -1407, GErrorID::kNotAFolder},
        {ENOSPC, -34, GErrorID::kDiskFull},
        {EROFS, -44, GErrorID::kVolumeLockedByHardware},
        {EBUSY, -47, GErrorID::kBusy},
        {ENOTEMPTY, -47, GErrorID::kBusy},
        {EIO, -36, GErrorID::kIOError},
        {EXDEV, -1303, GErrorID::kDifferentVolumes},
        {EINVAL, -50, GErrorID::kInvalidParameter},
        {EMFILE, -42, GErrorID::kTooManyFilesOpen},
        {ENAMETOOLONG, -1410, GErrorID::kNameTooLong},
    };
    // SCOPED_TRACE adds the errno to any failure inside the loop, since the rows have no names.
    for (const ErrnoCase& entry : cases) {
        SCOPED_TRACE(entry.error);
        EXPECT_EQ(PMacFileSystemImp::ErrnoToOSError(entry.error), entry.code);
        EXPECT_EQ(ThrownID([&] { PMacFileSystemImp::ThrowOSError(entry.code); }), entry.id);
    }
    // 0 means no error and maps to 0; an errno not in the table, such as EHOSTDOWN, falls back to
    // -36, the same code that EIO gets.
    EXPECT_EQ(PMacFileSystemImp::ErrnoToOSError(0), 0);
    EXPECT_EQ(PMacFileSystemImp::ErrnoToOSError(EHOSTDOWN), -36);
}

TEST_F(FileErrorsTest, ClassicCodesMapInTableOrderAndUnknownCodesAreGeneral)
{
    // The table is searched in order; codes not in it, here -52 and -1, give kGeneral.
    const std::pair<int16, int32> cases[] = {{-33, GErrorID::kDirectoryFull},
                                             {-51, GErrorID::kInvalidReferenceNumber},
                                             {-53, GErrorID::kVolumeOffline},
                                             {-503, GErrorID::kDriverDisconnected},
                                             {-1424, GErrorID::kIteratorNotSupported},
                                             {-5000, GErrorID::kAccessDenied},
                                             {-52, GErrorID::kGeneral},
                                             {-1, GErrorID::kGeneral}};
    for (const auto& entry : cases)
        EXPECT_EQ(PMacFileSystemImp::OSErrorToMessageID(entry.first), entry.second) << entry.first;
    EXPECT_EQ(ThrownID([] { PMacFileSystemImp::ThrowOSError(0); }), 0);
    try {
        // Catching GSimpleException checks the exact thrown type, and FAIL marks the case where
        // nothing is thrown.
        PMacFileSystemImp::ThrowOSError(-43);
        FAIL();
    } catch (const GSimpleException& failure) {
        EXPECT_EQ(failure.GetID(), GErrorID::kNotFound);
    }
}

TEST_F(FileErrorsTest, RelativeAndEmptyPathsAreRefusedAndQuietVariantsSayFalse)
{
    for (const char* text : {"", "relative/file.txt"}) {
        GPathName path(text);
        EXPECT_EQ(ThrownID([&] { GFileSystem::CreateFile(path); }), GErrorID::kInvalidPath);
        EXPECT_EQ(ThrownID([&] { GFileSystem::IsFolder(path); }), GErrorID::kInvalidPath);
        // For the same paths, the existence checks and TryDeleteFile answer false instead of
        // throwing.
        EXPECT_FALSE(GFileSystem::FileExists(path));
        EXPECT_FALSE(GFileSystem::FolderExists(path));
        EXPECT_FALSE(GFileSystem::TryDeleteFile(path));
    }
    // The refused CreateFile left no item behind.
    EXPECT_FALSE(Exists("relative"));
}

// System bytes become a path whole or not at all: a path cut at its first byte that is no UTF-8
// would name another item (the folder above, for a program in "a\xE9/b").
TEST_F(FileErrorsTest, SystemTextThatIsNoUTF8IsRefusedNamingItsBytes)
{
    for (const std::string text : {"/tmp/a\xE9/b", "/tmp/\xC0\xAE\xC0\xAE/x", "/tmp/cut\xE2\x82"}) {
        std::string message;
        try {
            PMacFileSystemImp::FromSystemText(text);
        } catch (const GException& failure) {
            EXPECT_EQ(failure.GetID(), GErrorID::kBadName);
            message = FullMessage(failure);
        }
        // The message quotes the input as EscapedText shows it, so the bad bytes appear as escapes
        // and not as raw bytes.
        EXPECT_NE(message.find("\"" + PMacFileSupport::EscapedText(text) + "\" is no valid UTF-8 text"),
                  std::string::npos)
            << message;
    }
    const std::string text = "/tmp/caf\xC3\xA9/b";
    // Valid UTF-8 goes through FromSystemText and back to the very same bytes.
    EXPECT_EQ(PMacFileSystemImp::ToSystemText(PMacFileSystemImp::FromSystemText(text)), text);
}

}  // namespace
