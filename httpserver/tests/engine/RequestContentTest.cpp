/*
 * Tests how a request holds its body: either in memory through Content over an Asio streambuf, or
 * in a temporary file. The file's name is the configured folder, "request", the configured port
 * and a counter. Content must be readable repeatedly. A taken name of any kind must fail without
 * being opened or changed. The file must be created with mode 0600 and removed when its request is
 * destroyed.
 */
#include "EngineHarness.h"

#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace engine_test {
namespace {

// Passed as the first constructor argument of every request here. It is the largest value a size_t
// can hold.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

TEST(RequestContent, TemporaryFilesAreNumberedPerServer)
{
    SimpleWeb::ServerConfig config(55150);
    config.temp_folder = "/tmp/x";
    // Two requests sharing one config get 1 and 2, as in "/tmp/x/request55150_1". Only the path is
    // built, so the folder need not exist.
    Engine::Request first(kNoLimit, nullptr, &config);
    Engine::Request second(kNoLimit, nullptr, &config);
    EXPECT_EQ(first.next_temp_file_path(), "/tmp/x/request55150_1");
    EXPECT_EQ(second.next_temp_file_path(), "/tmp/x/request55150_2");
}

TEST(RequestContent, MemoryBodyCanBeReadAgain)
{
    boost::asio::streambuf buffer;
    SimpleWeb::Content empty(buffer);
    EXPECT_FALSE(empty.IsFile());
    EXPECT_EQ(empty.GetSize(), 0);
    EXPECT_EQ(empty.ReadAll(), "");

    std::ostream(&buffer) << "body";
    SimpleWeb::Content content(buffer);
    EXPECT_EQ(content.GetSize(), 4);
    EXPECT_EQ(content.ReadAll(), "body");
    // Reading twice gives the same text, so ReadAll leaves the body in place.
    EXPECT_EQ(content.ReadAll(), "body");
}

// A taken name fails the request and the entry there is neither opened nor removed.
TEST(RequestContent, TakenTemporaryNameIsLeftAlone)
{
    // The cases are a regular file, a directory and a dangling symbolic link.
    const struct {
        const char* name;
        void (*make)(const std::string& path);
    } cases[] = {
        {"file", [](const std::string& path) { std::ofstream(path) << "keep me"; }},
        {"folder", [](const std::string& path) { ::mkdir(path.c_str(), 0700); }},
        {"dangling link",
         [](const std::string& path) { (void)::symlink("/nonexistent/target", path.c_str()); }},
    };
    for (const auto& c : cases) {
        travok::testing::TemporaryFolder folder;
        SimpleWeb::ServerConfig config(55150);
        config.temp_folder = folder.Path();
        const std::string taken = folder.File("request55150_1");
        c.make(taken);
        struct stat before;
        // lstat examines the link itself. stat would fail on the dangling link because its target
        // does not exist.
        ASSERT_EQ(::lstat(taken.c_str(), &before), 0) << c.name;
        {
            Engine::Request request(kNoLimit, nullptr, &config);
            try {
                request.open_temp_file();
                ADD_FAILURE() << c.name << ": a taken name was opened";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(error.what(), "Generated temp file path " + taken + " appears to be taken")
                    << c.name;
            }
            EXPECT_FALSE(request.temp_file.is_open()) << c.name;
        }
        struct stat after;
        ASSERT_EQ(::lstat(taken.c_str(), &after), 0) << c.name;
        // An unchanged inode and size show that the entry was neither replaced nor truncated.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_size, before.st_size) << c.name;
    }
}

TEST(RequestContent, FileBodyIsRemovedWithItsRequest)
{
    travok::testing::TemporaryFolder folder;
    SimpleWeb::ServerConfig config(55150);
    config.temp_folder = folder.Path();
    std::string path;
    {
        Engine::Request request(kNoLimit, nullptr, &config);
        request.open_temp_file();
        path = request.temp_file.path();
        request.temp_file.stream() << "spooled";
        // Seek is called after the write and before the reads that check the content.
        request.content->Seek();
        EXPECT_TRUE(request.content->IsFile());
        EXPECT_EQ(request.content->GetSize(), 7);
        EXPECT_EQ(request.content->ReadAll(), "spooled");
        EXPECT_EQ(request.content->ReadAll(), "spooled");
        struct stat file;
        EXPECT_EQ(::stat(path.c_str(), &file), 0);
        // Only the owner may read and write the spooled file.
        EXPECT_EQ(file.st_mode & 0777, 0600u);
    }
    struct stat gone;
    // The request has gone out of scope by now, and its file has to be gone with it.
    EXPECT_NE(::stat(path.c_str(), &gone), 0);
}

}  // namespace
}  // namespace engine_test
