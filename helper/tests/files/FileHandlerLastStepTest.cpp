#include "helper/tests/files/FileTestSupport.h"
#include "testing/SmallFileSystem.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using filetests::CaseName;
using filetests::Folder;
using filetests::ImmutableItem;
using filetests::Names;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::WriteFile;

namespace {

// A copy of "source" (a file or a folder holding "inner") onto "target", which stands there and cannot
// be replaced in the last step: inHold keeps it so while it runs inCopy.
struct UnreplaceableTarget {
    std::string name;
    bool folder;
    std::function<void(const QString& inTarget, const std::function<void()>& inCopy)> hold;
};

void PrintTo(const UnreplaceableTarget& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class FileHandlerLastStep : public ::testing::TestWithParam<UnreplaceableTarget> {};

// A copy whose hidden copy is whole but cannot take the target's place fails, removes that hidden copy
// and says why; the target stays as it was.
TEST_P(FileHandlerLastStep, FailsWithoutLeavingItsHiddenCopy)
{
    Folder here;
    const QString source = here.file("source");
    const QString target = here.file("target");
    if (GetParam().folder) {
        filetests::MakeFolder(source);
        WriteFile(source + "/inner", "new");
        filetests::MakeFolder(target);
        WriteFile(target + "/inner", "old");
    } else {
        WriteFile(source, "new");
        WriteFile(target, "old");
    }
    RecordingHandler handler;
    bool copied = true;
    GetParam().hold(target, [&] { copied = handler.copy(source, target); });
    EXPECT_FALSE(copied);
    EXPECT_EQ(Names(here.path()), (QStringList{"source", "target"}));
    EXPECT_EQ(ReadFile(GetParam().folder ? target + "/inner" : target), "old");
    const QString errors = handler.messages(-2).join('\n');
    EXPECT_FALSE(errors.contains("same name existed")) << errors.toStdString();
    EXPECT_TRUE(errors.contains(target + ": ")) << errors.toStdString();
}

void HoldImmutable(const QString& inTarget, const std::function<void()>& inCopy)
{
    const ImmutableItem immutable(inTarget);
    if (!immutable.isSet())
        GTEST_SKIP() << "the temporary folder's file system has no immutable flag";
    inCopy();
}

void HoldAsMountPoint(const QString& inTarget, const std::function<void()>& inCopy)
{
    travok::testing::RunWithReadOnlyMount(QFile::encodeName(inTarget).toStdString(), inCopy);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FileHandlerLastStep,
    ::testing::Values(UnreplaceableTarget{"ImmutableFile", false, HoldImmutable},
                      UnreplaceableTarget{"FileThatIsAMountPoint", false, HoldAsMountPoint},
                      UnreplaceableTarget{"FolderThatIsAMountPoint", true, HoldAsMountPoint}),
    CaseName<UnreplaceableTarget>);

}  // namespace
