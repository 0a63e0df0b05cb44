#pragma once

#include "helper/files/FileHandler.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace filetests {

// A handler that keeps its log lines and waits no time between retries (it records the pauses).
class RecordingHandler : public Velmora::FileHandler {
public:
    struct Line {
        int level;
        QString message;
        QString context;
    };

    RecordingHandler();

    void logError(const QString& inMessage, const QString& inContext) override;
    void logWarning(const QString& inMessage, const QString& inContext) override;
    void logDetail(const QString& inMessage, const QString& inContext) override;

    // The messages of one level, in order.
    QStringList messages(int inLevel) const;

    std::vector<Line> lines;
    std::vector<unsigned long> pauses;
};

// A temporary folder as Qt text.
class Folder {
public:
    explicit Folder(const std::string& inPrefix = "travok-files");
    QString path() const;
    QString file(const QString& inName) const;

private:
    travok::testing::TemporaryFolder mFolder;
};

// A temporary folder on another file system than the temporary folder (/dev/shm), or null when the
// machine has none.
std::unique_ptr<Folder> FolderOnOtherFileSystem(const QString& inThan);

// A test with a folder here and one on another file system; it is skipped where the machine has none.
template <class Base = ::testing::Test>
class AcrossFileSystems : public Base {
protected:
    void SetUp() override
    {
        there = FolderOnOtherFileSystem(here.path());
        if (!there)
            GTEST_SKIP() << "no second file system";
    }

    Folder here;
    std::unique_ptr<Folder> there;
};

void WriteFile(const QString& inPath, const QByteArray& inBytes);
QByteArray ReadFile(const QString& inPath);
void MakeFolder(const QString& inPath);
// Sets the item's immutable flag (chattr +i) for the object's lifetime, so that it can be neither
// changed, renamed nor deleted, not even by root; isSet() is false where the file system has no such
// flag (tmpfs).
class ImmutableItem {
public:
    explicit ImmutableItem(const QString& inPath);
    ~ImmutableItem();
    ImmutableItem(const ImmutableItem&) = delete;
    ImmutableItem& operator=(const ImmutableItem&) = delete;

    bool isSet() const { return mSet; }

private:
    QString mPath;
    bool mSet;
};

// Whether items in the folder can be made immutable.
bool HasImmutableFlag(const QString& inFolder);
// Clears the immutable flag of every item below the folder, wherever an operation took it.
void ClearImmutableFlags(const QString& inFolder);

// Names the cases of a parameterized test after their field "name".
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& inInfo)
{
    return inInfo.param.name;
}

// Gives the file a resource fork of that many bytes; false when the file system keeps no user attributes.
bool SetResourceFork(const QString& inPath, int inSize);
QByteArray ResourceFork(const QString& inPath);
// The names in a folder, hidden ones included, sorted.
QStringList Names(const QString& inFolder);

// The name of a copy to inName that the file layer made for a process that has ended.
QString KilledCopyOf(const QString& inName);
// The names in the folder of copies to inName under way or left (".<name>.copying-<process>-<n>").
QStringList HiddenCopiesOf(const QString& inFolder, const QString& inName);

}  // namespace filetests
