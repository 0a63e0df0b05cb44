/*
 * Copies and moves items whose names are the full 255 bytes of UTF-8 over an old item of the same
 * name. It runs the handler and AppleFiles, within one file system and across two. For each long
 * name, a case makes a new source and an old target, runs its transfer, and checks that the target
 * holds the new content and that no other name was left beside it. It then removes both sides, so
 * the next name starts from empty folders.
 */
#include "helper/files/AppleFiles.h"
#include "helper/tests/files/FileTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using filetests::AcrossFileSystems;
using filetests::CaseName;
using filetests::MakeFolder;
using filetests::Names;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::WriteFile;

namespace {

// Names of the longest length a name may have (255 bytes of UTF-8): the hidden names that copies grow
// under must fit beside them all the same.
const QString kLongHandlerNames[] = {QString(251, QLatin1Char('n')) + QStringLiteral(".txt"),
                                     QString(125, QChar(0x00FC)) + QStringLiteral("x.txt")};

// Puts "<here>/<name>" (a file holding "new", or a folder holding it as "inner") in place of the same in
// "<there>" (on the other file system, or a folder beside when not across), where an old one stands.
struct LongNameCase {
    std::string name;
    bool folder;
    // When true the target folder is the other file system's folder; otherwise it is a folder
    // "target" beside the sources.
    bool acrossFileSystems;
    // Answers whether the transfer succeeded and fills outErrors with what was said.
    std::function<bool(const QString& inSource, const QString& inTarget, QStringList& outErrors)> run;
};

void PrintTo(const LongNameCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class FileHandlerLongNames : public AcrossFileSystems<::testing::TestWithParam<LongNameCase>> {};

TEST_P(FileHandlerLongNames, AreCopiedAndMovedOverAnOldItem)
{
    const LongNameCase& c = GetParam();
    const QString target = c.acrossFileSystems ? there->path() : here.file("target");
    MakeFolder(target);
    for (const QString& name : kLongHandlerNames) {
        SCOPED_TRACE(name.toStdString());
        // Worked sizes: 251 'n' plus ".txt" is 255 bytes. 125 'ü' at two UTF-8 bytes each is 250,
        // and "x.txt" adds 5, giving 255.
        ASSERT_EQ(name.toUtf8().size(), 255);
        const QString inner = c.folder ? QStringLiteral("/inner") : QString();
        if (c.folder) {
            MakeFolder(here.file(name));
            MakeFolder(target + "/" + name);
        }
        WriteFile(here.file(name) + inner, "new");
        WriteFile(target + "/" + name + inner, "old");
        QStringList errors;
        EXPECT_TRUE(c.run(here.file(name), target + "/" + name, errors)) << errors.join('\n').toStdString();
        EXPECT_EQ(ReadFile(target + "/" + name + inner), "new");
        // Only the name itself may remain, so any hidden copy left behind by the transfer would
        // show up here.
        EXPECT_EQ(Names(target), QStringList{name});
        // A case makes either a file or a folder, so both kinds of removal are tried on each side.
        QDir(target + "/" + name).removeRecursively();
        QFile::remove(target + "/" + name);
        QDir(here.file(name)).removeRecursively();
        QFile::remove(here.file(name));
    }
}

bool CopyWithTheHandler(const QString& inSource, const QString& inTarget, QStringList& outErrors)
{
    RecordingHandler handler;
    const bool copied = handler.copy(inSource, inTarget);
    outErrors = handler.messages(-2);
    return copied;
}

bool RenameWithTheHandler(const QString& inSource, const QString& inTarget, QStringList& outErrors)
{
    RecordingHandler handler;
    // The last argument true asks rename to move by copying, as the LeftOut tests do for
    // kMoveByCopying.
    const bool moved = handler.rename(inSource, inTarget, 1, nullptr, true);
    outErrors = handler.messages(-2);
    return moved;
}

bool CopyWithAppleFiles(const QString& inSource, const QString& inTarget, QStringList& outErrors)
{
    QString error;
    const QFileInfo target(inTarget);
    // AppleFiles takes the target's folder and its name separately.
    const bool copied = AppleFiles::copyFile(inSource, target.absolutePath(), target.fileName(), error);
    outErrors << error;
    return copied;
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, FileHandlerLongNames,
    ::testing::Values(LongNameCase{"CopyFile", false, false, CopyWithTheHandler},
                      LongNameCase{"CopyFolder", true, false, CopyWithTheHandler},
                      LongNameCase{"CopyFileAcross", false, true, CopyWithTheHandler},
                      LongNameCase{"RenameFileAcross", false, true, RenameWithTheHandler},
                      LongNameCase{"RenameFolderAcross", true, true, RenameWithTheHandler},
                      LongNameCase{"AppleFilesCopyFolder", true, false, CopyWithAppleFiles}),
    CaseName<LongNameCase>);

}  // namespace
