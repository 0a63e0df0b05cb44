// Large transfers over loopback: our HTTP client (GNHTTP: DownloadToFile, and Post as a multipart
// upload) beside the curl command, each in a process of its own, against a small
// server of this program's own (sendfile for downloads; uploads are read and dropped). Prints the
// median times of the transfer itself (each client times its own; ours starts the foundation
// library first, which the process time shows) and of the whole process, and the peak memory
// (the largest ru_maxrss of the runs) of each side.
//   bench_network_http [size in MiB, default 1024] [runs, default 3] [download|upload|both]
//   bench_network_http --serve FILE   (serves FILE for GET and drops uploads; prints the port)
// The file lives in $TMPDIR (else /tmp) while the benchmark runs; needs curl on PATH.

#include "bench/ChildRun.h"
#include "foundation/core/GBuffer.h"
#include "foundation/core/GBufferPair.h"
#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "network/GNHTTP.h"
#include "network/GNNetworkLibrary.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Size of the block MakeFile fills once and writes over and over; the last write is cut short to
// the requested size.
constexpr std::size_t kBlock = 1 << 20;

// Reports the failing call with the text of the current errno and ends the process with status 1,
// so call it right after the failing system call, before anything else can change errno.
[[noreturn]] void Die(const std::string& inWhat)
{
    std::cerr << inWhat << ": " << std::strerror(errno) << std::endl;
    std::exit(1);
}

// --- the server -------------------------------------------------------------------------------

