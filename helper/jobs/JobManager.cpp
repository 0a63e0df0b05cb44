#include "helper/jobs/JobManager.h"

#include "base/FileStamp.h"
#include "helper/desktop/DesktopOpener.h"
#include "helper/jobs/JobDownload.h"
#include "helper/jobs/JobFolders.h"
#include "helper/jobs/JobHiddenFolders.h"
#include "helper/jobs/JobRequestBodies.h"
#include "helper/jobs/JobRequestKeys.h"
#include "helper/jobs/JobRequests.h"
#include "helper/jobs/JobUploadForm.h"
#include "helper/jobs/OpenableDocument.h"
#include "helper/jobs/SaveInProgress.h"
#include "helper/jobs/SavesBeside.h"
#include "network/GNHTTP.h"
#include "network/support/JsonConversions.h"
#include "network/support/ProcessLogWriter.h"
#include "network/webservice/TravokWebServiceClient.h"
#include "network/webservice/WebServiceVocabulary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>

using JobRequests::Fail;

namespace {

const QString kReplaceFailure = QStringLiteral("Failed to replace job: ");

// The web service a job operation talks to, as the job's entry keeps it and texts name it.
QString ServiceName(const ConnectionInfo& service)
{
    return service.mProtocol + QStringLiteral("://") + service.mServerAddress;
}

// The port that an http or https URL without one names.
int WebDefaultPortOf(const QString& scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

// A save of the edited file landed while it was sent.
class ChangedWhileSent : public std::runtime_error {
public:
    explicit ChangedWhileSent(const QString& file)
        : std::runtime_error(
            (kReplaceFailure
             + QStringLiteral("the file %1 changed while it was sent: replace it again.").arg(file))
                .toStdString())
    {}
};

// An application still writes the edited file, or the save that will take its place: what the file
// holds now is not the save.
class StillBeingSaved : public std::runtime_error {
public:
    // What happened before, said to the page: nothing was sent, or the service got an earlier save.
    StillBeingSaved(const SaveInProgress::Save& save, const QString& outcome)
        : std::runtime_error((kReplaceFailure
                              + QStringLiteral("the file %1 is still being saved%2: %3, and the job stays in "
                                               "edit. Call replaceJob again once its application has "
                                               "finished saving it.")
                                    .arg(save.file, save.BesideText(), outcome))
                                 .toStdString())
    {}
};

const QString kNothingSent = QStringLiteral("nothing was sent");
const QString kEarlierSaveSent = QStringLiteral("the web service got the save before it");

// The stamp of what the path names now (links followed); empty when it cannot be examined.
std::optional<travok::FileStamp> StampOf(const QString& file)
{
    return travok::FileStamp::Of(QFile::encodeName(file).constData());
}

bool HoldsSameContent(const QString& file, const travok::FileStamp& stamp)
{
    return travok::FileStamp::HoldsSameContent(QFile::encodeName(file).constData(), stamp);
}

// A move to the Trash by a new link (on file systems without no-replace renames, as sshfs and other
// FUSE ones) gives the file another inode number as stat tells it; its device, size and modification
// time stay what they were.
bool TrashedAsSent(const QString& trashed, const travok::FileStamp& sent)
{
    std::optional<travok::FileStamp> theTrashed = StampOf(trashed);
    if (!theTrashed)
        return false;
    theTrashed->inode = sent.inode;
    return theTrashed->SameContent(sent);
}

void FailIfChanged(const QString& file, const travok::FileStamp& sent)
{
    if (!HoldsSameContent(file, sent))
        throw ChangedWhileSent(file);
}

}  // namespace

JobManager::JobManager(TravokCommunication::ProcessLogWriter* logger)
    : mLogger(logger),
      mFileOpener([](const QUrl& url) { return OpenInDefaultApplication(url.toLocalFile()); })
{
    // Files of an earlier run may hold a user's unsaved work: they go to the Trash, never away.
    const QString theFolder = DownloadFolder();
    const QFileInfo theItem(theFolder);
    QString theTrashed;
    // The helper makes a folder there (or the user a link to one): anything else is the user's own.
    if (theItem.exists() && !theItem.isDir() && !theItem.isSymLink())
        LogError(QStringLiteral("%1 is no folder of an earlier run: it is left as it is, and jobs cannot be "
                                "edited until it is moved away"),
                 QDir(theFolder).absolutePath());
    else if (!JobFolders::MoveToTrash(theFolder, &theTrashed))
        LogError(QStringLiteral("Failed to remove %1"), QDir(theFolder).absolutePath());
    else if (!theTrashed.isEmpty())
        LogInfo(QStringLiteral("The download folder of an earlier run, %1, went to the Trash: %2")
                    .arg(QDir(theFolder).absolutePath(), theTrashed));
}

JobManager::~JobManager() = default;

QString JobManager::DownloadFolder()
{
    return JobFolders::DownloadFolder();
}

void JobManager::SetFileOpener(FileOpener opener)
{
    mFileOpener = std::move(opener);
}

bool JobManager::HasRequiredKeys(const QStringList& keys, const QVariantMap& map)
{
    return ::HasRequiredKeys(keys, map);
}

ConnectionInfo JobManager::MakeConnectionInfo(const QString& twsUrl, const QString& token)
{
    const QUrl theUrl(twsUrl, QUrl::TolerantMode);
    const QString theScheme = theUrl.scheme();
    if (!theUrl.isValid() || (theScheme != QLatin1String("http") && theScheme != QLatin1String("https"))
        || theUrl.host().isEmpty())
        Fail(QStringLiteral("Invalid web service URL \"%1\": an http or https URL with a host is expected")
                 .arg(JobRequests::MaskedUrl(twsUrl)));

    ConnectionInfo theConnectionInfo;
    // Host, port and path as the URL type renders them; the service's own paths follow after "/".
    // The port is always named, so that "http://h" and "http://h:80" are one service, as a job in
    // edit compares them.
    QUrl theService = theUrl;
    theService.setPort(theUrl.port(WebDefaultPortOf(theScheme)));
    QString thePath = theService.path(QUrl::FullyEncoded);
    while (thePath.endsWith(QLatin1Char('/')))
        thePath.chop(1);
    theConnectionInfo.mServerAddress =
        theService.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded) + thePath;
    theConnectionInfo.mProtocol = theScheme;
    theConnectionInfo.mToken = token;
    LogDebug(QStringLiteral("theConnectionInfo.mServerAddress=%1"), theConnectionInfo.mServerAddress);
    LogDebug(QStringLiteral("theConnectionInfo.mProtocol=%1"), theConnectionInfo.mProtocol);
    LogDebug(QStringLiteral("theConnectionInfo.mToken=%1"), JobRequests::MaskedToken(token));
    return theConnectionInfo;
}

