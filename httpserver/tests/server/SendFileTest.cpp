/*
 * Runs FileRoutes inside a real HTTP server to check file downloads at /api/v1/file. The tests
 * cover the whole body, the head fields that describe the file, the media type, a file that cannot
 * be opened, one that shrinks while being sent, and a large file sent with flat memory. Each test
 * calls Start, then Serve to write a patterned file and register it, then sends a request;
 * NextEnding waits for the route's report of how that send ended. The repeating byte pattern lets
 * any offset's content be recomputed, so bodies are checked without keeping a copy.
 */
#include "FileRoutes.h"
#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <regex>

using namespace httptest;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// Files repeat this byte pattern, so that any byte out of place shows.
constexpr int kPatternPeriod = 251;

char PatternByte(std::uint64_t offset)
{
    // For example, offset 500 holds 500 % 251 = 249.
    return static_cast<char>(offset % kPatternPeriod);
}

std::string Pattern(std::uint64_t size)
{
    std::string bytes(size, '\0');
    for (std::uint64_t i = 0; i < size; ++i)
        bytes[i] = PatternByte(i);
    return bytes;
}

std::size_t ResidentBytes()
{
    // The second number in /proc/self/statm is the count of resident pages, so multiplying by the
    // page size gives bytes.
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::string IsoUtc(std::time_t seconds)
{
    char text[32];
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // For example 981173106 seconds gives 2001-02-03T04:05:06Z, the form of the Last-Modified and
    // Created fields.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// The birth time as the file system reports it, or empty.
std::string BirthTime(const std::string& path)
{
    struct statx status {};
    // statx can succeed on a file system that keeps no birth time; it then leaves STATX_BTIME out
    // of stx_mask, which is why the mask is checked too.
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &status) != 0 || !(status.stx_mask & STATX_BTIME))
        return std::string();
    return IsoUtc(status.stx_btime.tv_sec);
}

using Routes = FileRoutes<SimpleWeb::HTTP>;
using Ending = Routes::Ending;

class SendFileTest : public ::testing::Test {
protected:
    // adjust may change the config before it is moved into the server, so it sees every field
    // MakeServerConfig set.
    void Start(const std::function<void(HTTPConfig&)>& adjust = nullptr)
    {
        // A free port for each server, so tests do not collide on a fixed one.
        port = FreePort();
        HTTPConfig config = MakeServerConfig<SimpleWeb::HTTP>(log, port, routes);
        if (adjust)
            adjust(config);
        server = std::make_unique<RunningServer>([&config](TravokHTTPServerManager& manager) {
            manager.AddHTTPServer(std::make_unique<TravokHTTPServerManager::HTTPServer>(std::move(config)));
        });
        ASSERT_TRUE(server->WaitUntilListening(port));
    }

    // A file of the pattern in the test's folder, served next under the name offered.
    std::string Serve(const std::string& name, std::uint64_t size, const QString& offered = "offered.bin")
    {
        const std::string path = folder.File(name);
        std::ofstream file(path, std::ios::binary);
        // 4177 whole periods make 1,048,427 bytes, so each block starts at pattern offset 0.
        // Writing blocks back to back, the last one cut to what remains, keeps the file equal to
        // Pattern(size).
        const std::string block = Pattern(kPatternPeriod * 4177);  // about 1 MiB, whole periods
        for (std::uint64_t written = 0; written < size; written += block.size())
            file.write(block.data(),
                       static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - written)));
        // The route serves this path next, offering `offered` as the download name.
        routes->Serve(QString::fromStdString(path), offered);
        return path;
    }

    std::string FileRequest() const { return MakeRequest("GET", "/api/v1/file", port); }

    Ending NextEnding()
    {
        // -2 differs from the -1 the route reports for a file it could not open, so a value left
        // unwritten cannot pass for either.
        Ending ending{false, -2};
        EXPECT_TRUE(routes->WaitForEnding(ending));
        return ending;
    }

    travok::testing::TemporaryFolder folder;
    TestLog log;
    // Start hands this same object to the server's config, so Serve and WaitForEnding reach the
    // routes the server runs.
    std::shared_ptr<Routes> routes = std::make_shared<Routes>();
    std::unique_ptr<RunningServer> server;
    unsigned short port = 0;
};

