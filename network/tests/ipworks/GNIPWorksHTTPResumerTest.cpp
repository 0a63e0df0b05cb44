// The resumable download's files: the data file, its sidecar, and the decisions taken from them.
#include "base/HiddenSiblings.h"
#include "network/GNErrorIDs.h"
#include "network/ipworks/GNIPWorksHTTPResumer.h"
#include "network/tests/NetworkTestFailure.h"
#include "network/tests/NetworkTestText.h"
#include "testing/ChildProcess.h"
#include "testing/FuseFileSystems.h"
#include "testing/OtherPidNamespace.h"
#include "testing/TemporaryFolder.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using travok::testing::TemporaryFolder;
using Headers = GNIPWorksHTTPResumer::Headers;

const char* const kURL = "http://127.0.0.1:8080/file?x=1";

void Write(const std::string& inPath, const std::string& inContent)
{
    std::ofstream(inPath, std::ios::binary) << inContent;
}

bool Exists(const std::string& inPath)
{
    return access(inPath.c_str(), F_OK) == 0;
}

std::string PathOf(const GPathName& inPath)
{
    return Utf8(inPath.GetPlatformPath());
}

Headers WithLength(const char* inLength)
{
    Headers headers;
    headers.Insert(GBuffer("Content-Length"), GBuffer(inLength));
    return headers;
}

// The head of a 206 answer: the part's range and its length.
Headers PartHead(const char* inRange, const char* inLength)
{
    Headers headers = WithLength(inLength);
    headers.Insert(GBuffer("Content-Range"), GBuffer(inRange));
    return headers;
}

// inHead with one more field; an empty value adds none.
Headers With(Headers inHead, const char* inName, const char* inValue)
{
    if (*inValue != '\0')
        inHead.Insert(GBuffer(inName), GBuffer(inValue));
    return inHead;
}

// The names without the marker of this process's data file inData, which must be there once.
std::vector<std::string> WithoutOwnMarker(std::vector<std::string> inNames, const std::string& inData)
{
    const std::string prefix = "." + inData + ".downloading-" + std::to_string(getpid()) + "-";
    const auto marker = std::find_if(inNames.begin(), inNames.end(), [&](const std::string& inName) {
        return inName.compare(0, prefix.size(), prefix) == 0;
    });
    EXPECT_NE(marker, inNames.end()) << "no marker of " << inData;
    if (marker != inNames.end())
        inNames.erase(marker);
    return inNames;
}

