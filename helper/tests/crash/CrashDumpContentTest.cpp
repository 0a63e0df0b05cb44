// What a crash of a helper-like program leaves for a developer: a dump that names every thread
// and module, read by the project's reader and by an independent one, Debian's lldb.

#include "helper/tests/crash/CrashedProgram.h"
#include "testing/ElfBuildId.h"
#include "testing/MinidumpReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using crashtest::CrashedProgram;

// What lldb tells of a dump.
struct DebuggerView {
    std::vector<std::string> threadLines;    // "thread list", one per thread
    std::vector<uint32_t> threadIds;         // their "tid"s
    std::vector<std::string> crashedFrames;  // "bt" of the selected (crashed) thread
    // "image list": the build id lldb shows (hex, no dashes) and the file it loaded, per module
    std::vector<std::pair<std::string, std::string>> modules;
    std::string output;
};

std::string Lower(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Runs lldb in batch mode on the dump with the program; fails the test when lldb cannot run.
DebuggerView ReadWithLldb(const std::string& dump, const std::string& program)
{
    QProcess lldb;
    lldb.start(
        QStringLiteral("lldb"),
        {QStringLiteral("--batch"), QStringLiteral("--core"), QString::fromStdString(dump),
         QString::fromStdString(program), QStringLiteral("-o"), QStringLiteral("thread list"),
         QStringLiteral("-o"), QStringLiteral("bt"), QStringLiteral("-o"), QStringLiteral("image list")});
    DebuggerView view;
    if (!lldb.waitForFinished(120000)) {
        ADD_FAILURE() << "lldb did not run (scripts/setup.sh installs it): "
                      << lldb.errorString().toStdString();
        return view;
    }
    view.output = lldb.readAllStandardOutput().toStdString();
    const std::regex thread(R"(^\*?\s+thread #\d+: tid = (\d+),.*)");
    const std::regex frame(R"(^\s+\*?\s*frame #\d+: .*)");
    const std::regex module(R"(^\[\s*\d+\]\s+([0-9A-Fa-f-]*)\s+0x[0-9a-fA-F]+\s+(\S+)\s*$)");
    std::istringstream lines(view.output);
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, match, thread)) {
            view.threadLines.push_back(line);
            view.threadIds.push_back(static_cast<uint32_t>(std::stoul(match[1])));
        } else if (std::regex_match(line, frame))
            view.crashedFrames.push_back(line);
        else if (std::regex_match(line, match, module))
            view.modules.emplace_back(Lower(match[1]), match[2]);
    }
    return view;
}

// One thread id a line.
std::vector<uint32_t> ReadIds(const std::string& path)
{
    std::vector<uint32_t> ids;
    std::ifstream file(path);
    for (uint32_t id; file >> id;)
        ids.push_back(id);
    return ids;
}

TEST(CrashDumpContentTest, AStackOverflowOnAPoolWorkerIsDumped)
{
    CrashedProgram program;
    const int status = program.Run("pool-overflow");
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string dumpPath = program.WaitForReportedDump();
    ASSERT_FALSE(dumpPath.empty()) << "no dump was reported";

    const travok::testing::Minidump dump = travok::testing::ReadMinidump(dumpPath);
    EXPECT_EQ(dump.exceptionCode, static_cast<uint32_t>(SIGSEGV));
    EXPECT_NE(dump.exceptionThreadId, dump.processId) << "the worker crashed, not the main thread";
    // Every thread of the process: the main thread, the pool's two workers and a sanitizer's own,
    // if any; the crash was on a worker.
    const std::vector<uint32_t> workers = ReadIds(program.PoolWorkersPath());
    const std::vector<uint32_t> threads = ReadIds(program.ProcessThreadsPath());
    ASSERT_EQ(workers.size(), 2u);
    EXPECT_THAT(threads, ::testing::IsSupersetOf(workers));
    EXPECT_THAT(threads, ::testing::Contains(dump.processId)) << "the main thread";
    std::vector<uint32_t> dumped;
    for (const auto& thread : dump.threads)
        dumped.push_back(thread.id);
    EXPECT_THAT(dumped, ::testing::UnorderedElementsAreArray(threads));
    EXPECT_THAT(workers, ::testing::Contains(dump.exceptionThreadId));
    const auto* worker = dump.Thread(dump.exceptionThreadId);
    ASSERT_NE(worker, nullptr);
    EXPECT_FALSE(worker->stack.empty()) << "the frames above the overflow";
    const auto* code = dump.ModuleAt(worker->instructionPointer);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->name, std::filesystem::canonical(program.ProgramPath()).string());
}

// Four threads: the main thread and two waiting ones, and one that faults in FaultInWorker,
// called from StartFaultingWork.
TEST(CrashDumpContentTest, LldbShowsEveryThreadTheFaultingCallsAndEachModulesBuildId)
{
    CrashedProgram program;
    ASSERT_TRUE(WIFSIGNALED(program.Run("threads")));
    const std::string dumpPath = program.WaitForReportedDump();
    ASSERT_FALSE(dumpPath.empty()) << "no dump was reported";

    const DebuggerView view = ReadWithLldb(dumpPath, program.ProgramPath());
    const travok::testing::Minidump dump = travok::testing::ReadMinidump(dumpPath);
    // Four threads of the program, and a sanitizer's own ones on top, if any.
    ASSERT_GE(view.threadLines.size(), 4u) << view.output;
    std::vector<uint32_t> dumped;
    for (const auto& thread : dump.threads)
        dumped.push_back(thread.id);
    EXPECT_THAT(view.threadIds, ::testing::UnorderedElementsAreArray(dumped)) << view.output;
    EXPECT_NE(std::find(dumped.begin(), dumped.end(), dump.processId), dumped.end()) << "the main thread";
    EXPECT_NE(view.threadLines.front().find("stop reason = signal SIGSEGV"), std::string::npos)
        << view.output;
    ASSERT_GE(view.crashedFrames.size(), 2u) << view.output;
    EXPECT_NE(view.crashedFrames[0].find("FaultInWorker"), std::string::npos) << view.output;
    EXPECT_NE(view.crashedFrames[1].find("StartFaultingWork"), std::string::npos) << view.output;

    EXPECT_EQ(view.modules.size(), dump.modules.size()) << view.output;
    for (const auto& [buildId, path] : view.modules) {
        EXPECT_FALSE(buildId.empty()) << path;
        EXPECT_EQ(buildId, travok::testing::ReadElfBuildId(path)) << path;
    }
}

}  // namespace
