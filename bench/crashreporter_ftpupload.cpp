// Uploads one file to an FTP server the way the crash reporter does (the FTP library over the kit
// library beside this program: connect, upload, log off) and prints the seconds it took.
//   bench_crashreporter_ftpupload <host> <port> <user> <password> <local file> <remote name>
// scripts/bench-ftp-upload.sh runs it beside curl against a local server.

#include "crashreporter/ftp/GNFtpConnectionQt.h"
#include "crashreporter/ftp/GNFtpLibrary.h"
#include "foundation/services/GBasicFramework.h"
#include "network/GNException.h"
#include "network/support/QtConversions.h"

#include <QString>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

GPathName ProgramFolder()
{
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return GPathName(length > 0 ? path : "").GetParent();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s host port user password local-file remote-name\n", argv[0]);
        return 2;
    }
    // As the reporter's start-up: the foundation first, then the kit's folder, then the FTP library.
    BasicFrameworkInit();
    GNFtpSetLibraryFolder(ProgramFolder());
    GNFtpInitialize();
    int status = 0;
    try {
        const auto start = std::chrono::steady_clock::now();
        GNFtpConnectionQt ftp(GNFtpConnectionQt::kFTP);
        ftp.Connect(QString::fromUtf8(argv[1]), QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]), 30,
                    std::atoi(argv[2]));
        ftp.Upload(QByteArray(argv[6]), QString::fromUtf8(argv[5]));
        ftp.LogOff();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("uploaded in %.2f s\n", elapsed.count());
    } catch (const GNException& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(GStringToQString(failure.GetFullMessageString())));
        status = 1;
    }
    GNFtpTerminate();
    BasicFrameworkExit();
    return status;
}
