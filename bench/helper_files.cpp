// Folder copies, removals and walks of the file layer beside the programs that do the same work, on
// trees of many small files, side by side in one run: a copy by GFileSystem::CopyFolder,
// FileHandler::copy and AppleFiles::copyFile against "cp -a", FileHandler::remove against "rm -rf",
// FileHandler::sizeWithResourceFork against "du -sb" and FileHandler::countFiles against
// "find -type f | wc -l". Two trees: "flat" (every file in one folder) and "deep" (the files spread over
// ten folders, each inside the one before). The rounds interleave ours and the anchors; ours are timed
// in this process (its start left out), the anchors as whole processes. Prints the median seconds of
// each and the median of its ratios to the anchor round by round, then the status calls (stat, lstat,
// fstat, newfstatat, statx) per copied file of each copy, counted by process tracing. "walks" leaves the
// copies and removals out. "pending" copies a few small files onto a disk where another program has much
// data written but not yet on the disk (on a slow device: scripts/bench-files.sh), beside "cp -a" followed
// by "sync" of the copied files: a copy waits for its own data only.
// "synced" measures the copies against "cp -a" followed by "sync" of the copied files (each file's data and
// name on the disk, as the copies leave theirs): on btrfs, where one sync of a tree's folder does not cover
// what lies below it, a copy syncs each file.
//   bench_helper_files run <folder> [files, default 20000] [runs, default 3] [all|walks|synced, default all]
//   bench_helper_files pending <folder> [MiB pending, default 1024] [files, default 10] [runs, default 3]
//   bench_helper_files tree <flat|deep> <path> [files, default 20000]
//   bench_helper_files do <copyfolder|copy|copyfile|remove|size|count> <source> <destination folder>
// "run" works in a new folder inside <folder>; "tree" and "do" make one tree and do one operation
// (for strace and perf: scripts/bench-files.sh).

#include "bench/ChildRun.h"
#include "foundation/core/GPathName.h"
#include "foundation/services/GBasicFramework.h"
#include "foundation/services/GFileSystem.h"
#include "helper/files/AppleFiles.h"
#include "helper/files/FileHandler.h"
#include "network/support/QtConversions.h"
#include "testing/SystemCallCount.h"

#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kLevels = 10;

[[noreturn]] void Die(const std::string& inWhat)
{
    std::cerr << inWhat << std::endl;
    std::exit(1);
}

void MakeFolder(const std::string& inPath)
{
    if (mkdir(inPath.c_str(), 0755) != 0)
        Die("mkdir " + inPath);
}

void WriteFile(const std::string& inPath, size_t inSize, int inSeed)
{
    std::string bytes(inSize, char('a' + inSeed % 26));
    FILE* file = std::fopen(inPath.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()
        || std::fclose(file) != 0)
        Die("write " + inPath);
}

// Small files of 100 to 4,000 bytes; "deep" puts a tenth of them into each of ten nested folders.
void MakeTree(const std::string& inShape, const std::string& inPath, int inFiles)
{
    MakeFolder(inPath);
    const int levels = inShape == "deep" ? kLevels : 1;
    std::string folder = inPath;
    for (int level = 0, made = 0; level < levels; ++level) {
        if (level > 0) {
            folder += "/level" + std::to_string(level);
            MakeFolder(folder);
        }
        const int here = (inFiles - made) / (levels - level);
        for (int i = 0; i < here; ++i, ++made)
            WriteFile(folder + "/file" + std::to_string(made) + ".txt", size_t(100 + (made * 37) % 3900),
                      made);
    }
}

int sCounted = 0;

int CountFiles(const std::string& inPath)
{
    sCounted = 0;
    nftw(
        inPath.c_str(),
        [](const char*, const struct stat* inStatus, int, struct FTW*) {
            sCounted += S_ISREG(inStatus->st_mode) ? 1 : 0;
            return 0;
        },
        64, FTW_PHYS);
    return sCounted;
}

