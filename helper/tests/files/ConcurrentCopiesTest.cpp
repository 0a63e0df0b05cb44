#include "helper/tests/files/FileTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using filetests::CaseName;
using filetests::Folder;
using filetests::MakeFolder;
using filetests::Names;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::WriteFile;

namespace {

constexpr int kEntries = 6;

// Copies a folder entry by entry; when it has put half of its entries in place, runs inMeanwhile (another
// copy, on a thread of its own) and waits for it.
class InterruptedEntryCopyHandler : public RecordingHandler {
public:
    explicit InterruptedEntryCopyHandler(std::function<void()> inMeanwhile)
        : mMeanwhile(std::move(inMeanwhile))
    {}
    bool confirmFileTarget(QString&, QFileInfo&, QDir&, QString&, void*, QString*) override
    {
        if (++mEntries == kEntries / 2)
            std::thread(mMeanwhile).join();
        return true;
    }

private:
    std::function<void()> mMeanwhile;
    int mEntries = 0;
};

bool CopyEntryByEntry(RecordingHandler& ioHandler, const QString& inSource, const QString& inTarget)
{
    QString result;
    QString aux;
    return ioHandler.copyFolder(inSource, inTarget, result, aux, nullptr,
                                Velmora::FileHandler::FolderCopy::kEntryByEntry);
}

// The other copy to the same target: of the same source or of another one.
struct OtherCopy {
    std::string name;
    bool sameSource;
};

void PrintTo(const OtherCopy& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class ConcurrentEntryCopies : public ::testing::TestWithParam<OtherCopy> {};

// Two copies to one target at once: each grows under a hidden name of its own, and neither touches the
// other's. Both answer true, and the target holds the whole of the copy that took its name last, never a
// part of one.
TEST_P(ConcurrentEntryCopies, EachCopyIsWholeWhenItAnswersTrue)
{
    Folder folder;
    for (const char* source : {"a", "b"}) {
        MakeFolder(folder.file(source));
        for (int entry = 0; entry < kEntries; ++entry)
            WriteFile(folder.file(QStringLiteral("%1/%1%2").arg(source).arg(entry)), source);
    }
    const QString otherSource = folder.file(GetParam().sameSource ? "a" : "b");
    bool otherCopied = false;
    RecordingHandler other;
    InterruptedEntryCopyHandler first(
        [&] { otherCopied = CopyEntryByEntry(other, otherSource, folder.file("target")); });

    EXPECT_TRUE(CopyEntryByEntry(first, folder.file("a"), folder.file("target")))
        << first.messages(-2).join('\n').toStdString();
    EXPECT_TRUE(otherCopied) << other.messages(-2).join('\n').toStdString();
    EXPECT_EQ(Names(folder.file("target")), Names(folder.file("a")));
    for (const QString& name : Names(folder.file("a")))
        EXPECT_EQ(ReadFile(folder.file("target/" + name)), "a");
    EXPECT_EQ(Names(folder.path()), QStringList({"a", "b", "target"}));
}

INSTANTIATE_TEST_SUITE_P(Copies, ConcurrentEntryCopies,
                         ::testing::Values(OtherCopy{"OfTheSameSource", true},
                                           OtherCopy{"OfAnotherSource", false}),
                         CaseName<OtherCopy>);

}  // namespace