QVariantMap JobManager::ParseAndLogBody(const QString& line, const QString& body)
{
    const QVariantMap theMembers = JsonToVariantMap(body);
    // The masked copy is a second rendering of the body: only made for a log that keeps it.
    if (mLogger && mLogger->IsDebugEnabled())
        mLogger->LogDebug(line, JobRequests::MaskedBody(body, theMembers));
    return theMembers;
}

std::unique_ptr<TravokWebServiceClient> JobManager::MakeServiceClient(const QString& twsUrl,
                                                                      const QString& token, bool allowLogin)
{
    return MakeServiceClient(MakeConnectionInfo(twsUrl, token), allowLogin);
}

std::unique_ptr<TravokWebServiceClient> JobManager::MakeServiceClient(const ConnectionInfo& service,
                                                                      bool allowLogin)
{
    auto theClient = std::make_unique<TravokWebServiceClient>(service, allowLogin, true);
    theClient->SetUseIPv6(true);
    return theClient;
}

void JobManager::CheckServiceOfEdit(const QString& jobId, const QString& service)
{
    const EditedJob theJob = EditedJobOf(jobId);
    if (!theJob.file.isEmpty() && theJob.service != service)
        Fail(QStringLiteral("Job %1 is in edit for %2, not for %3.").arg(jobId, theJob.service, service));
}

bool JobManager::EditJob(std::string body, std::string& error)
{
    return JobRequests::Guarded(error, [&] {
        EditJobOrThrow(QString::fromStdString(body));
        return true;
    });
}

