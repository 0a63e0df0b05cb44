// Selecting and submitting jobs against the web-service stand-in.
#include "helper/jobs/SelectionHook.h"
#include "helper/jobs/SubmitTable.h"
#include "helper/tests/jobs/JobTestSupport.h"
#include "network/support/JsonConversions.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

using travok::testing::StandInFailure;
using travok::testing::TemporaryFolder;
using travok::testing::WebServiceStandIn;
using namespace jobtests;

namespace {

using Selection = QMap<int, QStringList>;

QByteArray HookValue(const QStringList& paths)
{
    return QUrl::toPercentEncoding(paths.join(';'));
}

// Each test gets its own temporary folder of files to pick, hook variables that ScopedEnvironment
// undoes when the fixture ends, and the warnings of the last submit.
class JobSubmission : public JobManagerTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first because it creates mService and mJobs, which every helper
        // below uses.
        JobManagerTest::SetUp();
        // mRoot is the temporary folder as a QString; File, the hook values and the expected error
        // texts all build their paths from it.
        mRoot = QString::fromStdString(mFiles.Path());
    }

    // The hook variables 1, 2, ... in order, then a new job manager that reads them.
    void Hook(const std::vector<QByteArray>& values)
    {
        // Variables are numbered from 1, so values[0] goes to TRAVOK_HELPER_SELECTJOB1. Restart is
        // called only after every value is set, so the new manager finds the whole sequence.
        for (size_t i = 0; i < values.size(); ++i)
            mEnvironment.Set(qPrintable(QString("TRAVOK_HELPER_SELECTJOB%1").arg(i + 1)), values[i]);
        Restart();
    }

    // Write creates any missing folders and truncates an existing file. The default content "data"
    // gives a 4-byte file.
    QString File(const QString& name, const QByteArray& content = "data")
    {
        Write(mRoot + "/" + name, content);
        return mRoot + "/" + name;
    }

    // The fixed keys come first and extra is inserted over them, so a test can replace one of them
    // (an empty flowId, a bad twsUrl) or add lang, jobName, jobFolder or metadata. The compact
    // form is relied on later: one test chops the final brace and another replaces the text
    // "submitId":1.
    QString SubmitBody(int submitId, const QVariantMap& extra = {}) const
    {
        QVariantMap body = {{"submitId", submitId},
                            {"twsUrl", QString::fromStdString(mService->Url())},
                            {"token", "secret"},
                            {"flowId", "flow-1"},
                            {"objectId", "object-2"}};
        body.insert(extra);
        return VariantMapToJson(body, QJsonDocument::Compact);
    }

    // The warnings of a success are in mWarnings.
    bool Submit(const QString& body, std::string& jobId, std::string& error)
    {
        // Cleared first, so after a success mWarnings holds only the warnings of this call.
        mWarnings.clear();
        return mJobs->SubmitJob(body.toStdString(), jobId, error, mWarnings);
    }

    // The "file[i][path]" values and the file parts' names of the last upload, as sets.
    std::set<std::string> UploadedPaths() const
    {
        std::set<std::string> paths;
        // Reads only the most recent request the service received; callers check that a submit
        // succeeded before using this.
        for (const auto& field : mService->Received().back().Fields()) {
            // rfind with position 0 is a starts-with test: it keeps fields such as
            // "file[0][path]". A set makes the comparison ignore the order of the files.
            if (field.first.rfind("file[", 0) == 0)
                paths.insert(field.second);
        }
        return paths;
    }

    // The fixture owns this folder for its whole life, so the picked files outlast every selection
    // and submit in a test.
    TemporaryFolder mFiles{"travok-picked"};
    QString mRoot;
    ScopedEnvironment mEnvironment;
    std::vector<std::string> mWarnings;
};

// The first pick of two paths returns submit 1 with both, plus submits 2 and 3 with one path each.
// The second pick of one path returns only submit 4, even with the other arguments set. The third
// call finds no variable left and returns an empty map.
TEST_F(JobSubmission, TheHookGivesSuccessiveSelections)
{
    const QString a = File("a.pdf"), b = File("b.pdf"), c = File("c.pdf");
    Hook({HookValue({a, b}), HookValue({c})});
    EXPECT_EQ(mJobs->SelectJob(-1, false, ""), (Selection{{1, {a, b}}, {2, {a}}, {3, {b}}}));
    EXPECT_EQ(mJobs->SelectJob(-1, true, "pdf"), (Selection{{4, {c}}}));
    EXPECT_EQ(mJobs->SelectJob(-1, false, ""), Selection());
}