std::string NameOf(const std::string& inPath)
{
    return inPath.substr(inPath.rfind('/') + 1);
}

QString Text(const std::string& inPath)
{
    return QString::fromStdString(inPath);
}

// One of our operations; the copies put the source's tree into the destination folder under its name.
double Ours(const std::string& inOperation, const std::string& inSource, const std::string& inDestination)
{
    Velmora::FileHandler& handler = *Velmora::FileHandler::instance();
    const std::string copy = inDestination + "/" + NameOf(inSource);
    const auto start = std::chrono::steady_clock::now();
    bool done = true;
    if (inOperation == "copyfolder") {
        GPathName result;
        GFileSystem::CopyFolder(QStringToGPathName(Text(inSource), false),
                                QStringToGPathName(Text(inDestination), false), result, false);
    } else if (inOperation == "copy") {
        done = handler.copy(Text(inSource), Text(copy));
    } else if (inOperation == "copyfile") {
        QString error;
        done = AppleFiles::copyFile(Text(inSource), Text(inDestination), Text(NameOf(inSource)), error);
        if (!done)
            std::cerr << error.toStdString() << std::endl;
    } else if (inOperation == "remove") {
        done = handler.remove(Text(inSource));
    } else if (inOperation == "size") {
        done = handler.sizeWithResourceFork(Text(inSource)) > 0;
    } else if (inOperation == "count") {
        done = handler.countFiles(Text(inSource)) > 0;
    } else {
        Die("unknown operation " + inOperation);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!done)
        Die(inOperation + " failed");
    return seconds;
}

double Median(std::vector<double> inValues)
{
    std::sort(inValues.begin(), inValues.end());
    return inValues[inValues.size() / 2];
}

// The ratio of each round, ours to the anchor's run beside it: a machine whose speed drifts moves both.
std::vector<double> RoundRatios(const std::vector<double>& inOurs, const std::vector<double>& inAnchors)
{
    std::vector<double> ratios;
    for (size_t round = 0; round < inOurs.size(); ++round)
        ratios.push_back(inOurs[round] / inAnchors[round]);
    return ratios;
}

struct Row {
    std::string what;
    std::string anchor;
    std::vector<double> ours;
    std::vector<double> anchors;
};

void PrintRows(const std::vector<Row>& inRows)
{
    std::printf("%-16s %9s %14s %9s %6s\n", "operation", "ours", "anchor", "", "ratio");
    for (const Row& each : inRows)
        std::printf("%-16s %9.3f %14s %9.3f %6.2f\n", each.what.c_str(), Median(each.ours),
                    each.anchor.c_str(), Median(each.anchors), Median(RoundRatios(each.ours, each.anchors)));
}

// The kernel's count of data written but not yet on a disk, in MiB.
long PendingMiB()
{
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);)
        if (line.rfind("Dirty:", 0) == 0)
            return std::atol(line.c_str() + 6) / 1024;
    return -1;
}

// Another program writes inMiB MiB into a file of the folder and ends without syncing it.
void WritePendingData(const std::string& inFolder, int inMiB)
{
    const pid_t writer = fork();
    if (writer == 0) {
        FILE* file = std::fopen((inFolder + "/pending.bin").c_str(), "wb");
        const std::string block(1 << 20, 'p');
        for (int mib = 0; file != nullptr && mib < inMiB; ++mib)
            std::fwrite(block.data(), 1, block.size(), file);
        _exit(file != nullptr && std::fclose(file) == 0 ? 0 : 1);
    }
    int status = 0;
    if (writer < 0 || waitpid(writer, &status, 0) != writer || status != 0)
        Die("the other program could not write " + inFolder + "/pending.bin");
}