struct SizeCase {
    const char* name;
    std::uint64_t size;
};

class SendFileSizes : public SendFileTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SendFileSizes, SendsTheWholeFileAndKeepsTheConnection)
{
    Start();
    const std::uint64_t size = GetParam().size;
    Serve("data.bin", size);
    Client client(port);
    client.Send(FileRequest());
    const Reply reply = client.Read();
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(Sorted(reply.FieldNames()),
              Sorted({"Last-Modified", "Content-Type", "Created", "Content-Disposition", "Content-Length",
                      "Access-Control-Allow-Origin", "X-Content-Type-Options", "X-Frame-Options"}));
    EXPECT_EQ(reply.Field("Content-Length"), std::to_string(size));
    EXPECT_EQ(reply.Field("Content-Type"), "application/octet-stream");
    // EXPECT_TRUE keeps a failure message to the body's size instead of printing two strings of up
    // to a mebibyte.
    EXPECT_TRUE(reply.body == Pattern(size)) << "body of " << reply.body.size() << " bytes differs";
    const Ending ending = NextEnding();
    EXPECT_TRUE(ending.sent);
    // listenerSize is the byte count reported for the send; after a full send it equals the file's
    // size.
    EXPECT_EQ(ending.listenerSize, static_cast<qint64>(size));

    // A second request on the same client shows the connection stayed open and in step after the
    // body.
    client.Send(MakeRequest("POST", "/api/v1/ping", port));
    EXPECT_EQ(client.Read().body, "{\"status\":true}");
}