// Picking again for submit 1 puts c before a and b. The per-path submits 4, 5 and 6 follow the
// order of that combined list, so new ids continue after the 3 already used.
TEST_F(JobSubmission, ASelectionForAnExistingSubmitPutsTheNewPathsFirst)
{
    const QString a = File("a.pdf"), b = File("b.pdf"), c = File("c.pdf");
    Hook({HookValue({a, b}), HookValue({c})});
    mJobs->SelectJob(-1, false, "");
    EXPECT_EQ(mJobs->SelectJob(1, false, ""), (Selection{{1, {c, a, b}}, {4, {c}}, {5, {a}}, {6, {b}}}));
}

TEST_F(JobSubmission, HookValuesSkipEmptyPartsAndNeedTheFirstVariable)
{
    // The value holds two encoded separators with nothing between them; that empty part is
    // dropped, so exactly two paths remain. The files need not exist to be selected.
    Hook({"%2Ftmp%2Fa.pdf%3B%3B%2Ftmp%2Fb.pdf"});
    EXPECT_EQ(mJobs->SelectJob(-1, false, "").value(1), (QStringList{"/tmp/a.pdf", "/tmp/b.pdf"}));

    // The nested ScopedEnvironment is destroyed before mEnvironment, so variable 2 is removed
    // first and variable 1, unset directly here, is restored afterwards.
    ScopedEnvironment only2;
    qunsetenv("TRAVOK_HELPER_SELECTJOB1");
    only2.Set("TRAVOK_HELPER_SELECTJOB2", "%2Ftmp%2Fc.pdf");
    SelectionHook hook;
    // Only variable 2 is set, and the hook stays off: the sequence must start at variable 1.
    EXPECT_FALSE(hook.IsOn());
    EXPECT_TRUE(hook.NextPaths().isEmpty());
}

// A single path gives a single submit with no per-path copies. The client's own id 2 is filled
// first, the next free new id is 1, and after that 2 is skipped.
TEST_F(JobSubmission, OneFileIsOneSubmitAndIdsInUseAreSkipped)
{
    const QString a = File("a.pdf"), b = File("b.pdf");
    Hook({HookValue({a}), HookValue({b}), HookValue({a})});
    EXPECT_EQ(mJobs->SelectJob(2, false, ""), (Selection{{2, {a}}}));
    EXPECT_EQ(mJobs->SelectJob(-1, false, ""), (Selection{{1, {b}}}));
    // Id 2 is the client's own: the next new one is 3.
    EXPECT_EQ(mJobs->SelectJob(-1, false, ""), (Selection{{3, {a}}}));
}

// The client picks the still-unused id 1 for two paths and gets both, plus the per-path submits 2
// and 3. Without a jobName the upload groups both files under the first file's name.
TEST_F(JobSubmission, ANewIdChosenByTheClientKeepsAllItsPaths)
{
    const QString a = File("a.pdf"), b = File("b.pdf");
    Hook({HookValue({a, b})});
    EXPECT_EQ(mJobs->SelectJob(1, false, ""), (Selection{{1, {a, b}}, {2, {a}}, {3, {b}}}));
    std::string jobId, error;
    ASSERT_TRUE(Submit(SubmitBody(1), jobId, error)) << error;
    EXPECT_EQ(UploadedPaths(), (std::set<std::string>{"a.pdf/a.pdf", "a.pdf/b.pdf"}));
}

// GetProgress reports 100 for a submit id it does not hold and 0 for a selected one that has not
// been sent. Removing a path that the submit lacks, or removing from an unknown id, changes
// nothing that the upload shows.
TEST_F(JobSubmission, ProgressOfUnknownSelectedAndRemovedPaths)
{
    const QString a = File("a.pdf"), b = File("b.pdf");
    Hook({HookValue({a, b})});
    EXPECT_EQ(mJobs->GetProgress(1), 100);
    mJobs->SelectJob(-1, false, "");
    EXPECT_EQ(mJobs->GetProgress(1), 0);
    mJobs->RemoveSubmitPath(1, a.toStdString());
    mJobs->RemoveSubmitPath(1, "/not/there");
    mJobs->RemoveSubmitPath(42, a.toStdString());

    std::string jobId, error;
    ASSERT_TRUE(Submit(SubmitBody(1), jobId, error)) << error;
    const auto parts = mService->Received().back().FileParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].fileName, "b.pdf");
    // After a successful upload the submit is gone, so its progress reads 100 like that of an id
    // never selected.
    EXPECT_EQ(mJobs->GetProgress(1), 100);
}