bool SendAll(int inSocket, const std::string& inText)
{
    // Loops because send may take only part of the text. MSG_NOSIGNAL makes a peer that has closed
    // give an error here instead of SIGPIPE ending the process. Both an error and a return of 0
    // count as failure.
    for (std::size_t sent = 0; sent < inText.size();) {
        const ssize_t n = send(inSocket, inText.data() + sent, inText.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

// One connection: requests one after the other until the client closes it.
void Serve(int inSocket, const std::string& inFile)
{
    // Holds bytes received but not yet used. The head is searched for in it, and it may hold the
    // start of the body.
    std::string pending;
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        std::size_t headEnd;
        // Reads until the blank line that ends the head has arrived. A closed connection or a
        // receive error ends this connection.
        while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = recv(inSocket, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                close(inSocket);
                return;
            }
            pending.append(buffer.data(), std::size_t(n));
        }
        const std::string head = pending.substr(0, headEnd);
        pending.erase(0, headEnd + 4);
        long long length = 0;
        // The pattern starts with a line break, so only a header line after the request line
        // matches, in any letter case. The offset 17 is the length of that line break plus
        // "content-length:", and atoll skips the spaces after the colon. With no such field, the
        // length stays 0.
        const char* field = strcasestr(head.c_str(), "\r\ncontent-length:");
        if (field != nullptr)
            length = std::atoll(field + 17);
        // Body bytes that came in with the head count toward the length and are thrown away. Only
        // the rest is read, and it is dropped too, so an upload costs just its reading.
        long long left = length - static_cast<long long>(pending.size());
        pending.clear();
        while (left > 0) {
            const ssize_t n = recv(inSocket, buffer.data(), std::min<long long>(left, buffer.size()), 0);
            if (n <= 0) {
                close(inSocket);
                return;
            }
            left -= n;
        }
        // Every method other than GET, on any path, gets the same two-byte JSON answer once its
        // body has been drained.
        if (head.compare(0, 4, "GET ") != 0) {
            if (!SendAll(inSocket,
                         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"))
                break;
            continue;
        }
        // Any GET, whatever its path, is answered with the whole file.
        const int file = open(inFile.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        fstat(file, &status);
        if (!SendAll(inSocket, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                                   + std::to_string(status.st_size) + "\r\n\r\n"))
            break;
        off_t offset = 0;
        // sendfile moves offset forward by what it sent, so the loop goes on until the file size
        // is reached. A return of 0 or an error ends the sending early.
        while (offset < status.st_size) {
            if (sendfile(inSocket, file, &offset, std::size_t(status.st_size - offset)) <= 0)
                break;
        }
        close(file);
    }
    close(inSocket);
}

int Listen()
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listener, 16) != 0)
        Die("cannot listen on 127.0.0.1");
    return listener;
}

int PortOf(int inListener)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(inListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Die("getsockname");
    return ntohs(address.sin_port);
}

// Never returns. Each accepted connection gets a detached thread of its own, and a failed accept
// is just tried again.
[[noreturn]] void RunServer(int inListener, const std::string& inFile)
{
    for (;;) {
        const int connection = accept4(inListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            std::thread(Serve, connection, inFile).detach();
    }
}

// By hand: serves the file until killed, after printing its port.
int Serve(const char* inFile)
{
    // The port is flushed to stdout before serving starts, so a program reading the pipe sees it
    // right away, not when a buffer fills.
    const int listener = Listen();
    std::printf("%d\n", PortOf(listener));
    std::fflush(stdout);
    RunServer(listener, inFile);
}

// --- our client (a process of its own) --------------------------------------------------------

int RunClient(const std::string& inWhat, const std::string& inURL, const std::string& inPath)
{
    // The foundation library starts before the clock does, so the printed time covers only the
    // transfer. The process time measured outside includes the start.
    GNInitialize();
    const auto start = std::chrono::steady_clock::now();
    bool done = true;
    try {
        GNHTTP http(true, false);
        http.SetURL(GString(inURL.c_str()));
        if (inWhat == "download") {
            http.DownloadToFile(GPathName(inPath.c_str()), nullptr);
        } else {
            GTable<GBufferPair> files;
            // The upload is a multipart form whose one part, named "file", is the file at inPath,
            // as curl's -F file=@ sends it.
            files.Append(GBufferPair("file", inPath.c_str()));
            http.SetFiles(files);
            GBuffer answer;
            http.Post(answer, nullptr);
        }
    } catch (const GException& failure) {
        std::cerr << inWhat << " failed with error " << failure.GetID() << std::endl;
        done = false;
    }
    // The transfer's own time, as curl reports its own with -w.
    std::printf("%.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    GNTerminate();
    return done ? 0 : 1;
}

// --- the measurement --------------------------------------------------------------------------

struct Run {
    double seconds;   // the whole process
    double transfer;  // what the process itself reports on its first line
    long peakKiB;
};

Run Measure(std::vector<std::string> inArguments)
{
    // atof reads the leading number of what the child printed. For both clients that is the
    // transfer time on the first line.
    const bench::ChildRun run = bench::RunChild(std::move(inArguments));
    return Run{run.seconds, std::atof(run.printed.c_str()), run.peakKiB};
}

double Median(std::vector<double> inValues)
{
    // Sorts a copy and takes the element at size/2, so with an even count the upper of the two
    // middle values wins: for 4 runs, index 2.
    std::sort(inValues.begin(), inValues.end());
    return inValues[inValues.size() / 2];
}

void MakeFile(const std::string& inPath, long long inBytes)
{
    const int file = open(inPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        Die("cannot create " + inPath);
    std::vector<char> block(kBlock);
    // A fixed seed fills one block with the same pseudo-random bytes on every run. The block is
    // then written again and again. For 2.5 MiB, the writes are 1, 1 and 0.5 MiB.
    unsigned state = 12345;
    for (char& byte : block)
        byte = static_cast<char>(state = state * 1103515245u + 12345u, state >> 16);
    for (long long written = 0; written < inBytes; written += kBlock) {
        const std::size_t count = std::size_t(std::min<long long>(kBlock, inBytes - written));
        if (write(file, block.data(), count) != static_cast<ssize_t>(count))
            Die("cannot write " + inPath);
    }
    close(file);
}

long long FileSize(const std::string& inPath)
{
    struct stat status {};
    // Gives -1 when stat fails, so a missing download never matches the expected size.
    return stat(inPath.c_str(), &status) == 0 ? status.st_size : -1;
}

void Compare(const std::string& inWhat, const std::string& inSelf, const std::string& inURL,
             const std::string& inSource, const std::string& inTarget, long long inBytes, int inRuns)
{
    std::vector<double> ours, oursProcess, theirs, theirsProcess;
    long oursPeak = 0, theirsPeak = 0;
    const bool download = inWhat == "download";
    for (int i = 0; i < inRuns; ++i) {
        // Each run times our client first and then curl. The target is deleted after each, so no
        // client ever starts with a file already there. Only our download's size is checked.
        const Run our = Measure({inSelf, "--client", inWhat, inURL, download ? inTarget : inSource});
        if (download && FileSize(inTarget) != inBytes) {
            std::cerr << "our download has the wrong size" << std::endl;
            std::exit(1);
        }
        unlink(inTarget.c_str());
        const std::string timing = "%{time_total}\n";
        // -sSf keeps curl quiet but shows errors and makes it fail on an HTTP error status, and -w
        // prints its own total time. An upload's answer goes to /dev/null.
        const Run curl = download ? Measure({"curl", "-sSf", "-w", timing, "-o", inTarget, inURL})
                                  : Measure({"curl", "-sSf", "-w", timing, "-o", "/dev/null", "-F",
                                             "file=@" + inSource, inURL});
        unlink(inTarget.c_str());
        ours.push_back(our.transfer);
        oursProcess.push_back(our.seconds);
        theirs.push_back(curl.transfer);
        theirsProcess.push_back(curl.seconds);
        oursPeak = std::max(oursPeak, our.peakKiB);
        theirsPeak = std::max(theirsPeak, curl.peakKiB);
    }
    // The ratio is ours divided by curl, so a value below 1 means our client was faster. Peaks go
    // from KiB to MiB.
    std::printf("%-9s %7.0f %9.3f %9.3f %6.2f %10.3f %10.3f %9.1f %9.1f\n", inWhat.c_str(),
                inBytes / 1048576.0, Median(ours), Median(theirs), Median(ours) / Median(theirs),
                Median(oursProcess), Median(theirsProcess), oursPeak / 1024.0, theirsPeak / 1024.0);
}

}  // namespace

int main(int argc, char** argv)
{
    // The same executable runs again as a child: with --client it does one transfer and exits, and
    // with --serve it serves by hand.
    if (argc == 5 && std::string(argv[1]) == "--client")
        return RunClient(argv[2], argv[3], argv[4]);
    if (argc == 3 && std::string(argv[1]) == "--serve")
        return Serve(argv[2]);

    const long long mebibytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string which = argc > 3 ? argv[3] : "both";
    // Mebibytes to bytes: 1024 gives 1073741824.
    const long long bytes = mebibytes << 20;
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp")
                         + "/travok-bench-http-XXXXXX";
    // mkdtemp replaces the XXXXXX in place inside folder, which is why the string is passed as
    // writable data.
    if (mkdtemp(folder.data()) == nullptr)
        Die("mkdtemp");
    const std::string source = folder + "/source.bin";
    const std::string target = folder + "/target.bin";
    MakeFile(source, bytes);

    const int listener = Listen();
    const std::string base = "http://127.0.0.1:" + std::to_string(PortOf(listener));
    // The child serves forever on the listener it inherits. The parent closes its own copy, and
    // the socket stays open in the child.
    const pid_t server = fork();
    if (server == 0)
        RunServer(listener, source);
    close(listener);

    char self[4096];
    // readlink does not end its result with a null byte, so one byte is kept free and the
    // terminator is added by hand. This path is what the measured runs start with --client.
    const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
    if (selfLength <= 0)
        Die("readlink /proc/self/exe");
    self[selfLength] = '\0';

    std::printf(
        "%d runs each, medians in seconds: the transfer as each client times it (curl: -w "
        "time_total), and the whole process; peak: largest resident set of a run, MiB\n",
        runs);
    std::printf("%-9s %7s %9s %9s %6s %10s %10s %9s %9s\n", "transfer", "MiB", "ours", "curl", "ratio",
                "ours proc", "curl proc", "ours peak", "curl peak");
    // Any word other than "upload" runs the download, and any other than "download" runs the
    // upload, so "both" and unknown words run both.
    if (which != "upload")
        Compare("download", self, base + "/file", source, target, bytes, runs);
    if (which != "download")
        Compare("upload", self, base + "/upload", source, target, bytes, runs);

    // The server child only ends when killed. waitpid reaps it before the files and the folder are
    // removed.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    unlink(source.c_str());
    unlink(target.c_str());
    rmdir(folder.c_str());
    return 0;
}
