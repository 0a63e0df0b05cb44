#include "FileSystemTestSupport.h"

#include <cerrno>

using namespace filesystemtest;

namespace {

struct ErrnoCase {
    int error;
    int16 code;
    int32 id;
};

class FileErrorsTest : public FileSystemTest {};

TEST_F(FileErrorsTest, CommonErrnoValuesGiveTheirClassicCodeAndMessageId)
{
    const ErrnoCase cases[] = {
        {ENOENT, -43, 40010},    {EEXIST, -48, 40015},   {EACCES, -5000, 40064},
        {EPERM, -5000, 40064},   {EISDIR, -1302, 40032}, {ENOTDIR, -1407, 40044},
        {ENOSPC, -34, 40001},    {EROFS, -44, 40011},    {EBUSY, -47, 40014},
        {ENOTEMPTY, -47, 40014}, {EIO, -36, 40003},      {EXDEV, -1303, 40033},
        {EINVAL, -50, 40017},    {EMFILE, -42, 40009},   {ENAMETOOLONG, -1410, 40046},
    };
    for (const ErrnoCase& entry : cases) {
        SCOPED_TRACE(entry.error);
        EXPECT_EQ(PMacFileSystemImp::ErrnoToOSError(entry.error), entry.code);
        EXPECT_EQ(ThrownID([&] { PMacFileSystemImp::ThrowOSError(entry.code); }), entry.id);
    }
    EXPECT_EQ(PMacFileSystemImp::ErrnoToOSError(0), 0);
    EXPECT_EQ(PMacFileSystemImp::ErrnoToOSError(EHOSTDOWN), -36);
}

TEST_F(FileErrorsTest, ClassicCodesMapInTableOrderAndUnknownCodesAreGeneral)
{
    const std::pair<int16, int32> cases[] = {{-33, 40000},   {-51, 40018},   {-53, 40019}, {-503, 40029},
                                             {-1424, 40051}, {-5000, 40064}, {-52, 2450},  {-1, 2450}};
    for (const auto& entry : cases)
        EXPECT_EQ(PMacFileSystemImp::OSErrorToMessageID(entry.first), entry.second) << entry.first;
    EXPECT_EQ(ThrownID([] { PMacFileSystemImp::ThrowOSError(0); }), 0);
    try {
        PMacFileSystemImp::ThrowOSError(-43);
        FAIL();
    } catch (const GSimpleException& failure) {
        EXPECT_EQ(failure.GetID(), 40010);
    }
}

TEST_F(FileErrorsTest, RelativeAndEmptyPathsAreRefusedAndQuietVariantsSayFalse)
{
    for (const char* text : {"", "relative/file.txt"}) {
        GPathName path(text);
        EXPECT_EQ(ThrownID([&] { GFileSystem::CreateFile(path); }), 40068);
        EXPECT_EQ(ThrownID([&] { GFileSystem::IsFolder(path); }), 40068);
        EXPECT_FALSE(GFileSystem::FileExists(path));
        EXPECT_FALSE(GFileSystem::FolderExists(path));
        EXPECT_FALSE(GFileSystem::TryDeleteFile(path));
    }
    EXPECT_FALSE(Exists("relative"));
}

}  // namespace
