/*
 * Tests PrepareCrashDumpFolder and TakeCrashMarkNotes against folders built inside a temporary
 * cache folder. ScopedVariable points XDG_CACHE_HOME or HOME at that folder and restores the
 * environment when it goes out of scope. The fixture names the folder that PrepareCrashDumpFolder
 * is expected to return when XDG_CACHE_HOME names the cache. A prepared result carries either a
 * path or a refusal, and the path is empty when the folder is refused. The parameterized cases
 * first build whatever stands at that path, then check that it is tightened to 0700 or refused.
 */
#include "helper/crash/CrashDumpFolder.h"

#include "testing/FolderNames.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace {

using travok::testing::TemporaryFolder;

// Sets (or with nullopt removes) an environment variable for the life of the object.
class ScopedVariable {
public:
    // Only the name pointer is kept, so it must outlive the object; the old value is saved first,
    // so the destructor can put it back.
    ScopedVariable(const char* name, std::optional<std::string> value) : mName(name)
    {
        if (const char* old = getenv(name))
            mOld = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // With nested objects, destruction in reverse order restores each variable to what it was
    // before the first of them.
    ~ScopedVariable()
    {
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    const char* mName;
    std::optional<std::string> mOld;
};

// It uses EXPECT and not ASSERT because it returns a value; if lstat fails, the zeroed mode makes
// S_ISDIR and the mode checks fail too.
mode_t ModeOf(const std::string& path)
{
    struct stat info = {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

class CrashDumpFolderTest : public ::testing::Test {
protected:
    TemporaryFolder cache{"crash-cache"};
    std::string folder = cache.File("VelmoraCrashReports");
};

TEST_F(CrashDumpFolderTest, CreatesAPrivateFolderInTheCacheFolder)
{
    ScopedVariable variable("XDG_CACHE_HOME", cache.Path());
    EXPECT_EQ(PrepareCrashDumpFolder().path.toStdString(), folder);
    mode_t mode = ModeOf(folder);
    EXPECT_TRUE(S_ISDIR(mode));
    EXPECT_EQ(mode & 07777, 0700u);
    // A second call on the folder that now exists must return the same path.
    EXPECT_EQ(PrepareCrashDumpFolder().path.toStdString(), folder) << "an existing folder is used again";
}

TEST_F(CrashDumpFolderTest, CreatesAMissingCacheFolderAndFallsBackToTheHomeCache)
{
    {
        // The cache folder named here does not exist yet, so PrepareCrashDumpFolder has to create
        // both levels.
        ScopedVariable variable("XDG_CACHE_HOME", cache.File("not/yet"));
        EXPECT_EQ(PrepareCrashDumpFolder().path.toStdString(), cache.File("not/yet/VelmoraCrashReports"));
    }
    ScopedVariable home("HOME", cache.Path());
    // With XDG_CACHE_HOME unset, the folder is looked for under HOME's .cache.
    ScopedVariable variable("XDG_CACHE_HOME", std::nullopt);
    EXPECT_EQ(PrepareCrashDumpFolder().path.toStdString(), cache.File(".cache/VelmoraCrashReports"));
}

// Qt would give such a name with its bad byte replaced, and the dumps would go into a twin made for
// it: the folder is refused by its bytes, whichever variable names it.
TEST_F(CrashDumpFolderTest, ACacheFolderWhoseNameIsNoTextIsRefusedWithoutATwin)
{
    const std::string odd = cache.File("caf\xE9");
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    // Both ways of naming the bad folder are tried: directly through XDG_CACHE_HOME, then through
    // HOME with XDG_CACHE_HOME unset.
    for (const bool throughHome : {false, true}) {
        ScopedVariable home("HOME", throughHome ? odd : cache.Path());
        ScopedVariable variable("XDG_CACHE_HOME",
                                throughHome ? std::nullopt : std::optional<std::string>(odd));
        const CrashDumpFolder prepared = PrepareCrashDumpFolder();
        EXPECT_TRUE(prepared.path.isEmpty());
        // The refusal shows the bad byte as a \xE9 escape and names the variable that led to the
        // folder.
        EXPECT_EQ(prepared.refusal.toStdString(), "the folder \"" + cache.Path() + "/caf\\xE9\" ("
                                                      + (throughHome ? "HOME" : "XDG_CACHE_HOME")
                                                      + ") has a name that is no valid UTF-8 text");
    }
    // After both runs the cache holds only the odd folder, and it stays empty: nothing was made
    // under a replaced name.
    EXPECT_EQ(travok::testing::RawNames(cache.Path()), std::vector<std::string>{"caf\xE9"});
    EXPECT_TRUE(travok::testing::RawNames(odd).empty());
}

// Each crash that left a mark is told once, oldest first; a mark of a dump that no reporter took
// names the dump and why.
TEST_F(CrashDumpFolderTest, CrashMarksBecomeNotesOnce)
{
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // An empty not-written mark for id 1111, and a not-reported mark for id 2222 whose content is
    // the reason.
    std::ofstream(folder + "/1111" + kDumpNotWrittenMark).flush();
    std::ofstream(folder + "/2222" + kDumpNotReportedMark) << "its path is longer than a path may be";
    const std::string older = folder + "/1111" + kDumpNotWrittenMark;
    // Setting both times on 1111 to 1000000000 seconds makes it the older mark, so, oldest first,
    // it must be notes[0].
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, older.c_str(), times, 0), 0);

    const QStringList notes = TakeCrashMarkNotes(QString::fromStdString(folder));
    ASSERT_EQ(notes.size(), 2);
    EXPECT_TRUE(notes[0].startsWith("a crash at ")) << notes[0].toStdString();
    EXPECT_TRUE(notes[0].endsWith(" left no dump: it could not be written into \""
                                  + QString::fromStdString(folder) + "\" (is the disk full?)"))
        << notes[0].toStdString();
    EXPECT_TRUE(notes[1].endsWith(" left the dump \"2222.dmp\" in \"" + QString::fromStdString(folder)
                                  + "\" unreported: its path is longer than a path may be"))
        << notes[1].toStdString();
    // Taking the notes removes the marks, so a second call finds nothing.
    EXPECT_TRUE(travok::testing::RawNames(folder).empty());
    EXPECT_TRUE(TakeCrashMarkNotes(QString::fromStdString(folder)).isEmpty());
}

// A mark whose path is longer than a path may be (deep in a long cache folder) is read, dated and
// removed like any other.
TEST_F(CrashDumpFolderTest, AMarkWhosePathIsTooLongIsToldWhole)
{
    std::string deep = cache.Path();
    // Appends "/" plus up to 200 'd's until the path reaches 4060; the last step always ends at
    // 4061 bytes, and no single name is longer than 200 bytes.
    while (deep.size() < 4060)
        deep += "/" + std::string(std::min<size_t>(200, 4060 - deep.size()), 'd');
    std::filesystem::create_directories(deep);
    const std::string id(40, 'i');
    // The folder path still fits within PATH_MAX, but the mark's full path does not, so the mark
    // is created relative to the opened folder with openat.
    const int mark = [&] {
        const int inFolder = open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int file =
            openat(inFolder, (id + kDumpNotReportedMark).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        close(inFolder);
        return file;
    }();
    ASSERT_GE(mark, 0);
    const std::string why = "its path is longer than a path may be";
    ASSERT_EQ(write(mark, why.data(), why.size()), ssize_t(why.size()));
    close(mark);
    // This confirms the mark's full path really is longer than PATH_MAX, so the case tests what it
    // claims.
    ASSERT_GT(deep.size() + 1 + id.size() + std::string(kDumpNotReportedMark).size(), size_t(PATH_MAX));

    const QStringList notes = TakeCrashMarkNotes(QString::fromStdString(deep));
    ASSERT_EQ(notes.size(), 1);
    // The note carries a date in the form YYYY-MM-DD HH:MM:SS.
    EXPECT_TRUE(QRegularExpression("^a crash at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d left the dump \"")
                    .match(notes[0])
                    .hasMatch())
        << notes[0].toStdString();
    EXPECT_TRUE(
        notes[0].endsWith(QString::fromStdString(id + ".dmp\" in \"" + deep + "\" unreported: " + why)))
        << notes[0].toStdString();
    EXPECT_TRUE(travok::testing::RawNames(deep).empty());
}

struct FolderCase {
    const char* name;
    std::function<void(const std::string& folder, const std::string& elsewhere)> make;
    bool rootOnly;
    const char* refusal;  // null: the folder is used, as 0700
};

void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashDumpFolderCaseTest : public CrashDumpFolderTest,
                                public ::testing::WithParamInterface<FolderCase> {};

TEST_P(CrashDumpFolderCaseTest, TightensTheUsersOwnFolderAndRefusesAnyOther)
{
    const FolderCase& c = GetParam();
    if (c.rootOnly && geteuid() != 0)
        GTEST_SKIP() << "only root can give the folder away";
    ScopedVariable variable("XDG_CACHE_HOME", cache.Path());
    TemporaryFolder elsewhere("crash-elsewhere");
    // make builds what stands at the expected folder's path before PrepareCrashDumpFolder looks at
    // it.
    c.make(folder, elsewhere.Path());

    const CrashDumpFolder prepared = PrepareCrashDumpFolder();
    if (c.refusal) {
        EXPECT_TRUE(prepared.path.isEmpty());
        EXPECT_NE(prepared.refusal.toStdString().find(c.refusal), std::string::npos)
            << prepared.refusal.toStdString();
        return;
    }
    EXPECT_EQ(prepared.path.toStdString(), folder);
    EXPECT_TRUE(prepared.refusal.isEmpty());
    // The mode is set to exactly 0700 whether it was looser (0755, 0770) or tighter (0500).
    EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
}

void MakeFolder(const std::string& folder, mode_t mode)
{
    // mkdir's mode is cut by the umask, so chmod sets the wanted mode exactly.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), mode), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, CrashDumpFolderCaseTest,
    ::testing::Values(
        FolderCase{"WorldReadable", [](const std::string& f, const std::string&) { MakeFolder(f, 0755); },
                   false, nullptr},
        FolderCase{"GroupWritable", [](const std::string& f, const std::string&) { MakeFolder(f, 0770); },
                   false, nullptr},
        FolderCase{"OwnerReadOnly", [](const std::string& f, const std::string&) { MakeFolder(f, 0500); },
                   false, nullptr},
        FolderCase{"Link",
                   [](const std::string& f, const std::string& elsewhere) {
                       ASSERT_EQ(symlink(elsewhere.c_str(), f.c_str()), 0);
                   },
                   false, "is not a folder"},
        FolderCase{"File", [](const std::string& f, const std::string&) { std::ofstream(f) << "x"; }, false,
                   "is not a folder"},
        FolderCase{"AnotherOwner",
                   [](const std::string& f, const std::string&) {
                       MakeFolder(f, 0755);
                       ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
                   },
                   true, "belongs to another user"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

}  // namespace