// Each pick of several paths also makes a submit per path, which a page may never submit: the oldest
// submits beyond the table's bound are forgotten (with an info line), so that picking again and again
// holds no more memory.
TEST_F(JobSubmission, TheOldestSubmitsBeyondTheBoundAreForgotten)
{
    const QString a = File("a.pdf"), b = File("b.pdf");
    constexpr int kPicks = 400;
    // 400 picks of two paths make 3 submits each, so ids 1 to 1200 are handed out.
    Hook(std::vector<QByteArray>(kPicks, HookValue({a, b})));
    for (int pick = 0; pick < kPicks; ++pick)
        ASSERT_EQ(mJobs->SelectJob(-1, false, "").size(), 3);

    // Only submits still held report 0, so counting the zeros over all 1200 ids gives the number
    // the table kept.
    int kept = 0;
    for (int submitId = 1; submitId <= 3 * kPicks; ++submitId)
        kept += mJobs->GetProgress(submitId) == 0 ? 1 : 0;
    EXPECT_EQ(kept, SubmitTable::kDefaultCapacity);
    // Id 1 is among the oldest and is forgotten, while id 1200, the newest, is still held.
    EXPECT_EQ(mJobs->GetProgress(1), 100);
    EXPECT_EQ(mJobs->GetProgress(3 * kPicks), 0);
    std::string jobId, error;
    EXPECT_FALSE(Submit(SubmitBody(1), jobId, error));
    EXPECT_EQ(error, "Failed to submit job: no job selected for this submit id");
    // 3 * 400 - 2 = 1198 is the two-path submit of the last pick (1198, 1199 and 1200), so its
    // upload carries both files.
    ASSERT_TRUE(Submit(SubmitBody(3 * kPicks - 2), jobId, error)) << error;
    EXPECT_EQ(UploadedPaths(), (std::set<std::string>{"a.pdf/a.pdf", "a.pdf/b.pdf"}));
    EXPECT_TRUE(
        LogText().contains("are forgotten without being submitted: the helper keeps the last 1000 submits."))
        << LogText().toStdString();
}

TEST_F(JobSubmission, OneFileWithItsFieldsInOrder)
{
    const QString a = File("report.pdf", "0123456789");
    // The modification time is set explicitly so that the "modified" field can be compared
    // exactly. The "created" field is only checked to parse as an ISO date.
    const QDateTime modified = QDateTime::fromString("2024-01-31T08:15:00Z", Qt::ISODate);
    QFile file(a);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    Hook({HookValue({a})});
    mJobs->SelectJob(-1, false, "");
    // The job id returned to the caller is the one the service answers with, not one the helper
    // makes.
    mService->SetNextJobId(7000);

    std::string jobId, error;
    ASSERT_TRUE(Submit(SubmitBody(1, {{"lang", "de"}, {"metadata", QVariantList{QVariantMap{{"k", "v"}}}}}),
                       jobId, error))
        << error;
    EXPECT_EQ(jobId, "7000");
    const auto upload = mService->Received().back();
    EXPECT_EQ(upload.method, "POST");
    EXPECT_EQ(upload.path, "/api/v1/job");
    // lang travels in the query string, not as a form field, and the token is sent as a Bearer
    // header.
    EXPECT_EQ(upload.Query("lang"), "de");
    EXPECT_EQ(upload.Header("Authorization"), "Bearer secret");
    const auto fields = upload.Fields();
    std::vector<std::string> names;
    for (const auto& field : fields)
        names.push_back(field.first);
    // "file[0][file]" is missing from the list because the file is sent as a part; the text fields
    // come in this fixed order.
    EXPECT_EQ(names, (std::vector<std::string>{"flowId", "objectId", "jobName", "origin", "created",
                                               "modified", "metadata", "file[0][path]"}));
    EXPECT_EQ(upload.Field("flowId"), "flow-1");
    EXPECT_EQ(upload.Field("objectId"), "object-2");
    EXPECT_EQ(upload.Field("jobName"), "report.pdf");
    EXPECT_EQ(upload.Field("origin"), a.toStdString());
    EXPECT_EQ(upload.Field("modified"), "2024-01-31T08:15:00Z");
    EXPECT_TRUE(
        QDateTime::fromString(QString::fromStdString(upload.Field("created")), Qt::ISODate).isValid());
    EXPECT_EQ(upload.Field("metadata"), R"([{"k":"v"}])");
    EXPECT_TRUE(kUuid.match(QString::fromStdString(upload.Field("file[0][path]"))).hasMatch());
    const auto* part = upload.Part("file[0][file]");
    ASSERT_NE(part, nullptr);
    // The 10 bytes are the "0123456789" content written above.
    EXPECT_EQ(part->size, 10u);
    // The submit is done: it is gone.
    EXPECT_FALSE(Submit(SubmitBody(1), jobId, error));
    EXPECT_EQ(error, "Failed to submit job: no job selected for this submit id");
}

