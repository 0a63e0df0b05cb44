#include "base/FileStamp.h"
#include "helper/jobs/JobFolders.h"
#include "helper/jobs/JobManager.h"
#include "helper/jobs/JobRequestBodies.h"
#include "helper/jobs/JobRequests.h"
#include "helper/jobs/JobUploadForm.h"
#include "helper/jobs/PickedPaths.h"
#include "helper/jobs/SaveInProgress.h"
#include "helper/jobs/SubmittedFiles.h"
#include "helper/jobs/UIProxy.h"
#include "network/webservice/ServiceAnswer.h"
#include "network/webservice/TravokWebServiceClient.h"
#include "network/webservice/WebServiceVocabulary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

using JobRequests::Fail;

namespace {

QString UtcText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// The form fields before the files; the first selected path gives the origin and the times.
void AddSubmissionFields(JobUploadForm& form, const SubmitJobRequest& request, const QString& firstPath,
                         const QString& jobName)
{
    const QFileInfo theFirst(firstPath);
    const QDateTime theCreated =
        theFirst.birthTime().isValid() ? theFirst.birthTime() : theFirst.lastModified();
    form.AddField(QStringLiteral("flowId"), request.flowId);
    form.AddField(QStringLiteral("objectId"), request.objectId);
    form.AddField(QStringLiteral("jobName"), jobName);
    form.AddField(QStringLiteral("origin"), firstPath);
    form.AddField(QStringLiteral("created"), UtcText(theCreated));
    form.AddField(QStringLiteral("modified"), UtcText(theFirst.lastModified()));
    if (!request.metadata.isEmpty())
        form.AddField(QStringLiteral("metadata"), request.metadata);
}

// A file as it is, a folder with every file inside it. Grouped paths keep the selected item's name
// under the job name; a single file gets a path that names nothing. What a folder leaves out is said in
// warnings.
void AddSubmittedPath(JobUploadForm& form, const QString& path, const QString& jobName, bool grouped,
                      SubmittedFiles::EnteredFolders& entered, QStringList& warnings)
{
    const QFileInfo theInfo(path);
    if (!theInfo.isDir()) {
        if (SubmittedFiles::IsUploadedFile(path))
            form.AddFile(path, grouped ? jobName + QLatin1Char('/') + theInfo.fileName()
                                       : JobUploadForm::RandomPathInJob());
        return;
    }
    const QDir theFolder(path);
    const QString thePrefix = grouped ? jobName + QLatin1Char('/') + theInfo.fileName() + QLatin1Char('/')
                                      : jobName + QLatin1Char('/');
    const SubmittedFiles::FolderFiles theFiles = SubmittedFiles::InFolder(path, entered);
    for (const QString& theFile : theFiles.files)
        form.AddFile(theFile, thePrefix + theFolder.relativeFilePath(theFile));
    warnings += theFiles.warnings;
}

// The body's job name (checked with the body), else the first pick's name, which heads every path
// inside the job as well.
QString SubmittedJobName(const SubmitJobRequest& request, const QStringList& paths)
{
    if (!request.jobName.isEmpty())
        return request.jobName;
    const QString theDefault = QFileInfo(paths.first()).fileName();
    JobFolders::CheckSubmittedJobName(theDefault);
    return theDefault;
}

JobUploadForm SubmissionForm(const SubmitJobRequest& request, const QStringList& paths, QStringList& warnings)
{
    const QString theJobName = SubmittedJobName(request, paths);
    JobUploadForm theForm;
    AddSubmissionFields(theForm, request, paths.first(), theJobName);
    const bool theGrouped = paths.size() >= 2 || request.jobFolder;
    // A folder that two picks reach would be sent twice.
    SubmittedFiles::EnteredFolders theEntered;
    for (const QString& thePath : paths)
        AddSubmittedPath(theForm, thePath, theJobName, theGrouped, theEntered, warnings);
    // A form without a file part would not even be sent as an upload.
    if (theForm.fileParts.isEmpty())
        Fail(QStringLiteral("Failed to submit job: no file to upload for this submit id"));
    return theForm;
}

// A picked file as the upload takes it; no stamp for one that cannot be examined.
struct SentFile {
    QString path;
    std::optional<travok::FileStamp> stamp;
};

// Each save of a file tells from the last by its stamp: one that lands while the files are sent ends
// the upload (its body checks the files before its last bytes), or shows after the service's answer.
QVector<SentFile> StampSentFiles(const JobUploadForm& form)
{
    QVector<SentFile> theFiles;
    for (const QString& thePath : form.FilePaths())
        theFiles.append({thePath, travok::FileStamp::Settled(QFile::encodeName(thePath).constData())});
    return theFiles;
}

// An editor that writes its save in pieces into the file: nothing is sent until every file sent, a
// picked one or one of a picked folder, is whole. Each is judged by itself: the user picked it, and
// what other programs write beside it (a download, a log, a sync client's files) is no save of it.
void FailIfAPickedFileIsStillBeingSaved(const QStringList& files)
{
    const SaveInProgress::Save theSave = SaveInProgress::FirstInProgress(files);
    if (!theSave.IsNone())
        Fail(
            QStringLiteral("Cannot send %1: it is still being saved: nothing was sent, and the submit stays. "
                           "Call submitJob again once its application has finished saving it.")
                .arg(theSave.file));
}

// After the service's answer, which made the job of what was sent (the upload's last bytes went only
// with every file as it was taken): files saved or moved since are said beside the job. A file still
// held open for writing, or whose writers cannot be told (a share), must rest once more first: a writer
// that paused in the middle of its save for longer than the rest before the upload writes on meanwhile.
// checkedAt: when the check before the upload began.
QStringList ChangedSinceSent(const QVector<SentFile>& files, const std::string& jobId,
                             std::chrono::system_clock::time_point checkedAt)
{
    QStringList thePaths;
    for (const SentFile& theFile : files)
        thePaths.append(theFile.path);
    SaveInProgress::RestFromNow(thePaths, checkedAt);
    QStringList theWarnings;
    for (const SentFile& theFile : files) {
        const std::optional<travok::FileStamp> theNow =
            travok::FileStamp::Fresh(QFile::encodeName(theFile.path).constData());
        if (!theFile.stamp || !theNow || !theNow->SameContent(*theFile.stamp))
            theWarnings.append(QStringLiteral("%1 changed after it was sent: job %2 holds it as it was sent. "
                                              "Select it and submit again to send it as it is now.")
                                   .arg(theFile.path, QString::fromStdString(jobId)));
    }
    return theWarnings;
}

// The service's answer to the submission. Where what came back leaves open whether the service made
// the job, a second submission could make a second one: the page looks first.
QVariantMap SendSubmission(TravokWebServiceClient& client, const SubmitJobRequest& request,
                           const JobUploadForm& form)
{
    try {
        return client.CallAPIWithForm(TravokServicePaths::kJob, JobRequests::LangParameters(request.lang),
                                      form.fileParts, form.fields, 3600);
    } catch (const TravokServiceOutcomeUnknown& theFailure) {
        Fail(
            QStringLiteral("The web service may have made the job all the same (%1): look for it in its flow "
                           "before you submit it again.")
                .arg(QString::fromUtf8(theFailure.what())));
    }
}

}  // namespace