void JobManager::EditJobOrThrow(const QString& body)
{
    const EditJobRequest theRequest =
        ParseEditJobRequest(ParseAndLogBody(QStringLiteral("EditJob inBody=%1"), body));
    JobFolders::CheckJobId(theRequest.jobId);
    JobFolders::CheckName(QStringLiteral("name"), theRequest.jobName);
    const JobTurns::Turn theTurn = mTurns.Take(theRequest.jobId, JobTurns::Work::kEdit);
    const ConnectionInfo theService = MakeConnectionInfo(theRequest.twsUrl, theRequest.token);
    // The job folder holds another service's job of this id: it is that edit's to give up.
    CheckServiceOfEdit(theRequest.jobId, ServiceName(theService));
    const auto theClient = MakeServiceClient(theService, true);
    const QString theLink = RequestDownloadLink(theRequest, *theClient, theTurn);
    const QString theFile = DownloadJobFile(theRequest, theLink, *theClient, theTurn);
    // Before the editor has the file: every unnamed file that it saves into in the folder is heard of.
    const auto theUnnamedFiles = std::make_shared<UnnamedFiles::Watch>(QFileInfo(theFile).absolutePath());
    LogUnwatched(theRequest.jobId, *theUnnamedFiles);
    // In edit whatever the opening gives, so that it can be replaced or cancelled.
    SetEditedJob(theRequest.jobId, {theFile, ServiceName(theService), StampOf(theFile), theUnnamedFiles});
    OpenDownloadedFile(theFile);
}

void JobManager::LogUnwatched(const QString& jobId, UnnamedFiles::Watch& watch)
{
    // Said once for each cause: while the user's inotify instances are used up, every edit would say it.
    const QString theFailure = watch.NewFailure();
    if (!theFailure.isEmpty())
        LogError(
            QStringLiteral("The folder of job %1 cannot be watched (%2): until the system allows it, "
                           "replaceJob looks for a save that an editor writes into an unnamed file there "
                           "through the processes' descriptors. Other folders that cannot be watched for "
                           "this reason are not named.")
                .arg(jobId, theFailure));
}

QString JobManager::RequestDownloadLink(const EditJobRequest& request, TravokWebServiceClient& client,
                                        const JobTurns::Turn& turn)
{
    QVariantMap theAnswer;
    // The service may take its time (up to the time-out) to answer: a cancel ends the wait.
    RunUnlessCancelled(
        turn, [&client] { client.Interrupt(); },
        [&] {
            theAnswer = client.CallAPI(JobRequests::JobServicePath(request.jobId),
                                       JobRequests::LangParameters(request.lang), QStringList(), -1);
        });
    if (!JobRequests::ServiceAccepted(theAnswer))
        JobRequests::FailServiceRefusal(theAnswer, client.GetLastAnswerText());
    const QString theLink = theAnswer.value(QStringLiteral("data")).toString();
    if (theLink.isEmpty())
        Fail(QStringLiteral("Failed to download job. Unable to get link."));
    return theLink;
}

QString JobManager::DownloadJobFile(const EditJobRequest& request, const QString& link,
                                    TravokWebServiceClient& client, const JobTurns::Turn& turn)
{
    const std::unique_ptr<GNHTTP> theDownload = JobRequests::PrepareDownload(link, client);
    JobFolders::CheckBelowDownloadFolder(DownloadFolder() + QLatin1Char('/') + request.jobId);
    // An earlier job folder may hold the user's edits: it stays as it is until the new file is complete.
    DownloadStaging theStaging;
    const QString theTemporary = theStaging.Path() + QLatin1Char('/') + request.jobId;
    const QString theFinal = theStaging.Path() + QLatin1Char('/') + FileNameOfJob(request);
    JobFolders::CheckBelowDownloadFolder(theTemporary);
    JobFolders::CheckBelowDownloadFolder(theFinal);
    LogDebug(QStringLiteral("Download file %1"), theTemporary);
    GNHTTP& theRunning = *theDownload;
    RunUnlessCancelled(
        turn, [&theRunning] { theRunning.Interrupt(); },
        [&] { JobRequests::Download(theRunning, theTemporary); });
    const QString theLabels = JobRequests::LabelsNamingNoCoding(*theDownload);
    if (!theLabels.isEmpty())
        LogInfo(
            QStringLiteral("The download of job %1 is labelled with the content coding \"%2\", which names "
                           "no coding: it is saved as it came.")
                .arg(request.jobId, theLabels));
    const QString theName = QFileInfo(NameDownloadedFile(request.jobId, theTemporary, theFinal)).fileName();
    const QString theFolder = InstallJobFolder(request.jobId, theStaging.Path());
    theStaging.Installed();
    return theFolder + QLatin1Char('/') + theName;
}