// Only a JSON array is sent as the job's metadata. The first forms a page tries, an object or a text,
// add nothing: the job is made without them, and the answer's warnings say so; an empty array and null
// say "none", and nothing is said of them.
TEST_F(JobSubmission, MetadataThatAddsNothingIsLeftOutAndNamedInTheWarnings)
{
    // Each case pairs the raw metadata text with the kind its warning names; a null kind expects
    // no warning at all.
    const struct {
        const char* metadata;  // as the body writes it
        const char* kind;      // as the warning names it; null: no warning
    } cases[] = {
        {R"({"customer":"4711"})", "a JSON object"},
        {R"("[{\"customer\":\"4711\"}]")", "a text"},
        {"4711", "a number"},
        {"true", "true or false"},
        {"[]", nullptr},
        {"null", nullptr},
    };
    std::vector<QByteArray> picks;
    // Each case gets its own one-file pick, because a successful submit removes its id.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        picks.push_back(HookValue({File(QString("pick%1.pdf").arg(i))}));
    Hook(picks);
    for (const auto& c : cases) {
        // A one-file pick returns a single submit, so its first key is the new id.
        const int submitId = mJobs->SelectJob(-1, false, "").firstKey();
        QString body = SubmitBody(submitId);
        // chop(1) removes the closing brace of the compact JSON, so the metadata can be appended
        // as raw JSON and reach the helper exactly as written, a quoted text included.
        body.chop(1);
        std::string jobId, error;
        ASSERT_TRUE(Submit(body + ",\"metadata\":" + c.metadata + "}", jobId, error)) << error;
        // Even the empty array and null cases send no metadata part.
        EXPECT_FALSE(mService->Received().back().Part("metadata")) << c.metadata;
        const std::vector<std::string> expected =
            c.kind ? std::vector<std::string>{"\"metadata\" is " + std::string(c.kind)
                                              + ", and only a JSON array is sent as the job's metadata: the "
                                                "job is made without it."}
                   : std::vector<std::string>{};
        EXPECT_EQ(mWarnings, expected) << c.metadata;
    }
}

TEST_F(JobSubmission, FoldersAndSeveralFilesAreGroupedUnderTheJobName)
{
    // The folder holds a nested file, a hidden file and an empty subfolder. The expected uploads
    // show that hidden files are sent and that the empty folder produces no part.
    const QString photos = mRoot + "/Photos";
    Write(photos + "/a.jpg", "a");
    Write(photos + "/sub/b.jpg", "bb");
    Write(photos + "/.hidden", "h");
    QDir().mkpath(photos + "/empty");
    const QString x = File("x.pdf"), y = File("y.pdf");
    Hook({HookValue({photos}), HookValue({photos}), HookValue({x, y})});
    mJobs->SelectJob(-1, true, "");   // 1
    mJobs->SelectJob(-1, true, "");   // 2
    mJobs->SelectJob(-1, false, "");  // 3: [x, y], 4, 5

    std::string jobId, error;
    // With a jobName and no jobFolder, the folder's contents are placed directly under "Job", and
    // the three files become three parts.
    ASSERT_TRUE(Submit(SubmitBody(1, {{"jobName", "Job"}}), jobId, error)) << error;
    EXPECT_EQ(UploadedPaths(), (std::set<std::string>{"Job/a.jpg", "Job/sub/b.jpg", "Job/.hidden"}));
    EXPECT_EQ(mService->Received().back().FileParts().size(), 3u);

    // With jobFolder true, the picked folder's own name "Photos" is kept between the job name and
    // its contents.
    ASSERT_TRUE(Submit(SubmitBody(2, {{"jobName", "Job"}, {"jobFolder", true}}), jobId, error)) << error;
    EXPECT_EQ(UploadedPaths(),
              (std::set<std::string>{"Job/Photos/a.jpg", "Job/Photos/sub/b.jpg", "Job/Photos/.hidden"}));

    // Several files without a jobName are grouped under the first file's name, and they keep the
    // order in which they were picked.
    ASSERT_TRUE(Submit(SubmitBody(3), jobId, error)) << error;
    EXPECT_EQ(UploadedPaths(), (std::set<std::string>{"x.pdf/x.pdf", "x.pdf/y.pdf"}));
    const auto upload = mService->Received().back();
    EXPECT_EQ(upload.Field("file[0][path]"), "x.pdf/x.pdf");
    EXPECT_EQ(upload.Part("file[1][file]")->fileName, "y.pdf");
}

TEST_F(JobSubmission, AFailedSubmissionKeepsTheSubmitAndItsProgressFalls)
{
    Hook({HookValue({File("a.pdf")})});
    mJobs->SelectJob(-1, false, "");
    StandInFailure failure;
    failure.path = "/api/v1/job";
    // A 200 status whose JSON says status false still counts as a refusal. times = 1 limits each
    // SetFailure to one failing answer.
    failure.status = 200;
    failure.body = R"({"status":false,"error":"Flow is stopped"})";
    failure.times = 1;
    mService->SetFailure(failure);

    std::string jobId, error;
    EXPECT_FALSE(Submit(SubmitBody(1), jobId, error));
    EXPECT_EQ(error, "Flow is stopped");
    // The failed submit is kept, and its progress goes back to 0, so it can be sent again.
    EXPECT_EQ(mJobs->GetProgress(1), 0);

    // Quoted as the service wrote it, its members in its own order.
    failure.body = R"({"status":false,"flow":"stopped"})";
    mService->SetFailure(failure);
    EXPECT_FALSE(Submit(SubmitBody(1), jobId, error));
    EXPECT_EQ(
        error,
        "The web service refused the request without an error text: {\"status\":false,\"flow\":\"stopped\"}");

    failure.body = R"({"status":false,"error":"Flow is stopped"})";
    failure.status = 500;
    // Here the failure is a 500 with the connection closed; only a non-empty error is required.
    failure.closeConnection = true;
    mService->SetFailure(failure);
    EXPECT_FALSE(Submit(SubmitBody(1), jobId, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(mJobs->GetProgress(1), 0);

    error.clear();
    // No failure is armed any more, so the same submit now goes through and is then gone.
    EXPECT_TRUE(Submit(SubmitBody(1), jobId, error)) << error;
    EXPECT_EQ(mJobs->GetProgress(1), 100);
}

TEST_F(JobSubmission, RefusedRequestsLeaveNoEntries)
{
    std::string jobId, error;
    // An empty flowId is refused as invalid parameters before the submit id is looked up.
    EXPECT_FALSE(Submit(SubmitBody(9, {{"flowId", ""}}), jobId, error));
    EXPECT_EQ(error, "Failed to submit job: invalid parameters list");
    EXPECT_FALSE(Submit(SubmitBody(9), jobId, error));
    EXPECT_EQ(error, "Failed to submit job: no job selected for this submit id");
    // Reading 100 shows that none of these refusals created an entry for id 9.
    EXPECT_EQ(mJobs->GetProgress(9), 100);
    // Id 9 was never selected, yet the URL error is reported, so the URL is checked before the
    // submit lookup.
    EXPECT_FALSE(Submit(SubmitBody(9, {{"twsUrl", "nonsense"}}), jobId, error));
    EXPECT_EQ(error, R"(Invalid web service URL "nonsense": an http or https URL with a host is expected)");
    EXPECT_TRUE(mService->Received().empty());
}

// Ids that selectJob never handed out do not reach another submit by wrapping or rounding.
TEST_F(JobSubmission, SubmitIdsThatAreNoIntAreRefused)
{
    // Two one-file picks give submits 1 and 2, the ids that a wrapped or rounded number would land
    // on.
    Hook({HookValue({File("a.pdf")}), HookValue({File("b.pdf")})});
    mJobs->SelectJob(-1, false, "");  // 1
    mJobs->SelectJob(-1, false, "");  // 2
    std::string jobId, error;
    // 4294967297 is 2^32 + 1, which wraps to 1 in 32 bits; 1.5 and 2.0000001 could be truncated or
    // rounded to 1 or 2. All three must be refused.
    for (const char* number : {"4294967297", "1.5", "2.0000001"}) {
        SCOPED_TRACE(number);
        QString body = SubmitBody(1);
        // This relies on the compact JSON writing "submitId":1 with no spaces.
        body.replace("\"submitId\":1", QStringLiteral("\"submitId\":") + number);
        EXPECT_FALSE(Submit(body, jobId, error));
        EXPECT_EQ(error, "Failed to submit job: invalid parameters list");
    }
    // Nothing was sent, and both real submits are still held at 0.
    EXPECT_TRUE(mService->Received().empty());
    EXPECT_EQ(mJobs->GetProgress(1), 0);
    EXPECT_EQ(mJobs->GetProgress(2), 0);
}

// What a submit holds when it is sent; the files it named may be gone or be no files any more.
struct SubmitLeftover {
    const char* name;
    // The function creates something under root and returns the path to select; the test then
    // removes files to change what that path leads to.
    std::function<QString(const QString& root)> arrange;  // the selected path, changed afterwards
    // This default is used by the cases that give no error of their own. "<root>" in an error text
    // is replaced by the temporary folder.
    QString error = QStringLiteral("Failed to submit job: no file to upload for this submit id");
};

class JobSubmissionWithoutFiles : public JobSubmission,
                                  public ::testing::WithParamInterface<SubmitLeftover> {};

TEST_P(JobSubmissionWithoutFiles, FailsClearlyAndSendsNothing)
{
    // arrange runs before Hook, so the value read from the environment names the path it made.
    const QString selected = GetParam().arrange(mRoot);
    Hook({HookValue({selected})});
    ASSERT_EQ(mJobs->SelectJob(-1, false, "").size(), 1);
    // Both removals run in every case. QFile::remove returns false and changes nothing when the
    // file is absent, so each removal only affects the case that made that file.
    QFile::remove(mRoot + "/a.pdf");
    QFile::remove(mRoot + "/Photos/a.jpg");

    std::string jobId, error;
    EXPECT_FALSE(Submit(SubmitBody(1), jobId, error));
    EXPECT_EQ(QString::fromStdString(error), QString(GetParam().error).replace("<root>", mRoot));
    EXPECT_TRUE(mService->Received().empty());
    // A submit that cannot be sent for lack of files is kept at 0 rather than dropped.
    EXPECT_EQ(mJobs->GetProgress(1), 0) << "the submit stays";
}

// EXPECT is used instead of ASSERT because gtest's fatal assertions need a function returning
// void, and this one returns the path.
QString MakeFifoAt(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // mode 0600 creates a named pipe readable and writable by the owner only.
    EXPECT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Selections, JobSubmissionWithoutFiles,
    ::testing::Values(SubmitLeftover{"VanishedFile",
                                     [](const QString& root) {
                                         Write(root + "/a.pdf", "a");
                                         return root + "/a.pdf";
                                     },
                                     "Cannot upload <root>/a.pdf: it is not there any more (moved or deleted "
                                     "after it was picked). Select it again."},
                      SubmitLeftover{"FolderWhoseFileVanished",
                                     [](const QString& root) {
                                         // Once a.jpg is removed, the folder holds only a pipe and
                                         // a link to a missing target, so none of its entries is a
                                         // file to upload and the default error applies.
                                         Write(root + "/Photos/a.jpg", "a");
                                         MakeFifoAt(root + "/Photos/pipe");
                                         QFile::link(root + "/nowhere", root + "/Photos/dangling");
                                         return root + "/Photos";
                                     }},
                      SubmitLeftover{"Fifo", [](const QString& root) { return MakeFifoAt(root + "/pipe"); }}),
    [](const ::testing::TestParamInfo<SubmitLeftover>& info) { return std::string(info.param.name); });

struct BadJobName {
    const char* name;
    QString jobName;
    std::string error;
};

// Each case sets jobName to one bad value; the expected error quotes the name.
class JobSubmissionNames : public JobSubmission, public ::testing::WithParamInterface<BadJobName> {};

TEST_P(JobSubmissionNames, AreRefusedBeforeAnythingIsSent)
{
    Hook({HookValue({File("a.pdf")})});
    mJobs->SelectJob(-1, false, "");
    std::string jobId, error;
    EXPECT_FALSE(Submit(SubmitBody(1, {{"jobName", GetParam().jobName}}), jobId, error));
    EXPECT_EQ(error, GetParam().error);
    // The name is checked before any request is made, and the submit stays selectable.
    EXPECT_TRUE(mService->Received().empty());
    EXPECT_EQ(mJobs->GetProgress(1), 0) << "the submit stays";
}

INSTANTIATE_TEST_SUITE_P(
    JobNames, JobSubmissionNames,
    ::testing::Values(
        BadJobName{"Parent", "..", "Invalid job name \"..\": it names a folder itself"},
        BadJobName{"Dot", ".", "Invalid job name \".\": it names a folder itself"},
        BadJobName{"UpTwice", "../../x", "Invalid job name \"../../x\": it holds a path separator"},
        BadJobName{"Absolute", "/tmp/x", "Invalid job name \"/tmp/x\": it holds a path separator"},
        BadJobName{"Backslash", "a\\b", "Invalid job name \"a\\b\": it holds a path separator"},
        BadJobName{"Control", "a\tb",
                   "Invalid job name \"a\xEF\xBF\xBD"
                   "b\": it holds a control character"},
        BadJobName{"Nul", QString("a") + QChar(0) + "b",
                   "Invalid job name \"a\xEF\xBF\xBD"
                   "b\": it holds a control character"},
        // The name heads every path inside the job: it is held to the limit of job ids.
        BadJobName{"LongerThanAJobId", QString(248, 'a'),
                   "Invalid job name \"" + std::string(248, 'a') + "\": it is longer than 247 bytes"},
        BadJobName{"LongerThanAJobIdInUtf8", QString(124, QChar(0xE9)),
                   "Invalid job name \"" + QString(124, QChar(0xE9)).toStdString()
                       + "\": it is longer than 247 bytes"}),
    [](const ::testing::TestParamInfo<BadJobName>& info) { return std::string(info.param.name); });

TEST_F(JobSubmission, AJobNameAtTheLimitIsSent)
{
    // 123 characters of 2 bytes each plus one of 1 byte is exactly 247 bytes, the largest name
    // accepted.
    const QString name = QString(123, QChar(0xE9)) + "a";  // 247 bytes
    Hook({HookValue({File("a.pdf")})});
    mJobs->SelectJob(-1, false, "");
    std::string jobId, error;
    ASSERT_TRUE(Submit(SubmitBody(1, {{"jobName", name}}), jobId, error)) << error;
    EXPECT_EQ(mService->Received().back().Field("jobName"), name.toStdString());
}

TEST_F(JobSubmission, ProgressRisesDuringASlowUpload)
{
    // 6 << 20 bytes with the service slowed by SetRates make the upload last long enough to be
    // polled several times.
    const qint64 size = 6 << 20;
    Hook({HookValue({File("big.bin", QByteArray(size, 'x'))})});
    mJobs->SelectJob(-1, false, "");
    mService->SetRates(3 << 20, 0);

    std::atomic<bool> done{false};
    bool submitted = false;
    std::string error;
    // The upload runs on its own thread so that this thread can read progress while it runs;
    // submitted and error are read only after join.
    std::thread upload([&] {
        std::string jobId;
        submitted = Submit(SubmitBody(1), jobId, error);
        done = true;
    });
    std::set<int> seen;
    // Polling every 20 ms collects each distinct progress value, and at least one must lie
    // strictly between 0 and 100.
    while (!done) {
        seen.insert(mJobs->GetProgress(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    upload.join();
    ASSERT_TRUE(submitted) << error;
    const bool between = std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; });
    EXPECT_TRUE(between) << "seen " << seen.size() << " values";
    EXPECT_EQ(mJobs->GetProgress(1), 100);
}

}  // namespace