int Pending(const std::string& inFolder, int inMiB, int inFiles, int inRuns)
{
    const std::string source = inFolder + "/src";
    MakeTree("flat", source, inFiles);
    bench::RunChild({"sync", "-f", source});
    const auto start = std::chrono::steady_clock::now();
    WritePendingData(inFolder, inMiB);
    std::printf("%d MiB written by another program in %.1f s; %ld MiB pending on the machine\n", inMiB,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                PendingMiB());
    std::vector<Row> rows;
    int serial = 0;
    for (int run = 0; run < inRuns; ++run) {
        for (const std::string operation : {"copyfolder", "copy", "copyfile"}) {
            const std::string anchorCopy = inFolder + "/a" + std::to_string(serial);
            const std::string oursCopy = inFolder + "/o" + std::to_string(serial++);
            MakeFolder(oursCopy);
            Row* row = nullptr;
            for (Row& existing : rows)
                row = existing.what == operation ? &existing : row;
            if (row == nullptr) {
                rows.push_back({operation, "cp -a, sync", {}, {}});
                row = &rows.back();
            }
            row->anchors.push_back(
                bench::RunChild({"sh", "-c", "cp -a \"$0\" \"$1\" && sync \"$1\"/*", source, anchorCopy})
                    .seconds);
            row->ours.push_back(Ours(operation, source, oursCopy));
        }
        std::printf("after round %d: %ld MiB pending on the machine\n", run + 1, PendingMiB());
    }
    std::printf("%d files, %d runs, medians in seconds and of the rounds' ratios\n", inFiles, inRuns);
    PrintRows(rows);
    return 0;
}

// The anchors of the copies: cp -a alone, or followed by a sync of the copied files.
enum class Anchor { kCopy, kCopyAndSync };