QString JobManager::FileNameOfJob(const EditJobRequest& request)
{
    QString theFitting = JobFolders::FittingFileName(request.jobName);
    if (theFitting == request.jobName)
        return theFitting;
    // Not one character of the name fits: the file keeps its download name.
    if (theFitting.isEmpty())
        theFitting = request.jobId;
    LogInfo(QStringLiteral("The job name %1 is too long for a file name here; the file is named %2")
                .arg(request.jobName, theFitting));
    return theFitting;
}

void JobManager::RunUnlessCancelled(const JobTurns::Turn& turn, const std::function<void()>& interrupt,
                                    const std::function<void()>& work)
{
    try {
        turn.RunInterruptible(interrupt, work);
    } catch (const std::exception&) {
        // An interrupted request fails with the network library's text; the cancel is the reason.
        if (!turn.IsCancelled())
            throw;
    }
    // Nobody edited a download that was cancelled while it ran: its staging folder goes with it.
    turn.CheckNotCancelled();
}

QString JobManager::InstallJobFolder(const QString& jobId, const QString& staging)
{
    const QString theFolder = DownloadFolder() + QLatin1Char('/') + jobId;
    JobFolders::CheckBelowDownloadFolder(theFolder);
    // An earlier download of the job may hold the user's edits: it goes to the Trash, never away, and
    // the new download never goes inside it.
    if (!JobFolders::MoveToTrash(theFolder)) {
        LogError(QStringLiteral("Failed to remove job folder %1"), theFolder);
        Fail(QStringLiteral("Failed to edit job %1: its earlier folder %2 could not go to the Trash and is "
                            "left as it is: move it away, then edit again.")
                 .arg(jobId, QDir(theFolder).absolutePath()));
    }
    if (!QDir().rename(staging, theFolder))
        Fail(QStringLiteral("Failed to create folder %1").arg(theFolder));
    return QDir(theFolder).absolutePath();
}

QString JobManager::NameDownloadedFile(const QString& jobId, const QString& temporaryName,
                                       const QString& finalName)
{
    // An empty file on the server leaves no file behind.
    if (!QFileInfo::exists(temporaryName)) {
        CreateEmptyJobFile(jobId, finalName);
        return finalName;
    }
    LogDebug(QStringLiteral("Rename file to %1"), finalName);
    if (finalName == temporaryName || QFile::rename(temporaryName, finalName))
        return finalName;
    LogInfo(QStringLiteral("Failed to rename job file, temporary name is used."));
    return temporaryName;
}

