#include "crashreporter/ReporterTurn.h"

#include "helper/crashsettings/HelperLogFolder.h"
#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"
#include "testing/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

void WriteTurnTestFile(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// A waiting dump's mark that can be neither read as a mark nor removed (its folder may not be
// written): the run that hands its turn on passes it over and ends, instead of looking for ever.
TEST(ReporterTurnTest, AMarkThatCanBeNeitherReadNorRemovedIsPassedOver)
{
    travok::testing::TemporaryFolder home("reporter-turn");
    const std::string folder = home.File("dumps");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WriteTurnTestFile(folder + "/own.dmp", "MDMP");
    WriteTurnTestFile(folder + "/bad.dmp", "MDMP");
    WriteTurnTestFile(folder + "/bad.dmp.waiting", "just one line");
    travok::testing::HandOverToUnprivilegedUser(folder);
    // The run is a program started anew (see there): its log line's thread may not start in a fork.
    const std::string program = TRAVOK_BINARY_DIR "/bin/crashreporter_tests_TurnHandOn";
    const std::string dump = folder + "/own.dmp";
    const int ended = travok::testing::RunAsUnprivilegedUser([&](travok::testing::ChildProcess::Side&) {
        execl(program.c_str(), program.c_str(), dump.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/bad.dmp")));
}

// A mark that cannot be read as one (not three lines) goes, and the log names its dump, which stays.
TEST(ReporterTurnTest, AMarkThatCannotBeReadIsNamedInTheLog)
{
    travok::testing::TemporaryFolder folder("reporter-turn");
    WriteTurnTestFile(folder.File("own.dmp"), "MDMP");
    WriteTurnTestFile(folder.File("bad.dmp"), "MDMP");
    WriteTurnTestFile(folder.File("bad.dmp.waiting"), "just one line");
    const QString log = HelperLogFolder() + QLatin1Char('/') + QLatin1String(kHelperLogFileName);
    QFile::remove(log);
    const CrashReporterArguments own{"Travok_Helper", QString::fromStdString(folder.File("own.dmp")), "b",
                                     "v"};
    ReporterTurn turn(own.dumpPath);
    ASSERT_EQ(turn.Take(own, false), ReporterTurn::Turn::Taken);
    turn.HandOn("VelmoraCrashReporter", own, [] { return false; });
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder.File("bad.dmp"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.File("bad.dmp.waiting"))));
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(logFile.readAll().contains(QFile::encodeName(
        QString::fromStdString("the dump \"" + folder.File("bad.dmp") + "\" stays, not reported"))));
}

}  // namespace