int Run(const std::string& inFolder, int inFiles, int inRuns, bool inCopies, Anchor inAnchor)
{
    char pattern[4096];
    std::snprintf(pattern, sizeof pattern, "%s/travok-bench-files-XXXXXX", inFolder.c_str());
    if (mkdtemp(pattern) == nullptr)
        Die("mkdtemp in " + inFolder);
    const std::string work = pattern;
    std::vector<Row> rows;
    const auto row = [&](const std::string& inWhat, const std::string& inAnchor) -> Row& {
        for (Row& existing : rows)
            if (existing.what == inWhat)
                return existing;
        rows.push_back({inWhat, inAnchor, {}, {}});
        return rows.back();
    };
    int serial = 0;
    const auto fresh = [&] {
        const std::string folder = work + "/out" + std::to_string(serial++);
        MakeFolder(folder);
        return folder;
    };
    const auto check = [&](const std::string& inCopy) {
        if (CountFiles(inCopy) != inFiles)
            Die("the copy " + inCopy + " does not hold every file");
    };
    for (const std::string shape : {"flat", "deep"}) {
        const std::string source = work + "/" + shape;
        MakeTree(shape, source, inFiles);
    }
    for (int run = 0; run < inRuns; ++run) {
        for (const std::string shape : {"flat", "deep"}) {
            const std::string source = work + "/" + shape;
            for (const std::string operation : {"copyfolder", "copy", "copyfile"}) {
                if (!inCopies)
                    break;
                const std::string anchorCopy = fresh();
                const std::string oursCopy = fresh();
                Row& copy = row(operation + " " + shape,
                                inAnchor == Anchor::kCopy ? "cp -a" : "cp -a, sync the files");
                copy.anchors.push_back(
                    inAnchor == Anchor::kCopy
                        ? bench::RunChild({"cp", "-a", source, anchorCopy + "/"}).seconds
                        : bench::RunChild(
                              {"sh", "-c",
                               "cp -a \"$0\" \"$1/\" && find \"$1\" -type f -print0 | xargs -0 sync", source,
                               anchorCopy})
                              .seconds);
                copy.ours.push_back(Ours(operation, source, oursCopy));
                check(oursCopy + "/" + shape);
                check(anchorCopy + "/" + shape);
                // Both trees on the disk, as the copy left its own: a removal of data still pending costs
                // less than one of data written (freed blocks, and their discards).
                bench::RunChild({"sync", "-f", work});
                Row& remove = row("remove " + shape, "rm -rf");
                remove.anchors.push_back(bench::RunChild({"rm", "-rf", anchorCopy + "/" + shape}).seconds);
                remove.ours.push_back(Ours("remove", oursCopy + "/" + shape, ""));
                if (access((oursCopy + "/" + shape).c_str(), F_OK) == 0)
                    Die("the removal left " + oursCopy + "/" + shape);
                rmdir(anchorCopy.c_str());
                rmdir(oursCopy.c_str());
            }
            Row& size = row("size " + shape, "du -sb");
            size.anchors.push_back(bench::RunChild({"du", "-sb", source}).seconds);
            size.ours.push_back(Ours("size", source, ""));
            Row& count = row("count " + shape, "find -type f");
            count.anchors.push_back(
                bench::RunChild({"sh", "-c", "find \"$0\" -type f | wc -l", source}).seconds);
            count.ours.push_back(Ours("count", source, ""));
        }
    }
    std::vector<std::string> statLines;
    for (const std::string shape : {"flat", "deep"}) {
        const std::string source = work + "/" + shape;
        for (const std::string operation : {"cp -a", "copyfolder", "copy", "copyfile"}) {
            if (!inCopies)
                break;
            const std::string copy = fresh();
            const travok::testing::SystemCallCount count = travok::testing::CountSystemCalls([&] {
                if (operation == "cp -a")
                    execlp("cp", "cp", "-a", source.c_str(), (copy + "/").c_str(), nullptr);
                else
                    Ours(operation, source, copy);
            });
            if (!count.completed)
                Die(operation + " failed when traced");
            check(copy + "/" + shape);
            char line[128];
            std::snprintf(line, sizeof line, "%-16s %9.1f", (operation + " " + shape).c_str(),
                          double(count.StatCalls()) / inFiles);
            statLines.push_back(line);
        }
    }
    bench::RunChild({"rm", "-rf", work});
    std::printf("%d files, %d runs, medians in seconds and of the rounds' ratios\n", inFiles, inRuns);
    PrintRows(rows);
    if (inCopies) {
        std::printf("\nstatus calls per copied file\n");
        for (const std::string& line : statLines)
            std::printf("%s\n", line.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() >= 3 && arguments[0] == "tree") {
        MakeTree(arguments[1], arguments[2], arguments.size() > 3 ? std::atoi(arguments[3].c_str()) : 20000);
        return 0;
    }
    if (!BasicFrameworkInit())
        Die("the foundation library did not start");
    int result = 0;
    if (arguments.size() == 4 && arguments[0] == "do") {
        std::printf("%.3f\n", Ours(arguments[1], arguments[2], arguments[3]));
    } else if (arguments.size() >= 2 && arguments[0] == "pending") {
        result = Pending(arguments[1], arguments.size() > 2 ? std::atoi(arguments[2].c_str()) : 1024,
                         arguments.size() > 3 ? std::atoi(arguments[3].c_str()) : 10,
                         arguments.size() > 4 ? std::atoi(arguments[4].c_str()) : 3);
    } else if (arguments.size() >= 2 && arguments[0] == "run") {
        const std::string mode = arguments.size() > 4 ? arguments[4] : "all";
        result = Run(arguments[1], arguments.size() > 2 ? std::atoi(arguments[2].c_str()) : 20000,
                     arguments.size() > 3 ? std::atoi(arguments[3].c_str()) : 3, mode != "walks",
                     mode == "synced" ? Anchor::kCopyAndSync : Anchor::kCopy);
    } else {
        Die("usage: bench_helper_files run <folder> [files] [runs] [all|walks|synced] | pending <folder> "
            "[MiB] "
            "[files] "
            "[runs] | tree <flat|deep> <path> [files] | do "
            "<operation> <source> <destination folder>");
    }
    BasicFrameworkExit();
    return result;
}