void JobManager::CreateEmptyJobFile(const QString& jobId, const QString& file)
{
    LogInfo(QStringLiteral("Downloading finished successfully, but file %1 does not exist,probably because "
                           "the file on server is empty. Trying to create empty file"),
            jobId);
    LogDebug(QStringLiteral("Set file name to %1"), file);
    QFile theEmpty(file);
    if (!theEmpty.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        Fail(QStringLiteral("Failed to download job. Unable to create empty file."));
}

void JobManager::OpenDownloadedFile(const QString& file)
{
    const QUrl theUrl = QUrl::fromLocalFile(file);
    LogDebug(QStringLiteral("OpenFile %1"), theUrl.toString());
    const QString theReason = NotADocumentReason(file);
    if (!theReason.isEmpty())
        FailNotOpened(file, theReason);
    // The selection hook marks automated runs: documents are not opened then, on purpose.
    if (mHook.IsOn()) {
        LogInfo(QStringLiteral("The downloaded file %1 is not opened: the selection hook is on."), file);
        return;
    }
    // The URL would name another file, which the application could not find.
    if (!file.isValidUtf16())
        FailNotOpened(file, QStringLiteral("its name is no valid Unicode text"));
    const QString theFailure = mFileOpener(theUrl);
    if (!theFailure.isEmpty())
        FailNotOpened(file, theFailure);
}

void JobManager::FailNotOpened(const QString& file, const QString& reason)
{
    Fail(QStringLiteral("The downloaded file %1 could not be opened: %2. It is kept.").arg(file, reason));
}

JobManager::EditedJob JobManager::EditedJobOf(const QString& jobId)
{
    std::lock_guard<std::mutex> theLock(mJobsMutex);
    return mJobsInEdit.value(jobId);
}

void JobManager::SetEditedJob(const QString& jobId, const EditedJob& job)
{
    std::lock_guard<std::mutex> theLock(mJobsMutex);
    mJobsInEdit.insert(jobId, job);
}

void JobManager::ForgetJob(const QString& jobId)
{
    std::lock_guard<std::mutex> theLock(mJobsMutex);
    mJobsInEdit.remove(jobId);
}

bool JobManager::ReplaceJob(std::string body, std::string& error, std::vector<std::string>& warnings)
{
    return JobRequests::Guarded(error, [&] {
        for (const QString& theWarning : ReplaceJobOrThrow(QString::fromStdString(body)))
            warnings.push_back(theWarning.toStdString());
        return true;
    });
}

QStringList JobManager::ReplaceJobOrThrow(const QString& body)
{
    const ReplaceJobRequest theRequest =
        ParseReplaceJobRequest(ParseAndLogBody(QStringLiteral("ReplaceJob inBody=%1"), body));
    JobFolders::CheckJobId(theRequest.jobId);
    const JobTurns::Turn theTurn = mTurns.Take(theRequest.jobId, JobTurns::Work::kReplace);
    // A bad service URL is reported before a folder is.
    const ConnectionInfo theService = MakeConnectionInfo(theRequest.twsUrl, theRequest.token);
    const EditedJob theJob = ExistingEditedJob(theRequest.jobId, ServiceName(theService));
    const QString& theFile = theJob.file;
    if (QFileInfo(theFile).isDir())
        Fail(QStringLiteral("Failed to replace job: replace folders is not supported."));
    // An editor that writes its save in pieces, into the file or into a temporary file beside it that
    // takes the file's place at the end: the service gets the save once it is whole. Such a temporary
    // file is no "Save As".
    const auto theCheckedAt = std::chrono::system_clock::now();
    FailIfStillBeingSaved(theRequest.jobId, theJob);
    FailIfSavedBeside(theJob);
    // Each save of the file tells from the last by its stamp: one that lands while the file is sent
    // ends the upload (its body checks the file before its last bytes), or shows after the service's
    // answer.
    const std::optional<travok::FileStamp> theSent =
        travok::FileStamp::Settled(QFile::encodeName(theFile).constData());
    if (!theSent)
        Fail(kReplaceFailure + QStringLiteral("the edited file is missing at %1.").arg(theFile));
    SendReplacement(theRequest, theService, theFile, *theSent);
    FailIfChanged(theFile, *theSent);
    RemoveReplacedFile(theRequest.jobId, theFile, *theSent, theCheckedAt);
    QStringList theWarnings;
    // The user may have saved elsewhere (a "Save As" into another folder): the page can ask before it
    // takes the job as edited.
    if (theJob.downloaded && theSent->SameContent(*theJob.downloaded))
        theWarnings.append(
            QStringLiteral("%1 is unchanged since it was downloaded").arg(QFileInfo(theFile).fileName()));
    return theWarnings;
}

// The file, and the folder in which its editor may write the next save beside it: nothing was sent yet.
// A folder put in the job folder's place that cannot be watched is said as the look at it shows.
void JobManager::FailIfStillBeingSaved(const QString& jobId, const EditedJob& job)
{
    const SaveInProgress::Save theSave = SaveInProgress::FirstInProgressInJobFolder(job.file);
    if (job.unnamedFiles)
        LogUnwatched(jobId, *job.unnamedFiles);
    if (!theSave.IsNone())
        throw StillBeingSaved(theSave, kNothingSent);
}

JobManager::EditedJob JobManager::ExistingEditedJob(const QString& jobId, const QString& service)
{
    const EditedJob theJob = EditedJobOf(jobId);
    LogDebug(QStringLiteral("JobFile=%1"), theJob.file);
    if (theJob.file.isEmpty())
        Fail(QStringLiteral("Failed to replace job: job was not downloaded for editing."));
    CheckServiceOfEdit(jobId, service);
    // An editor may be between deleting the file and writing it anew.
    if (!QFileInfo::exists(theJob.file))
        Fail(kReplaceFailure + QStringLiteral("the edited file is missing at %1.").arg(theJob.file));
    return theJob;
}

void JobManager::FailIfSavedBeside(const EditedJob& job)
{
    if (!job.downloaded || !HoldsSameContent(job.file, *job.downloaded))
        return;
    const QStringList theSaves = SavesBeside::Of(job.file);
    if (theSaves.isEmpty())
        return;
    const QString theName = QFileInfo(job.file).fileName();
    Fail(kReplaceFailure
         + QStringLiteral(
               "%1 is unchanged since it was downloaded; %2 %3 saved beside it: save your changes as "
               "%1, in its own format, then replace the job again.")
               .arg(theName, SavesBeside::NamesInText(theSaves),
                    theSaves.size() == 1 ? QStringLiteral("was") : QStringLiteral("were")));
}

void JobManager::SendReplacement(const ReplaceJobRequest& request, const ConnectionInfo& service,
                                 const QString& file, const travok::FileStamp& sent)
{
    const UploadFile theUpload(request.jobId, QFileInfo(file));
    // Where no link can be made the upload sends a copy, which a save during the copy could have
    // spliced: it goes only when the file is still the save that was stamped.
    FailIfChanged(file, sent);
    JobUploadForm theForm;
    theForm.AddFile(theUpload.Path(), JobUploadForm::RandomPathInJob());
    if (!request.updated.isEmpty())
        theForm.AddField(QStringLiteral("updated"), request.updated);
    URLParametersList theParameters = {
        URLParameter(QStringLiteral("action"), QStringLiteral("replace"), false)};
    theParameters += JobRequests::LangParameters(request.lang);
    const auto theClient = MakeServiceClient(service, true);
    QVariantMap theAnswer;
    try {
        theAnswer = theClient->CallAPIWithForm(JobRequests::JobServicePath(request.jobId), theParameters,
                                               theForm.fileParts, theForm.fields, -1);
    } catch (const TravokServiceRefusal&) {
        throw;
    } catch (const std::exception& theFailure) {
        // A save while the file was sent ends the upload ("Cannot send <the upload's name>: it
        // changed ..."): said of the user's file. What else went wrong on the way ("Empty reply from
        // server") is said as the replace's failure.
        FailIfChanged(file, sent);
        Fail(kReplaceFailure + QString::fromUtf8(theFailure.what()));
    }
    if (!JobRequests::ServiceAccepted(theAnswer))
        JobRequests::FailServiceRefusal(theAnswer, theClient->GetLastAnswerText());
}

void JobManager::RemoveReplacedFile(const QString& jobId, const QString& file, const travok::FileStamp& sent,
                                    std::chrono::system_clock::time_point checkedAt)
{
    // A save begun since the service's answer is the user's next one: it stays where it is written, also
    // one that is written beside and takes the file's place at the end. What the file holds is checked
    // against what was sent once more, after the watch.
    bool theUnnamedUnknown = false;
    const SaveInProgress::Save theSave = SaveInProgress::FirstInProgressInJobFolder(file, &theUnnamedUnknown);
    FailIfChanged(file, sent);
    if (!theSave.IsNone())
        throw StillBeingSaved(theSave, kEarlierSaveSent);
    // A writer that still holds the file may have paused in the middle of its save for longer than the
    // rest before the upload: the file goes to the Trash only once it rests again, as it was sent. Where
    // a process that hides its descriptors may be writing a save into an unnamed file beside, nothing
    // more can be told than what the file shows: it goes once it has rested since its last save.
    const bool theRests = SaveInProgress::RestFromNow({file}, checkedAt)
                          && (!theUnnamedUnknown || SaveInProgress::HasRested(file));
    FailIfChanged(file, sent);
    if (!theRests)
        throw ChangedWhileSent(file);
    LogDebug(QStringLiteral("RemoveJob %1"), jobId);
    QString theTrashed;
    if (!JobFolders::MoveToTrash(file, &theTrashed)) {
        // The service has the file: the job is done, and the file stays the user's.
        LogError(QStringLiteral("The replaced file %1 could not go to the Trash: it is left where it is"),
                 file);
        ForgetJob(jobId);
        return;
    }
    if (!theTrashed.isEmpty()) {
        // A save that landed or began in the instant before the move goes back where its editor
        // saves.
        const bool theChanged = !TrashedAsSent(theTrashed, sent);
        if (theChanged || !SaveInProgress::FirstInProgress({theTrashed}).IsNone()) {
            if (!JobFolders::TakeBackFromTrash(theTrashed, file))
                LogError(QStringLiteral("A save of %1 went to the Trash: %2").arg(file, theTrashed));
            if (theChanged)
                throw ChangedWhileSent(file);
            throw StillBeingSaved(SaveInProgress::Save{file, QString()}, kEarlierSaveSent);
        }
    }
    ForgetJob(jobId);
}

void JobManager::RemoveJob(QString jobId)
{
    LogDebug(QStringLiteral("RemoveJob %1"), jobId);
    const QString theFile = EditedJobOf(jobId).file;
    // The user may want an edit back that was given up: it is never deleted.
    if (QFileInfo(theFile).isFile() && !JobFolders::MoveToTrash(theFile)) {
        LogError(QStringLiteral("Failed to move %1 to the Trash: it is left where it is"), theFile);
        Fail(
            QStringLiteral("Failed to cancel the edit of job %1: %2 could not go to the Trash, so it is left "
                           "where it is and the job stays in edit.")
                .arg(jobId, theFile));
    }
    ForgetJob(jobId);
}

bool JobManager::JobInEdit(std::string jobId)
{
    std::lock_guard<std::mutex> theLock(mJobsMutex);
    return mJobsInEdit.contains(QString::fromStdString(jobId));
}

bool JobManager::CancelEditJob(std::string jobId, std::string body, std::string& error)
{
    return JobRequests::Guarded(error, [&] {
        const QString theJobId = QString::fromStdString(jobId);
        LogDebug(QStringLiteral("CancelEditJob %1"), theJobId);
        // The web service is optional here: the route's query is the job id alone.
        const QString theTwsUrl =
            JsonToVariantMap(QString::fromStdString(body)).value(JobRequestKeys::kTwsUrl).toString();
        const JobTurns::Turn theTurn = mTurns.Take(theJobId, JobTurns::Work::kCancel);
        if (!theTwsUrl.isEmpty())
            CheckServiceOfEdit(theJobId, ServiceName(MakeConnectionInfo(theTwsUrl, QString())));
        if (JobInEdit(jobId))
            RemoveJob(theJobId);
        return true;
    });
}

std::string JobManager::GetDefaultApp(std::string extension)
{
    const QString theExtension = QString::fromStdString(extension);
    LogDebug(theExtension.isEmpty() ? QStringLiteral("GetDefaultApp without an extension")
                                    : QStringLiteral("GetDefaultApp %1").arg(theExtension));
    return GetDefaultApplicationName(extension);
}

void JobManager::LogInfo(const QString& line)
{
    if (mLogger)
        mLogger->LogInfo(line);
}

void JobManager::LogInfo(const QString& message, const QString& argument)
{
    LogInfo(message.arg(argument));
}

void JobManager::LogError(const QString& line)
{
    if (mLogger)
        mLogger->LogError(line);
}

void JobManager::LogError(const QString& message, const QString& argument)
{
    LogError(message.arg(argument));
}

void JobManager::LogDebug(const QString& line)
{
    if (mLogger)
        mLogger->LogDebug(line);
}

void JobManager::LogDebug(const QString& message, const QString& argument)
{
    LogDebug(message.arg(argument));
}