QStringList JobManager::PickPaths(bool jobFolder, const QString& acceptFileTypes)
{
    if (mHook.IsOn())
        return mHook.NextPaths();
    UIProxy theProxy(&mOpener);
    return theProxy.Exec(jobFolder, acceptFileTypes);
}

int JobManager::NextSubmitIdLocked(const QMap<int, QStringList>& selection)
{
    // An id a client chose for itself is never handed out again, nor one of the selection at hand.
    do {
        ++mSubmitCounter;
    } while (mSubmits.Contains(mSubmitCounter) || selection.contains(mSubmitCounter));
    return mSubmitCounter;
}

void JobManager::CheckSubmitNotBusyLocked(int submitId)
{
    // What a running upload sends was read at its start: a change now would be shown, not sent, and
    // its success forgets the submit with the change.
    if (mProgress.contains(submitId))
        Fail(QStringLiteral("Submit %1 is busy: another request for it is running.").arg(submitId));
}

QMap<int, QStringList> JobManager::SelectJob(int submitId, bool jobFolder, std::string acceptFileTypes)
{
    if (submitId != -1) {
        // Refused before the dialog, so that nobody picks for nothing.
        std::lock_guard<std::mutex> theLock(mMutex);
        CheckSubmitNotBusyLocked(submitId);
    }
    // One spelling per item: its entry's path names it, and its name is the default job name.
    QStringList thePaths =
        PickedPaths::Cleaned(PickPaths(jobFolder, QString::fromStdString(acceptFileTypes)));
    QMap<int, QStringList> theResult;
    if (thePaths.isEmpty())
        return theResult;

    std::lock_guard<std::mutex> theLock(mMutex);
    if (submitId == -1) {
        theResult.insert(NextSubmitIdLocked(theResult), thePaths);
    } else {
        CheckSubmitNotBusyLocked(submitId);
        thePaths += mSubmits.Take(submitId);
        theResult.insert(submitId, thePaths);
    }
    // Several paths: each also becomes a submit of its own.
    if (thePaths.size() >= 2) {
        for (const QString& thePath : thePaths)
            theResult.insert(NextSubmitIdLocked(theResult), {thePath});
    }
    StoreSelectionLocked(theResult);
    return theResult;
}

void JobManager::StoreSelectionLocked(const QMap<int, QStringList>& selection)
{
    for (auto it = selection.cbegin(); it != selection.cend(); ++it)
        mSubmits.Store(it.key(), it.value());
    // A page that picks again and again without submitting would grow the table for as long as the helper
    // runs. Submits of a running upload stay, and so does the selection being answered.
    const std::vector<int> theForgotten = mSubmits.ForgetOldest(
        [&](int submitId) { return mProgress.contains(submitId) || selection.contains(submitId); });
    if (theForgotten.empty())
        return;
    QStringList theIds;
    for (const int theId : theForgotten)
        theIds << QString::number(theId);
    LogInfo(QStringLiteral("Submits %1 are forgotten without being submitted: the helper keeps the last %2 "
                           "submits.")
                .arg(theIds.join(QStringLiteral(", ")), QString::number(mSubmits.Capacity())));
}