class Resumer : public ::testing::Test {
protected:
    std::vector<std::string> Files()
    {
        std::vector<std::string> names;
        DIR* listing = opendir(folder.Path().c_str());
        while (dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(listing);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::unique_ptr<GNIPWorksHTTPResumer> Make(const char* inURL = kURL)
    {
        return std::make_unique<GNIPWorksHTTPResumer>(GPathName(folder.Path().c_str()), GBuffer(inURL));
    }
    // A first download that stopped after inWritten of 1000 bytes; returns the data file's path.
    std::string Interrupted(int inWritten, const Headers& inHead = WithLength("1000"))
    {
        auto first = Make();
        GBuffer range;
        EXPECT_TRUE(first->Prepare(Headers(), range));
        first->OnHeaders(200, inHead);
        const std::string body(std::size_t(inWritten), 'a');
        first->Write(body.data(), inWritten);
        return PathOf(first->GetDataFile());
    }

    TemporaryFolder folder;
};

TEST_F(Resumer, FreshDownloadKeepsDataAndSidecarWhenInterrupted)
{
    const std::string data = Interrupted(400);
    EXPECT_EQ(FileContent(data), std::string(400, 'a'));
    EXPECT_EQ(FileContent(data + ".txt"), std::string(kURL) + "\r\n1000");
    const std::string name = data.substr(data.rfind('/') + 1);
    EXPECT_EQ(name.compare(0, 13, "HTTPDownload_"), 0);
    EXPECT_EQ(name.size(), 18u);
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(Resumer, ResumesWithTheMissingRangeAndFinishesAtTheTarget)
{
    Interrupted(400);
    auto second = Make();
    ASSERT_TRUE(second->HasPartialDownload());
    GBuffer range;
    ASSERT_TRUE(second->Prepare(WithLength("1000"), range));
    EXPECT_EQ(std::string(range.GetCString()), "400-");
    EXPECT_EQ(second->GetPercent(), 40);
    EXPECT_TRUE(second->OnHeaders(206, PartHead("bytes 400-999/1000", "600")));
    const std::string rest(600, 'b');
    second->Write(rest.data(), 600);
    const std::string target = folder.File("target.bin");
    second->Finish(GPathName(target.c_str()));
    EXPECT_EQ(FileContent(target), std::string(400, 'a') + rest);
    EXPECT_EQ(Files(), std::vector<std::string>{"target.bin"});
}

// The target's link is replaced; the file it leads to is never written.
TEST_F(Resumer, FinishReplacesALinkAtTheTarget)
{
    Interrupted(1000);
    Write(folder.File("other.txt"), "precious");
    const std::string target = folder.File("target.bin");
    ASSERT_EQ(symlink("other.txt", target.c_str()), 0);
    auto second = Make();
    GBuffer range;
    ASSERT_FALSE(second->Prepare(WithLength("1000"), range));
    second->Finish(GPathName(target.c_str()));
    EXPECT_EQ(FileContent(folder.File("other.txt")), "precious");
    char link[16];
    EXPECT_EQ(readlink(target.c_str(), link, sizeof link), -1);
    EXPECT_EQ(FileContent(target), std::string(1000, 'a'));
}

TEST_F(Resumer, CompleteDataFileIsCopiedWithoutARequest)
{
    Interrupted(1000);
    auto second = Make();
    GBuffer range;
    EXPECT_FALSE(second->Prepare(WithLength("1000"), range));
    EXPECT_EQ(second->GetPercent(), 100);
    const std::string target = folder.File("target.bin");
    second->Finish(GPathName(target.c_str()));
    EXPECT_EQ(FileContent(target), std::string(1000, 'a'));
    EXPECT_EQ(Files().size(), 1u);
}

struct AfreshCase {
    const char* name;
    const char* announced;  // the length the header-only request reports
    int written;            // what the first attempt left
    bool removeData;
};

class ResumerStartsAfresh : public Resumer, public ::testing::WithParamInterface<AfreshCase> {};

TEST_P(ResumerStartsAfresh, AndFetchesTheWholeBody)
{
    const AfreshCase& c = GetParam();
    const std::string oldData = Interrupted(c.written);
    if (c.removeData)
        unlink(oldData.c_str());
    auto second = Make();
    ASSERT_TRUE(second->HasPartialDownload());
    GBuffer range;
    EXPECT_TRUE(second->Prepare(WithLength(c.announced), range));
    EXPECT_TRUE(range.IsEmpty());
    EXPECT_FALSE(second->HasPartialDownload());
    EXPECT_NE(PathOf(second->GetDataFile()), oldData);
    // The old pair is gone; the new data file is empty, and marked until it has a sidecar.
    const std::string newData = Utf8(second->GetDataFile().GetName());
    EXPECT_EQ(WithoutOwnMarker(Files(), newData), std::vector<std::string>({newData}));
    second->OnHeaders(200, WithLength("3"));
    second->Write("new", 3);
    const std::string target = folder.File("target.bin");
    second->Finish(GPathName(target.c_str()));
    EXPECT_EQ(FileContent(target), "new");
}

const AfreshCase kAfreshCases[] = {
    {"LengthChanged", "1200", 400, false},
    {"NoLengthAnnounced", "", 400, false},
    {"DataLongerThanRecorded", "1000", 1500, false},
    {"DataFileMissing", "1000", 400, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResumerStartsAfresh, ::testing::ValuesIn(kAfreshCases),
                         [](const ::testing::TestParamInfo<AfreshCase>& info) { return info.param.name; });

TEST_F(Resumer, WholeBodyForARangeRequestReplacesTheData)
{
    Interrupted(400);
    auto second = Make();
    GBuffer range;
    ASSERT_TRUE(second->Prepare(WithLength("1000"), range));
    second->OnHeaders(200, WithLength("1000"));
    const std::string whole(1000, 'c');
    second->Write(whole.data(), 1000);
    const std::string target = folder.File("target.bin");
    second->Finish(GPathName(target.c_str()));
    EXPECT_EQ(FileContent(target), whole);
}

// A part that starts at byte 0 is the file from its beginning, whatever was asked.
TEST_F(Resumer, PartFromTheStartForARangeRequestReplacesTheData)
{
    Interrupted(400);
    auto second = Make();
    GBuffer range;
    ASSERT_TRUE(second->Prepare(WithLength("1000"), range));
    EXPECT_TRUE(second->OnHeaders(206, PartHead("bytes 0-999/1000", "1000")));
    const std::string whole(1000, 'c');
    second->Write(whole.data(), 1000);
    const std::string target = folder.File("target.bin");
    second->Finish(GPathName(target.c_str()));
    EXPECT_EQ(FileContent(target), whole);
    EXPECT_EQ(Files(), std::vector<std::string>{"target.bin"});
}

struct ForeignPartCase {
    const char* name;
    const char* range;  // empty: no Content-Range
};

class ResumerRefusesAForeignPart : public Resumer, public ::testing::WithParamInterface<ForeignPartCase> {};

TEST_P(ResumerRefusesAForeignPart, AndStartsAfreshNextTime)
{
    Interrupted(400);
    auto second = Make();
    GBuffer range;
    ASSERT_TRUE(second->Prepare(WithLength("1000"), range));
    const Headers headers = *GetParam().range != '\0' ? PartHead(GetParam().range, "600") : WithLength("600");
    EXPECT_EQ(GNFailureOf([&] { second->OnHeaders(206, headers); }).first, GNErrorID::kRangeNotSupported);
    EXPECT_EQ(second->Write("bbbb", 4), 0);
    second.reset();
    EXPECT_TRUE(Files().empty());
    EXPECT_FALSE(Make()->HasPartialDownload());
}

const ForeignPartCase kForeignParts[] = {
    {"StartsElsewhere", "bytes 100-699/1000"},
    {"OfAnotherLength", "bytes 400-1199/1200"},
    {"WithoutItsRange", ""},
    {"UnreadableRange", "bytes=400-999"},
    {"FromTheStartOfAnUnknownLength", "bytes 0-599/*"},
};

INSTANTIATE_TEST_SUITE_P(Parts, ResumerRefusesAForeignPart, ::testing::ValuesIn(kForeignParts),
                         [](const ::testing::TestParamInfo<ForeignPartCase>& info) {
                             return info.param.name;
                         });

TEST_F(Resumer, SuccessWithoutTheFileIsNoneOfIt)
{
    const std::string data = Interrupted(400);
    auto second = Make();
    GBuffer range;
    ASSERT_TRUE(second->Prepare(WithLength("1000"), range));
    EXPECT_FALSE(second->OnHeaders(204, Headers()));
    EXPECT_EQ(second->Write("x", 1), 0);
    second.reset();
    EXPECT_EQ(FileContent(data), std::string(400, 'a'));
    EXPECT_EQ(Files().size(), 2u);  // kept for a later attempt
}

// What the server sent is less than the whole: the part stays for the next attempt.
TEST_F(Resumer, FinishRefusesAShortDataFileAndKeepsItToResume)
{
    Interrupted(400);
    auto second = Make();
    GBuffer range;
    ASSERT_TRUE(second->Prepare(WithLength("1000"), range));
    EXPECT_TRUE(second->OnHeaders(206, PartHead("bytes 400-599/1000", "200")));
    const std::string part(200, 'b');
    second->Write(part.data(), 200);
    const std::string target = folder.File("target.bin");
    EXPECT_EQ(
        GNFailureOf([&] { second->Finish(GPathName(target.c_str())); }),
        std::make_pair(GNErrorID::kDroppedByRemoteHost, std::string("The download holds 600 of 1000 bytes")));
    EXPECT_FALSE(Exists(target));
    second.reset();
    auto third = Make();
    ASSERT_TRUE(third->Prepare(WithLength("1000"), range));
    EXPECT_EQ(std::string(range.GetCString()), "600-");
}

// A network share on a full server takes every write of the data file and reports that it kept none
// only at the file's sync and close: the download fails, its files go, and the target is never made
// from what the data file seems to hold.
TEST_F(Resumer, FinishRefusesADataFileWhoseWritesFailedAtItsClose)
{
    travok::testing::RunOnFileSystemFailingWritesAtClose([&](const std::string& inMounted,
                                                             const std::string&) {
        GNIPWorksHTTPResumer resumer(GPathName(inMounted.c_str()), GBuffer(kURL));
        GBuffer range;
        ASSERT_TRUE(resumer.Prepare(Headers(), range));
        resumer.OnHeaders(200, WithLength("1000"));
        const std::string body(1000, 'a');
        resumer.Write(body.data(), 1000);
        const std::string target = folder.File("target.bin");
        const std::string data = PathOf(resumer.GetDataFile());
        const auto failure = GNFailureOf([&] { resumer.Finish(GPathName(target.c_str())); });
        EXPECT_EQ(failure, std::make_pair(GNErrorID::kCannotWriteLocalFile,
                                          data
                                              + ": its data did not reach the file system at its sync (No "
                                                "space left on device)"));
        EXPECT_FALSE(Exists(target));
        EXPECT_FALSE(Exists(data));
    });
}

// A whole data file copied to a target on a disk that fails at writeback (behind a FUSE file system, which
// reports it only at the file's sync): the failure names the data file, the target, the step and why; the
// earlier target stays, and so does the data file, whole, for the next attempt.
TEST_F(Resumer, FinishOntoADiskFailingAtWritebackNamesTheCopyAndTheStep)
{
    travok::testing::RunOnFileSystemFailingAtSync(
        [&](const std::string& inMounted, const std::string& inBacking) {
            Write(inBacking + "/target.bin", "earlier");
            auto resumer = Make();
            GBuffer range;
            ASSERT_TRUE(resumer->Prepare(Headers(), range));
            resumer->OnHeaders(200, WithLength("1000"));
            const std::string body(1000, 'a');
            resumer->Write(body.data(), 1000);
            const std::string data = PathOf(resumer->GetDataFile());
            const std::string target = inMounted + "/target.bin";
            const auto failure = GNFailureOf([&] { resumer->Finish(GPathName(target.c_str())); });
            EXPECT_EQ(failure.first, GNErrorID::kCannotWriteLocalFile) << failure.second;
            EXPECT_NE(
                failure.second.find("Cannot copy \"" + data + "\" to \"" + target
                                    + "\": its data did not reach the file system at its sync (Input/output "
                                      "error)."),
                std::string::npos)
                << failure.second;
            EXPECT_EQ(FileContent(inBacking + "/target.bin"), "earlier");
            EXPECT_EQ(FileContent(data), body);
        });
}

// The same share, and a download interrupted after 300 of 1000 bytes (no Finish), whose sidecar arrived
// (written whole through the backing folder: the share still had room for it) but whose data file then
// fails at its close: what it holds is unknown (a hole), so nothing is left to resume from, and the
// next attempt, with room on the share again (its backing folder), starts at byte 0.
class ResumerOnAFullShare : public Resumer, public ::testing::WithParamInterface<bool> {};

TEST_P(ResumerOnAFullShare, DropsAnInterruptedDataFileThatFailedAtItsClose)
{
    const bool settled = GetParam();
    travok::testing::RunOnFileSystemFailingWritesAtClose(
        [&](const std::string& inMounted, const std::string& inBacking) {
            {
                GNIPWorksHTTPResumer first(GPathName(inMounted.c_str()), GBuffer(kURL));
                GBuffer range;
                ASSERT_TRUE(first.Prepare(Headers(), range));
                first.OnHeaders(200, WithLength("1000"));
                const std::string sidecar = PathOf(first.GetSidecarFile());
                Write(inBacking + sidecar.substr(sidecar.rfind('/')), std::string(kURL) + "\r\n1000");
                const std::string body(300, 'a');
                first.Write(body.data(), 300);
                if (settled) {
                    const auto failure = GNFailureOf([&] { first.SettleDataFile(); });
                    EXPECT_EQ(failure.first, GNErrorID::kCannotWriteLocalFile) << failure.second;
                }
            }
            GNIPWorksHTTPResumer next(GPathName(inBacking.c_str()), GBuffer(kURL));
            EXPECT_FALSE(next.HasPartialDownload());
        });
}

INSTANTIATE_TEST_SUITE_P(Ends, ResumerOnAFullShare, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& inInfo) {
                             return std::string(inInfo.param ? "SettledThenDestroyed" : "Destroyed");
                         });

TEST_F(Resumer, FinishRefusesALongDataFileAndDropsIt)
{
    Interrupted(400);
    auto second = Make();
    GBuffer range;
    ASSERT_TRUE(second->Prepare(WithLength("1000"), range));
    EXPECT_TRUE(second->OnHeaders(206, PartHead("bytes 400-1399/*", "1000")));
    const std::string part(1000, 'b');
    second->Write(part.data(), 1000);
    const std::string target = folder.File("target.bin");
    Write(target, "keep");
    EXPECT_EQ(
        GNFailureOf([&] { second->Finish(GPathName(target.c_str())); }),
        std::make_pair(GNErrorID::kMessageTooLong, std::string("The download holds 1400 of 1000 bytes")));
    EXPECT_EQ(FileContent(target), "keep");
    EXPECT_EQ(Files(), std::vector<std::string>{"target.bin"});
}

TEST_F(Resumer, FinishRefusesAMissingDataFile)
{
    const std::string data = Interrupted(1000);
    auto second = Make();
    GBuffer range;
    ASSERT_FALSE(second->Prepare(WithLength("1000"), range));
    unlink(data.c_str());
    const std::string target = folder.File("target.bin");
    EXPECT_EQ(GNFailureOf([&] { second->Finish(GPathName(target.c_str())); }).first,
              GNErrorID::kDroppedByRemoteHost);
    EXPECT_FALSE(Exists(target));
}

TEST_F(Resumer, ErrorAnswerNeverReachesTheDataFile)
{
    const std::string data = Interrupted(400);
    auto second = Make();
    GBuffer range;
    ASSERT_TRUE(second->Prepare(WithLength("1000"), range));
    second->OnHeaders(500, WithLength("20"));
    EXPECT_EQ(second->Write("<html>error</html>", 18), 0);
    second.reset();
    EXPECT_EQ(FileContent(data), std::string(400, 'a'));
    EXPECT_EQ(Files().size(), 2u);  // kept for a later attempt
}

TEST_F(Resumer, OnlyTheSidecarOfTheSameURLCounts)
{
    Write(folder.File("HTTPDownload_00001.txt"), "HTTP://127.0.0.1:8080/file?x=1\r\n1000");
    Write(folder.File("HTTPDownload_00001"), std::string(10, 'x'));
    Write(folder.File("HTTPDownload_00002.txt"), std::string(kURL) + "\n2000");
    Write(folder.File("HTTPDownload_00002"), std::string(20, 'y'));
    Write(folder.File("HTTPDownload_00003.txt"), std::string(kURL));  // one line only
    // A third line that is no header value.
    Write(folder.File("HTTPDownload_00004.txt"), std::string(kURL) + "\r\n3000\r\n\"v\x01\"");
    Write(folder.File("HTTPDownload_00004"), std::string(30, 'z'));
    auto resumer = Make();
    ASSERT_TRUE(resumer->HasPartialDownload());
    EXPECT_EQ(PathOf(resumer->GetDataFile()), folder.File("HTTPDownload_00002"));
    GBuffer range;
    ASSERT_TRUE(resumer->Prepare(WithLength("2000"), range));
    EXPECT_EQ(std::string(range.GetCString()), "20-");
}

// A data file that is a link is none of ours: the download starts afresh, and neither the file the link
// leads to nor the target is written through it.
TEST_F(Resumer, DataFileThatIsALinkIsNeverWrittenThrough)
{
    TemporaryFolder elsewhere;
    const std::string victim = elsewhere.File("victim");
    Write(victim, std::string(400, 'v'));
    Write(folder.File("HTTPDownload_00001.txt"), std::string(kURL) + "\r\n1000");
    ASSERT_EQ(symlink(victim.c_str(), folder.File("HTTPDownload_00001").c_str()), 0);
    auto resumer = Make();
    EXPECT_FALSE(resumer->HasPartialDownload());
    GBuffer range;
    ASSERT_TRUE(resumer->Prepare(WithLength("1000"), range));
    EXPECT_TRUE(range.IsEmpty());
    EXPECT_TRUE(resumer->OnHeaders(200, WithLength("1000")));
    const std::string body(1000, 'b');
    resumer->Write(body.data(), 1000);
    const std::string target = folder.File("target.bin");
    resumer->Finish(GPathName(target.c_str()));
    EXPECT_EQ(FileContent(victim), std::string(400, 'v'));
    char link[16];
    EXPECT_EQ(readlink(target.c_str(), link, sizeof link), -1);
    EXPECT_EQ(FileContent(target), body);
}

TEST_F(Resumer, AnswerWithoutLengthLeavesNothingToResume)
{
    {
        auto first = Make();
        GBuffer range;
        ASSERT_TRUE(first->Prepare(Headers(), range));
        first->OnHeaders(200, Headers());
        first->Write("abc", 3);
    }
    EXPECT_TRUE(Files().empty());
}

// As the plain download makes it: an empty resource is an empty file.
TEST_F(Resumer, EmptyResourceMakesTheTargetAnEmptyFile)
{
    const std::string target = folder.File("target.bin");
    Write(target, "keep");
    auto resumer = Make();
    GBuffer range;
    ASSERT_TRUE(resumer->Prepare(Headers(), range));
    resumer->OnHeaders(200, WithLength("0"));
    resumer->Finish(GPathName(target.c_str()));
    EXPECT_TRUE(Exists(target));
    EXPECT_EQ(FileContent(target), "");
    EXPECT_EQ(Files(), std::vector<std::string>{"target.bin"});
}

TEST_F(Resumer, ResourceThatBecameEmptyReplacesTheTargetWithAnEmptyFile)
{
    Interrupted(400);
    const std::string target = folder.File("target.bin");
    Write(target, "keep");
    auto second = Make();
    GBuffer range;
    ASSERT_TRUE(second->Prepare(WithLength("0"), range));
    EXPECT_TRUE(range.IsEmpty());
    EXPECT_TRUE(second->OnHeaders(200, WithLength("0")));
    second->Finish(GPathName(target.c_str()));
    EXPECT_TRUE(Exists(target));
    EXPECT_EQ(FileContent(target), "");
    EXPECT_EQ(Files(), std::vector<std::string>{"target.bin"});
}

struct ValidatorCase {
    const char* name;
    const char* etag;          // empty: none
    const char* lastModified;  // empty: none
    const char* kept;          // the sidecar's third line; empty: it has two
};

class ResumerValidator : public Resumer, public ::testing::WithParamInterface<ValidatorCase> {};

TEST_P(ResumerValidator, OfTheFirstAnswerIsKeptAndSentAsIfRange)
{
    const ValidatorCase& c = GetParam();
    const Headers head = With(With(WithLength("1000"), "ETag", c.etag), "Last-Modified", c.lastModified);
    const std::string data = Interrupted(400, head);
    const std::string third = *c.kept != '\0' ? std::string("\r\n") + c.kept : std::string();
    EXPECT_EQ(FileContent(data + ".txt"), std::string(kURL) + "\r\n1000" + third);

    auto second = Make();
    GBuffer range;
    ASSERT_TRUE(second->Prepare(head, range));
    EXPECT_EQ(std::string(range.GetCString()), "400-");
    EXPECT_EQ(std::string(second->GetIfRange().GetCString()), c.kept);
}

const ValidatorCase kValidators[] = {
    {"EntityTag", "\"v1\"", "Mon, 01 Jan 2024 10:00:00 GMT", "\"v1\""},
    {"DateWithoutATag", "", "Mon, 01 Jan 2024 10:00:00 GMT", "Mon, 01 Jan 2024 10:00:00 GMT"},
    // A weak tag may name several versions: If-Range cannot carry it.
    {"DateBesideAWeakTag", "W/\"v1\"", "Mon, 01 Jan 2024 10:00:00 GMT", "Mon, 01 Jan 2024 10:00:00 GMT"},
    {"None", "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Heads, ResumerValidator, ::testing::ValuesIn(kValidators),
                         [](const ::testing::TestParamInfo<ValidatorCase>& info) { return info.param.name; });

// A weak tag may name several versions and no date says which: a part appended later could be
// of another one.
TEST_F(Resumer, WeakTagAloneLeavesNothingToResume)
{
    Interrupted(400, With(WithLength("1000"), "ETag", "W/\"v1\""));
    EXPECT_TRUE(Files().empty());
    EXPECT_FALSE(Make()->HasPartialDownload());
}

TEST_F(Resumer, SidecarOfAnEarlierVersionWithoutValidatorStillResumes)
{
    Write(folder.File("HTTPDownload_00001.txt"), std::string(kURL) + "\r\n1000");
    Write(folder.File("HTTPDownload_00001"), std::string(400, 'a'));
    auto resumer = Make();
    GBuffer range;
    ASSERT_TRUE(resumer->Prepare(With(WithLength("1000"), "ETag", "\"v2\""), range));
    EXPECT_EQ(std::string(range.GetCString()), "400-");
    EXPECT_TRUE(resumer->GetIfRange().IsEmpty());
}

// The header-only request already tells of another version: nothing of the old one is asked for.
struct OtherVersionCase {
    const char* name;
    const char* field;
    const char* first;
    const char* now;
};

class ResumerOfAnotherVersion : public Resumer, public ::testing::WithParamInterface<OtherVersionCase> {};

TEST_P(ResumerOfAnotherVersion, StartsAfresh)
{
    const OtherVersionCase& c = GetParam();
    const std::string oldData = Interrupted(400, With(WithLength("1000"), c.field, c.first));
    auto second = Make();
    GBuffer range;
    ASSERT_TRUE(second->Prepare(With(WithLength("1000"), c.field, c.now), range));
    EXPECT_TRUE(range.IsEmpty());
    EXPECT_TRUE(second->GetIfRange().IsEmpty());
    EXPECT_NE(PathOf(second->GetDataFile()), oldData);
    const std::string newData = Utf8(second->GetDataFile().GetName());
    EXPECT_EQ(WithoutOwnMarker(Files(), newData), std::vector<std::string>({newData}));
}

const OtherVersionCase kOtherVersions[] = {
    {"OtherTag", "ETag", "\"v1\"", "\"v2\""},
    {"OtherDate", "Last-Modified", "Mon, 01 Jan 2024 10:00:00 GMT", "Tue, 02 Jan 2024 10:00:00 GMT"},
    {"TagInOtherLetterCase", "etag", "\"v1\"", "\"V1\""},
};

INSTANTIATE_TEST_SUITE_P(Heads, ResumerOfAnotherVersion, ::testing::ValuesIn(kOtherVersions),
                         [](const ::testing::TestParamInfo<OtherVersionCase>& info) {
                             return info.param.name;
                         });

// The part asked for comes, but of which version? Appended to the old bytes, another version's
// would make a file that never was.
struct PartVersionCase {
    const char* name;
    const char* field;
    const char* first;
    const char* part;  // empty: the part names none
    bool taken;
};

class ResumedPartVersion : public Resumer, public ::testing::WithParamInterface<PartVersionCase> {};

TEST_P(ResumedPartVersion, IsTakenOnlyWhenItIsTheFirstOne)
{
    const PartVersionCase& c = GetParam();
    Interrupted(400, With(WithLength("1000"), c.field, c.first));
    auto second = Make();
    GBuffer range;
    ASSERT_TRUE(second->Prepare(With(WithLength("1000"), c.field, c.first), range));
    const Headers part = With(PartHead("bytes 400-999/1000", "600"), c.field, c.part);
    if (!c.taken) {
        EXPECT_EQ(GNFailureOf([&] { second->OnHeaders(206, part); }).first, GNErrorID::kRangeNotSupported);
        EXPECT_EQ(second->Write("bbbb", 4), 0);
        second.reset();
        EXPECT_TRUE(Files().empty());
        return;
    }
    EXPECT_TRUE(second->OnHeaders(206, part));
    const std::string rest(600, 'b');
    second->Write(rest.data(), 600);
    const std::string target = folder.File("target.bin");
    second->Finish(GPathName(target.c_str()));
    EXPECT_EQ(FileContent(target), std::string(400, 'a') + rest);
}

const PartVersionCase kPartVersions[] = {
    {"SameTag", "ETag", "\"v1\"", "\"v1\"", true},
    {"OtherTag", "ETag", "\"v1\"", "\"v2\"", false},
    // A part must name its version by tag; a date it may leave out (RFC 9110 15.3.7).
    {"WithoutItsTag", "ETag", "\"v1\"", "", false},
    {"SameDate", "Last-Modified", "Mon, 01 Jan 2024 10:00:00 GMT", "Mon, 01 Jan 2024 10:00:00 GMT", true},
    {"OtherDate", "Last-Modified", "Mon, 01 Jan 2024 10:00:00 GMT", "Tue, 02 Jan 2024 10:00:00 GMT", false},
    {"WithoutItsDate", "Last-Modified", "Mon, 01 Jan 2024 10:00:00 GMT", "", true},
    {"InAContentCoding", "Content-Encoding", "", "gzip", false},
};

INSTANTIATE_TEST_SUITE_P(Parts, ResumedPartVersion, ::testing::ValuesIn(kPartVersions),
                         [](const ::testing::TestParamInfo<PartVersionCase>& info) {
                             return info.param.name;
                         });

// Decoded on arrival, a coded body is not as long as announced: nothing to resume by.
TEST_F(Resumer, CodedAnswerLeavesNothingToResume)
{
    {
        auto first = Make();
        GBuffer range;
        ASSERT_TRUE(first->Prepare(Headers(), range));
        first->OnHeaders(200, With(With(WithLength("30"), "Content-Encoding", "gzip"), "ETag", "\"v1\""));
        const std::string decoded(100, 'd');
        first->Write(decoded.data(), 100);
    }
    EXPECT_TRUE(Files().empty());
}

// A download of a coded answer killed on its way leaves its data file without a sidecar: the next
// resumer in the folder removes it, and leaves what a running process marks.
TEST_F(Resumer, TheNextResumerRemovesWhatAKilledCodedDownloadLeft)
{
    travok::testing::ChildProcess child([&](travok::testing::ChildProcess::Side&) {
        auto first = Make();
        GBuffer range;
        first->Prepare(Headers(), range);
        first->OnHeaders(200, With(WithLength("30"), "Content-Encoding", "gzip"));
        first->Write("decoded", 7);
        raise(SIGKILL);
        return 0;
    });
    child.Wait();
    ASSERT_EQ(Files().size(), 2u) << "the data file and its marker";
    const std::string runningName = travok::hidden::PartName("HTTPDownload_99999", "downloading", 0);
    Write(folder.File("HTTPDownload_99999"), "in use");
    Write(folder.File(runningName), "");

    auto next = Make();
    const std::string data = Utf8(next->GetDataFile().GetName());
    std::vector<std::string> expected = {runningName, "HTTPDownload_99999", data};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(WithoutOwnMarker(Files(), data), expected);
}

// Killed before the server's head came, a download leaves its fresh data file marked: the next resumer
// removes it with its marker.
TEST_F(Resumer, TheNextResumerRemovesTheDataFileOfOneKilledBeforeTheHead)
{
    travok::testing::ChildProcess child([&](travok::testing::ChildProcess::Side&) {
        auto first = Make();
        raise(SIGKILL);
        return 0;
    });
    child.Wait();
    ASSERT_FALSE(Files().empty()) << "the killed resumer made nothing";

    auto next = Make();
    const std::string data = Utf8(next->GetDataFile().GetName());
    EXPECT_EQ(WithoutOwnMarker(Files(), data), std::vector<std::string>({data}));
}

// A resumer in another PID namespace sees none of this process's ids: it leaves the marked data file of a
// resumer that runs here, whose marker's lock is held. Once that one is gone, its leftovers go.
TEST_F(Resumer, OneInAnotherPidNamespaceLeavesTheDataFileOfOneThatRuns)
{
    auto running = Make();
    GBuffer range;
    running->Prepare(Headers(), range);
    running->OnHeaders(200, With(WithLength("30"), "Content-Encoding", "gzip"));
    running->Write("decoded", 7);
    const std::vector<std::string> before = Files();
    ASSERT_EQ(before.size(), 2u) << "the data file and its marker";

    const auto startElsewhere = [&] {
        return travok::testing::RunInOtherPidNamespace([&] {
            Make().reset();
            return 0;
        });
    };
    const int started = startElsewhere();
    if (started == travok::testing::kNoPidNamespace)
        GTEST_SKIP() << "this process may not make a PID namespace";
    EXPECT_EQ(started, 0);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(FileContent(PathOf(running->GetDataFile())), "decoded");
}

}  // namespace