// Sizes at zero and on either side of one mebibyte.
INSTANTIATE_TEST_SUITE_P(Sizes, SendFileSizes,
                         ::testing::Values(SizeCase{"Empty", 0}, SizeCase{"ExactlyOneMebibyte", kMiB},
                                           SizeCase{"OneMebibyteAndOneByte", kMiB + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendFileTest, FieldsDescribeTheFile)
{
    Start();
    const std::string path = Serve("report.pdf", 10, QString::fromUtf8("Grüße \"final\".pdf"));
    // Set after Serve wrote the file, so Last-Modified has a known value.
    const timeval times[2] = {{981173106, 0}, {981173106, 0}};  // 2001-02-03 04:05:06 UTC
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
    const Reply reply = Exchange(port, FileRequest());
    EXPECT_EQ(reply.Field("Last-Modified"), "2001-02-03T04:05:06Z");
    // Created is always sent, empty when the file system reports no birth time; hence the optional
    // group in the pattern below.
    EXPECT_EQ(reply.Field("Created"), BirthTime(path));
    EXPECT_TRUE(std::regex_match(reply.Field("Created"),
                                 std::regex("(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)?")));
    EXPECT_EQ(reply.Field("Content-Type"), "application/pdf");
    EXPECT_EQ(reply.Field("X-Content-Type-Options"), "nosniff");
    // In filename each non-ASCII character and each quote becomes one underscore (ü and ß give
    // __). filename* carries the exact name, percent-encoded as UTF-8.
    EXPECT_EQ(reply.Field("Content-Disposition"),
              "inline; filename=\"Gr__e _final_.pdf\"; filename*=UTF-8''Gr%C3%BC%C3%9Fe%20%22final%22.pdf");
}

TEST_F(SendFileTest, MediaTypeFollowsThePathNotTheOfferedName)
{
    Start();
    const struct {
        const char* path;
        const char* offered;
        const char* type;
    } cases[] = {
        {"data.json", "picture.png", "application/json"},
        {"report.PDF", "report.pdf", "application/octet-stream"},
        {"archive.tar.gz", "archive.tar.gz", "application/octet-stream"},
        {"no-extension", "page.html", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        Serve(c.path, 3, c.offered);
        EXPECT_EQ(Exchange(port, FileRequest()).Field("Content-Type"), c.type) << c.path;
        // Takes this send's report, so the next iteration waits for its own.
        NextEnding();
    }
}

TEST_F(SendFileTest, NameWithLineBreaksAddsNoField)
{
    Start();
    // The offered name carries CRLF and a whole header line: the reply must gain no such field and
    // still send the file's three bytes.
    Serve("data.txt", 3, "a\r\nX-Injected: yes\r\n.txt");
    const Reply reply = Exchange(port, FileRequest());
    EXPECT_EQ(reply.Field("X-Injected"), "<absent>");
    EXPECT_EQ(reply.body, Pattern(3));
}

TEST_F(SendFileTest, FileThatCannotBeOpenedIsLeftToTheCaller)
{
    Start();
    // The path does not exist. The test expects a 404 with an empty body, an ending with sent
    // false and listenerSize -1, and a connection still fit for another request.
    routes->Serve(QString::fromStdString(folder.File("missing.bin")), "missing.bin");
    Client client(port);
    client.Send(FileRequest());
    const Reply reply = client.Read();
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(reply.Field("Content-Length"), "0");
    const Ending ending = NextEnding();
    EXPECT_FALSE(ending.sent);
    EXPECT_EQ(ending.listenerSize, -1);
    client.Send(MakeRequest("POST", "/api/v1/ping", port));
    EXPECT_EQ(client.Read().statusLine, "HTTP/1.1 200 OK");
}

// The head promised the whole file: a body that breaks off must end the connection, or the client
// would wait for the rest (here for the whole idle time-out of a minute).
TEST_F(SendFileTest, FileThatStopsMidwayClosesTheConnection)
{
    Start([](HTTPConfig& config) { config.mIdleTimeout = 60; });
    const std::uint64_t size = 64 * kMiB;
    const std::string path = Serve("shrinking.bin", size);
    Client client(port);
    client.Send(FileRequest());
    bool truncated = false;
    std::uint64_t received = 0;
    const Reply head = client.ReadStreamed(
        [&](const char*, std::size_t) {
            // On the first chunk received, the file is cut to 1.5 MiB, far below the 64 MiB
            // promised in Content-Length. resize is retried on later chunks until it succeeds.
            if (!truncated)
                truncated = QFile::resize(QString::fromStdString(path), kMiB + kMiB / 2);
        },
        received);
    EXPECT_EQ(head.Field("Content-Length"), std::to_string(size));
    EXPECT_TRUE(truncated);
    EXPECT_LT(received, size);
    EXPECT_TRUE(client.ClosedByServer());
    EXPECT_FALSE(NextEnding().sent);
}

TEST_F(SendFileTest, LargeFileIsSentWithFlatMemory)
{
    Start();
    const std::uint64_t size = 100 * kMiB;
    Serve("large.bin", size);
    Client client(port);
    // Measured after connecting and before the request, so the difference covers only the send.
    const std::size_t before = ResidentBytes();
    std::size_t peak = before;
    bool intact = true;
    std::uint64_t checked = 0;
    std::uint64_t received = 0;
    client.Send(FileRequest());
    const Reply head = client.ReadStreamed(
        [&](const char* bytes, std::size_t count) {
            // Each byte is checked against its offset in the file, stopping at the first mismatch;
            // checked carries the offset across chunks.
            for (std::size_t i = 0; i < count && intact; ++i)
                intact = bytes[i] == PatternByte(checked + i);
            checked += count;
            // Sampled after every chunk, so the peak is taken while the send is under way.
            peak = std::max(peak, ResidentBytes());
        },
        received);
    EXPECT_EQ(head.Field("Content-Length"), std::to_string(size));
    EXPECT_EQ(received, size);
    EXPECT_TRUE(intact);
    EXPECT_TRUE(NextEnding().sent);
    // Far below the file's size; the room is for sanitizers' shadow memory. AddressSanitizer keeps
    // freed buffers resident (its quarantine of up to 256 MiB), so there the size tells nothing.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peak - before, static_cast<std::size_t>(32 * kMiB));
#endif
}

}  // namespace