void JobManager::RemoveSubmitPath(int submitId, std::string path)
{
    // The path as the page spells it ("<folder>/./a.txt", a trailing "/") names the pick all the same.
    const QString thePath = PickedPaths::Cleaned(QString::fromStdString(path));
    std::lock_guard<std::mutex> theLock(mMutex);
    CheckSubmitNotBusyLocked(submitId);
    mSubmits.RemovePath(submitId, thePath);
}

bool JobManager::SubmitJob(std::string body, std::string& jobId, std::string& error,
                           std::vector<std::string>& warnings)
{
    RegisteredProgress theProgress;
    const bool theDone = JobRequests::Guarded(error, [&] {
        return SubmitJobOrThrow(QString::fromStdString(body), theProgress, jobId, error, warnings);
    });
    // Whatever failed, the progress never sticks below 100.
    if (!theDone && theProgress.counter)
        DropProgress(theProgress);
    return theDone;
}

bool JobManager::SubmitJobOrThrow(const QString& body, RegisteredProgress& outProgress, std::string& jobId,
                                  std::string& error, std::vector<std::string>& warnings)
{
    const SubmitJobRequest theRequest =
        ParseSubmitJobRequest(ParseAndLogBody(QStringLiteral("SubmitJob inBody=%1"), body), body);
    // The name heads every path inside the job.
    if (!theRequest.jobName.isEmpty())
        JobFolders::CheckSubmittedJobName(theRequest.jobName);
    const auto theClient = MakeServiceClient(theRequest.twsUrl, theRequest.token, false);
    outProgress = {theRequest.submitId, theClient->GetProgressor()};
    const QStringList thePaths = RegisterUpload(outProgress);
    if (thePaths.isEmpty())
        Fail(QStringLiteral("Failed to submit job: no job selected for this submit id"));

    QStringList theWarnings;
    if (!theRequest.unsentMetadata.isEmpty())
        theWarnings.append(QStringLiteral("\"metadata\" is %1, and only a JSON array is sent as the job's "
                                          "metadata: the job is made without it.")
                               .arg(theRequest.unsentMetadata));
    const JobUploadForm theForm = SubmissionForm(theRequest, thePaths, theWarnings);
    theWarnings.removeDuplicates();
    for (const QString& theWarning : theWarnings)
        warnings.push_back(theWarning.toStdString());
    const auto theCheckedAt = std::chrono::system_clock::now();
    FailIfAPickedFileIsStillBeingSaved(theForm.FilePaths());
    const QVector<SentFile> theSent = StampSentFiles(theForm);
    const QVariantMap theAnswer = SendSubmission(*theClient, theRequest, theForm);
    // On any failure the submit stays, so that it can be submitted again.
    if (!JobRequests::ServiceAccepted(theAnswer)) {
        error = JobRequests::ServiceRefusalText(theAnswer, theClient->GetLastAnswerText()).toStdString();
        return false;
    }
    // The service made a job, whatever became of the files since: the submit is done, and submitting it
    // again would make a second one.
    const QString theJobId = JobRequests::JobIdOf(theAnswer, theClient->GetLastAnswerText());
    if (theJobId.isEmpty())
        warnings.push_back(
            QStringLiteral(
                "The web service made the job but named no job id: %1. Look for the job in its flow.")
                .arg(JobRequests::ShownAnswerText(theClient->GetLastAnswerText()))
                .toStdString());
    jobId = theJobId.toStdString();
    for (const QString& theWarning : ChangedSinceSent(theSent, jobId, theCheckedAt))
        warnings.push_back(theWarning.toStdString());
    ForgetSubmit(theRequest.submitId);
    return true;
}

QStringList JobManager::RegisterUpload(const RegisteredProgress& progress)
{
    std::lock_guard<std::mutex> theLock(mMutex);
    // One upload of a submit at a time: a second one (a double click) would create the job twice.
    CheckSubmitNotBusyLocked(progress.submitId);
    mProgress.insert(progress.submitId, progress.counter);
    return mSubmits.Paths(progress.submitId);
}

void JobManager::ForgetSubmit(int submitId)
{
    std::lock_guard<std::mutex> theLock(mMutex);
    mSubmits.Remove(submitId);
    mProgress.remove(submitId);
}

void JobManager::DropProgress(const RegisteredProgress& progress)
{
    std::lock_guard<std::mutex> theLock(mMutex);
    // Only its own entry: one refused as busy leaves the running upload's.
    if (mProgress.value(progress.submitId) == progress.counter)
        mProgress.remove(progress.submitId);
}

int JobManager::GetProgress(int submitId)
{
    std::lock_guard<std::mutex> theLock(mMutex);
    const auto theProgress = mProgress.constFind(submitId);
    // All bytes handed over is not all bytes received: 100 waits for the service's answer.
    if (theProgress != mProgress.cend())
        return std::min(theProgress.value()->GetPercent(), 99);
    return mSubmits.Contains(submitId) ? 0 : 100;
}
