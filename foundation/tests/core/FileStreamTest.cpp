/*
 * Exercises the file input and output streams, and the UNIX file object beneath them, against real
 * files in a per-test temporary folder. Each test acts through the stream classes and then checks
 * the outcome with the plain ReadFile/WriteFile helpers or stat, so bytes on disk, mode bits and
 * thrown exceptions are judged apart from the streams themselves. Covered are end of file, clones
 * with their own read positions (also on several threads), skipping and seeking, overwriting
 * versus truncating, creation of missing folders under the umask, delete-on-close, ownership of a
 * file object handed to a stream, and how PUNIXSystemException reports errno.
 */
#include "foundation/core/GBuffer.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GFileInStream.h"
#include "foundation/core/GFileOutStream.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/PUNIXSystemException.h"

#include "foundation/tests/TestBytes.h"
#include "foundation/tests/core/FileTestSupport.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using filetest::Path;
using filetest::ReadFile;
using filetest::WriteFile;
using foundationtest::Text;

namespace {

// Turns one Read into a string: a negative result, which the tests treat as end of file, becomes
// the marker "<end>". Otherwise it becomes the bytes Read left in the buffer, up to inCount of
// them.
std::string ReadSome(GInStream& ioStream, int32 inCount)
{
    GBuffer out;
    return ioStream.Read(out, inCount) < 0 ? "<end>" : Text(out);
}

// Wraps the string's bytes in a GBuffer and passes on Write's result, which the tests compare with
// the number of bytes written.
int32 WriteText(GOutStream& ioStream, const std::string& inText)
{
    return ioStream.Write(GBuffer(inText.data(), int32(inText.size())));
}

// gtest builds a new fixture for each test, so every test works in its own mFolder.
// mFolder.File(name) yields paths inside it.
class FileStreamTest : public ::testing::Test {
protected:
    travok::testing::TemporaryFolder mFolder{"file-streams"};
};

TEST_F(FileStreamTest, EmptyFileEndsAtOnce)
{
    WriteFile(mFolder.File("empty"), "");
    GFileInStream stream(Path(mFolder.File("empty")));
    GBuffer out("junk");
    // An empty file reports end (-1) on the first Read, and the read also clears whatever the
    // buffer held before.
    EXPECT_EQ(stream.Read(out, 10), -1);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST_F(FileStreamTest, ClonesReadAtTheirOwnPositions)
{
    WriteFile(mFolder.File("data"), "0123456789");
    GFileInStream first(Path(mFolder.File("data")));
    // The clone is taken before any read, so it starts at 0 however far the original moves later.
    std::unique_ptr<GInStream> second(first.Clone());
    EXPECT_EQ(ReadSome(first, 3), "012");
    EXPECT_EQ(ReadSome(*second, 2), "01");
    EXPECT_EQ(ReadSome(first, 3), "345");
    // The original has read 6 bytes by now, so this clone starts at offset 6 and reads "67".
    std::unique_ptr<GInStream> third(first.Clone());
    EXPECT_EQ(ReadSome(*third, 2), "67");
    // The second clone resumes at its own offset 2; asking for 20 yields the remaining 8 bytes
    // without an error.
    EXPECT_EQ(ReadSome(*second, 20), "23456789");
    EXPECT_EQ(ReadSome(first, 20), "6789");
    EXPECT_EQ(ReadSome(first, 20), "<end>");
    // Rewind sends the original back to offset 0 even after it has hit the end.
    first.Rewind();
    EXPECT_EQ(ReadSome(first, 1), "0");
}

TEST_F(FileStreamTest, ClonesReadOnSeveralThreads)
{
    std::string data;
    // 20000 bytes cycling through the alphabet, so a chunk read from the wrong offset would show
    // up as a mismatch.
    for (int i = 0; i < 20000; ++i)
        data += char('a' + i % 26);
    WriteFile(mFolder.File("big"), data);
    GFileInStream original(Path(mFolder.File("big")));
    std::vector<std::unique_ptr<GInStream>> clones;
    for (int i = 0; i < 4; ++i)
        clones.emplace_back(original.Clone());
    std::vector<std::string> results(clones.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < clones.size(); ++i) {
        // Each thread touches only its own clone and its own results slot, so the test itself
        // needs no locking.
        threads.emplace_back([&clones, &results, i] {
            GBuffer out;
            // Chunk sizes 333 to 336 differ per thread, so the clones' reads fall at different
            // offsets. The loop ends when Read returns 0 or the negative end marker.
            while (clones[i]->Read(out, 333 + int32(i)) > 0)
                results[i] += Text(out);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const std::string& result : results)
        EXPECT_EQ(result, data);
}

TEST_F(FileStreamTest, SkipStopsAtTheEnd)
{
    WriteFile(mFolder.File("ten"), "0123456789");
    GFileInStream stream(Path(mFolder.File("ten")));
    // Skip returns the number of bytes actually skipped: asking for 100 in a 10-byte file gives 10
    // and leaves the stream at the end.
    EXPECT_EQ(stream.Skip(100), 10);
    EXPECT_EQ(ReadSome(stream, 1), "<end>");
    stream.Rewind();
    EXPECT_EQ(stream.Skip(4), 4);
    EXPECT_EQ(ReadSome(stream, 2), "45");
}

TEST_F(FileStreamTest, MissingFileCannotBeReadAndTheMessageNamesIt)
{
    const std::string path = mFolder.File("missing");
    try {
        // Opening a missing file for reading throws from the constructor, so FAIL is reached only
        // if no exception is thrown.
        GFileInStream stream(Path(path));
        FAIL() << "opened a missing file";
    } catch (const PUNIXSystemException& exception) {
        EXPECT_EQ(exception.GetErrorNumber(), ENOENT);
        EXPECT_EQ(exception.GetID(), GErrorID::kUNIXSystemError);
        // The full message is converted to UTF-8 bytes so it can be searched for the file name
        // "missing".
        const GBuffer message = exception.GetFullMessageString().ToBuffer(GUTF8Encoding::GetDefault());
        EXPECT_NE(Text(message).find("missing"), std::string::npos) << Text(message);
    }
}

TEST_F(FileStreamTest, RelativePathsAreRefused)
{
    try {
        // A relative path is refused with kInvalidPath. The second argument is the truncate flag,
        // as WritingReplacesOrTruncates shows.
        GFileOutStream stream(Path("relative/file"), true);
        FAIL() << "opened a relative path";
    } catch (const GException& exception) {
        EXPECT_EQ(exception.GetID(), GErrorID::kInvalidPath);
    }
}

TEST_F(FileStreamTest, AFolderIsNoFileToWrite)
{
    // The file system refuses to make a file where a folder is.
    EXPECT_THROW(GFileOutStream(Path(mFolder.Path()), false), GException);
    // Building an input stream on a folder succeeds; the failure only appears as a system
    // exception on the first Read.
    GFileInStream folder(Path(mFolder.Path()));
    GBuffer out;
    EXPECT_THROW(folder.Read(out, 1), PUNIXSystemException);
}

TEST_F(FileStreamTest, WritingReplacesOrTruncates)
{
    const std::string path = mFolder.File("ten");
    WriteFile(path, "0123456789");
    {
        // With truncate false the existing bytes stay and writing starts at offset 0, so "ab"
        // overwrites "01" and the tail survives.
        GFileOutStream stream(Path(path), false);
        EXPECT_EQ(WriteText(stream, "ab"), 2);
    }
    EXPECT_EQ(ReadFile(path), "ab23456789");
    {
        // With truncate true the file is cut to zero first, so the size afterwards is just the 2
        // bytes written.
        GFileOutStream stream(Path(path), true);
        EXPECT_EQ(WriteText(stream, "xy"), 2);
        EXPECT_EQ(stream.GetSize(), 2);
    }
    EXPECT_EQ(ReadFile(path), "xy");
}

TEST_F(FileStreamTest, MissingFoldersAndFileAreCreatedUnderTheUmask)
{
    // None of the folders a, b and c exists yet; opening the output stream creates all of them
    // along with the file.
    const std::string path = mFolder.File("a/b/c/new.txt");
    {
        GFileOutStream stream(Path(path), false);
        EXPECT_EQ(WriteText(stream, "made"), 4);
    }
    EXPECT_EQ(ReadFile(path), "made");
    // umask can only be read by setting it, so the current mask is taken by setting 0 and restored
    // at once.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // New files get 0666 minus the umask and new folders 0777 minus it; with a mask of 022 that
    // means 0644 and 0755.
    EXPECT_EQ(status.st_mode & 0777, 0666u & ~mask);
    ASSERT_EQ(stat(mFolder.File("a/b/c").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0777u & ~mask);

    // A file object that creates its file itself makes it for its owner only.
    const std::string owned = mFolder.File("d/owned");
    // The second argument false means the file is not deleted on close (see
    // DeleteOnCloseRemovesTheFileSilently). Its folder d is created too, since stat on the file
    // succeeds.
    GUNIXFile file(Path(owned), false);
    file.Open(PUNIXFileImp::kWrite | PUNIXFileImp::kCreate);
    ASSERT_EQ(stat(owned.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(FileStreamTest, SeekPastTheEndLeavesZeros)
{
    const std::string path = mFolder.File("gap");
    {
        GFileOutStream stream(Path(path), true);
        // Seeking to 4 in the freshly truncated, empty file is allowed; writing there fills the
        // skipped bytes with zeros.
        EXPECT_EQ(stream.Seek(4), 4);
        EXPECT_EQ(WriteText(stream, "x"), 1);
    }
    EXPECT_EQ(ReadFile(path), std::string("\0\0\0\0x", 5));
}

TEST_F(FileStreamTest, PendingSeekSurvivesGetSize)
{
    const std::string path = mFolder.File("pending");
    GFileOutStream stream(Path(path), true);
    // After six bytes the position is 6; Seek(-4) then moves it to 2, which is why X lands on the
    // third byte.
    WriteText(stream, "abcdef");
    stream.Seek(-4);
    // Asking for the size between the Seek and the next Write must not lose the new position: X
    // still goes to offset 2.
    EXPECT_EQ(stream.GetSize(), 6);
    WriteText(stream, "X");
    stream.Rewind();
    // The qualified call uses the base PUNIXFileImp size, which reports the same 6 bytes as the
    // stream.
    EXPECT_EQ(stream.GetFile()->PUNIXFileImp::GetSize(), 6);
    WriteText(stream, "Y");
    // After Rewind, Y overwrites offset 0, giving "YbXdef".
    EXPECT_EQ(ReadFile(path), "YbXdef");
    EXPECT_EQ(stream.GetSize(), 6);
}

TEST_F(FileStreamTest, EmptyWriteMovesNothing)
{
    const std::string path = mFolder.File("empty-write");
    GFileOutStream stream(Path(path), true);
    // An empty write returns 0, leaves the logical position at 0 and writes nothing to the file.
    EXPECT_EQ(stream.Write(GBuffer()), 0);
    EXPECT_EQ(stream.GetFile()->GetLogicalPosition(), 0);
    EXPECT_EQ(ReadFile(path), "");
}

TEST_F(FileStreamTest, OutputOverAFileObjectStartsAtTheBeginning)
{
    const std::string path = mFolder.File("object");
    WriteFile(path, "0123456789");
    GUNIXFile file(Path(path), false);
    file.Open(PUNIXFileImp::kWrite);
    // The object's own position is now 3, but the stream built on it below still writes at offset
    // 0.
    file.Write(GBuffer("abc"));
    {
        // Given a raw pointer, the stream borrows the file object and does not close it when
        // destroyed.
        GFileOutStream stream(&file);
        WriteText(stream, "Z");
    }
    EXPECT_TRUE(file.IsOpen());  // not owned: still open
    EXPECT_EQ(ReadFile(path), "Zbc3456789");

    GAutoPtr<GUNIXFile> owned(new GUNIXFile(Path(path), false));
    owned->Open(PUNIXFileImp::kWrite);
    // Given the GAutoPtr, the stream takes the object over, so the auto pointer no longer owns it.
    GFileOutStream taker(owned);
    EXPECT_FALSE(owned.Owns());
    WriteText(taker, "Q");
    EXPECT_EQ(ReadFile(path), "Qbc3456789");
}

TEST_F(FileStreamTest, SizeOfClosedFileObjects)
{
    GUNIXFile missing(Path(mFolder.File("nothing")), false);
    // On an unopened object the base size is -1 whether the file or its whole folder is missing,
    // and the size on disk otherwise.
    EXPECT_EQ(missing.PUNIXFileImp::GetSize(), -1);
    GUNIXFile inMissingFolder(Path(mFolder.File("no/such/folder/file")), false);
    EXPECT_EQ(inMissingFolder.PUNIXFileImp::GetSize(), -1);
    WriteFile(mFolder.File("three"), "abc");
    GUNIXFile present(Path(mFolder.File("three")), false);
    EXPECT_EQ(present.PUNIXFileImp::GetSize(), 3);
}

TEST_F(FileStreamTest, DeleteOnCloseRemovesTheFileSilently)
{
    const std::string path = mFolder.File("scratch");
    WriteFile(path, "x");
    {
        // The second argument true marks the file for deletion when the object goes away; the
        // scope end triggers it.
        GUNIXFile file(Path(path), true);
        file.Open(PUNIXFileImp::kRead);
    }
    struct stat status {};
    EXPECT_NE(stat(path.c_str(), &status), 0);
    {
        GUNIXFile gone(Path(path), true);  // nothing to delete: no error
    }
    {
        // A folder marked for deletion is left in place, and no error is thrown.
        GUNIXFile folder(Path(mFolder.Path()), true);  // a folder is no file to delete: left, no error
    }
    EXPECT_EQ(stat(mFolder.Path().c_str(), &status), 0);
}

TEST_F(FileStreamTest, ReopenPendingReopensBeforeTheNextWrite)
{
    const std::string path = mFolder.File("reopen");
    GFileOutStream stream(Path(path), false);
    WriteText(stream, "abc");
    // With a reopen pending, the next Write reopens the file and clears the flag. The earlier
    // "abc" survives and the position is kept, so "d" is appended.
    stream.GetFile()->SetReopenPending(true);
    WriteText(stream, "d");
    EXPECT_FALSE(stream.GetFile()->IsReopenPending());
    EXPECT_EQ(ReadFile(path), "abcd");
}

TEST_F(FileStreamTest, ReaderAndWriterInOneProcessDoNotConflict)
{
    const std::string path = mFolder.File("both");
    // A truncating writer, a reader and a second, non-truncating writer may all have the same file
    // open at once in one process.
    GFileOutStream writer(Path(path), true);
    WriteText(writer, "shared");
    GFileInStream reader(Path(path));
    // The reader sees the bytes the first writer wrote before it opened.
    EXPECT_EQ(ReadSome(reader, 10), "shared");
    GFileOutStream secondWriter(Path(path), false);
    // The second writer starts at offset 0, so "S" overwrites only the first byte.
    WriteText(secondWriter, "S");
    EXPECT_EQ(ReadFile(path), "Shared");
}

TEST(UNIXSystemExceptionTest, ThrowIfFailedReportsErrnoOnly)
{
    errno = 0;
    // ThrowIfFailed throws only for a false result while errno is non-zero; a true result never
    // throws, whatever errno holds.
    EXPECT_NO_THROW(PUNIXSystemException::ThrowIfFailed(false));
    errno = EACCES;
    EXPECT_NO_THROW(PUNIXSystemException::ThrowIfFailed(true));
    try {
        PUNIXSystemException::ThrowIfFailed(false);
        FAIL() << "nothing thrown";
    } catch (const PUNIXSystemException& exception) {
        // The thrown exception carries the errno value that was set before the call.
        EXPECT_EQ(exception.GetErrorNumber(), EACCES);
    }
}

}  // namespace
