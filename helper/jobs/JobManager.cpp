#include "helper/jobs/JobManager.h"

#include "helper/desktop/DesktopOpener.h"
#include "helper/jobs/JobFolders.h"
#include "helper/jobs/JobHiddenFolders.h"
#include "helper/jobs/JobRequestBodies.h"
#include "helper/jobs/JobRequests.h"
#include "helper/jobs/JobUploadForm.h"
#include "helper/jobs/OpenableDocument.h"
#include "network/GNHTTP.h"
#include "network/support/JsonConversions.h"
#include "network/support/ProcessLogWriter.h"
#include "network/webservice/TravokWebServiceClient.h"
#include "network/webservice/WebServiceVocabulary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

using JobRequests::Fail;

namespace {

// Uploads the file as the job's new content; the service's answer.
QVariantMap SendReplacement(TravokWebServiceClient& client, const ReplaceJobRequest& request,
                            const QString& uploadName, const QString& pathId)
{
    JobUploadForm theForm;
    theForm.AddFile(uploadName, pathId);
    if (!request.updated.isEmpty())
        theForm.AddField(QStringLiteral("updated"), request.updated);
    URLParametersList theParameters = {
        URLParameter(QStringLiteral("action"), QStringLiteral("replace"), false)};
    theParameters += JobRequests::LangParameters(request.lang);
    return client.CallAPIWithForm(JobRequests::JobServicePath(request.jobId), theParameters,
                                  theForm.fileParts, theForm.fields, -1);
}

}  // namespace

JobManager::JobManager(TravokCommunication::ProcessLogWriter* logger)
    : mLogger(logger),
      mFileOpener([](const QUrl& url) { return OpenInDefaultApplication(url.toLocalFile()); })
{
    // Files of an earlier run may hold a user's unsaved work: they go to the Trash, never away.
    const QString theFolder = DownloadFolder();
    QString theTrashed;
    if (!JobFolders::MoveToTrash(theFolder, &theTrashed))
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
    QString thePath = theUrl.path(QUrl::FullyEncoded);
    while (thePath.endsWith(QLatin1Char('/')))
        thePath.chop(1);
    theConnectionInfo.mServerAddress = theUrl.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded) + thePath;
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
    auto theClient =
        std::make_unique<TravokWebServiceClient>(MakeConnectionInfo(twsUrl, token), allowLogin, true);
    theClient->SetUseIPv6(true);
    return theClient;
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
    JobFolders::CheckName(QStringLiteral("id"), theRequest.jobId);
    JobFolders::CheckName(QStringLiteral("name"), theRequest.jobName);
    const JobTurns::Turn theTurn = mTurns.Take(theRequest.jobId, JobTurns::Work::kEdit);
    const QString theLink = RequestDownloadLink(theRequest);
    const QString theFile = DownloadJobFile(theRequest, theLink, theTurn);
    // In edit whatever the opening gives, so that it can be replaced or cancelled.
    SetEditedFile(theRequest.jobId, theFile);
    OpenDownloadedFile(theFile);
}

QString JobManager::RequestDownloadLink(const EditJobRequest& request)
{
    const auto theClient = MakeServiceClient(request.twsUrl, request.token, true);
    const QVariantMap theAnswer =
        theClient->CallAPI(JobRequests::JobServicePath(request.jobId),
                           JobRequests::LangParameters(request.lang), QStringList(), -1);
    if (!theAnswer.value(TravokJSONKeys::kStatus).toBool())
        JobRequests::FailServiceRefusal(theAnswer);
    const QString theLink = theAnswer.value(QStringLiteral("data")).toString();
    if (theLink.isEmpty())
        Fail(QStringLiteral("Failed to download job. Unable to get link."));
    return theLink;
}

QString JobManager::DownloadJobFile(const EditJobRequest& request, const QString& link,
                                    const JobTurns::Turn& turn)
{
    const std::unique_ptr<GNHTTP> theDownload = JobRequests::PrepareDownload(link);
    JobFolders::CheckBelowDownloadFolder(DownloadFolder() + QLatin1Char('/') + request.jobId);
    // An earlier job folder may hold the user's edits: it stays as it is until the new file is complete.
    DownloadStaging theStaging;
    const QString theTemporary = theStaging.Path() + QLatin1Char('/') + request.jobId;
    const QString theFinal = theStaging.Path() + QLatin1Char('/') + FileNameOfJob(request);
    JobFolders::CheckBelowDownloadFolder(theTemporary);
    JobFolders::CheckBelowDownloadFolder(theFinal);
    LogDebug(QStringLiteral("Download file %1"), theTemporary);
    DownloadUnlessCancelled(turn, *theDownload, theTemporary);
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

void JobManager::DownloadUnlessCancelled(const JobTurns::Turn& turn, GNHTTP& download, const QString& file)
{
    try {
        turn.RunInterruptible(download, [&] { JobRequests::Download(download, file); });
    } catch (const std::exception&) {
        // An interrupted download fails with the network library's text; the cancel is the reason.
        if (!turn.IsCancelled())
            throw;
    }
    // Nobody edited a download that was cancelled while it ran: its staging folder goes with it.
    turn.CheckNotCancelled();
}

QString JobManager::InstallJobFolder(const QString& jobId, const QString& staging)
{
    const QString theDownloads = DownloadFolder();
    QString theCandidate = theDownloads + QLatin1Char('/') + jobId;
    for (int n = 1;; ++n) {
        JobFolders::CheckBelowDownloadFolder(theCandidate);
        // An earlier download of the job may hold the user's edits: it goes to the Trash.
        if (JobFolders::MoveToTrash(theCandidate))
            break;
        LogError(QStringLiteral("Failed to remove job folder %1"), theCandidate);
        theCandidate = theDownloads + QLatin1Char('/') + jobId + QLatin1Char('/') + QString::number(n);
    }
    if (!QDir().rename(staging, theCandidate))
        Fail(QStringLiteral("Failed to create folder %1").arg(theCandidate));
    return QDir(theCandidate).absolutePath();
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

QString JobManager::EditedFile(const QString& jobId)
{
    std::lock_guard<std::mutex> theLock(mJobsMutex);
    return mJobsInEdit.value(jobId);
}

void JobManager::SetEditedFile(const QString& jobId, const QString& file)
{
    std::lock_guard<std::mutex> theLock(mJobsMutex);
    mJobsInEdit.insert(jobId, file);
}

bool JobManager::ReplaceJob(std::string body, std::string& error)
{
    return JobRequests::Guarded(error, [&] {
        ReplaceJobOrThrow(QString::fromStdString(body));
        return true;
    });
}

void JobManager::ReplaceJobOrThrow(const QString& body)
{
    const ReplaceJobRequest theRequest =
        ParseReplaceJobRequest(ParseAndLogBody(QStringLiteral("ReplaceJob inBody=%1"), body));
    JobFolders::CheckName(QStringLiteral("id"), theRequest.jobId);
    const JobTurns::Turn theTurn = mTurns.Take(theRequest.jobId, JobTurns::Work::kReplace);
    const QString theFile = ExistingEditedFile(theRequest.jobId);
    // A bad service URL is reported before a folder is.
    const auto theClient = MakeServiceClient(theRequest.twsUrl, theRequest.token, true);
    const QFileInfo theInfo(theFile);
    if (theInfo.isDir())
        Fail(QStringLiteral("Failed to replace job: replace folders is not supported."));
    const QString thePathId = JobUploadForm::RandomPathInJob();
    const UploadFile theUpload(theRequest.jobId, theInfo);

    const QVariantMap theAnswer = SendReplacement(*theClient, theRequest, theUpload.Path(), thePathId);
    if (!theAnswer.value(TravokJSONKeys::kStatus).toBool())
        JobRequests::FailServiceRefusal(theAnswer);
    RemoveJob(theRequest.jobId);
}

QString JobManager::ExistingEditedFile(const QString& jobId)
{
    const QString theFile = EditedFile(jobId);
    LogDebug(QStringLiteral("JobFile=%1"), theFile);
    if (theFile.isEmpty())
        Fail(QStringLiteral("Failed to replace job: job was not downloaded for editing."));
    if (!QFileInfo::exists(theFile))
        Fail(QStringLiteral("Failed to replace job: job does not exist."));
    return theFile;
}

void JobManager::RemoveJob(QString jobId)
{
    LogDebug(QStringLiteral("RemoveJob %1"), jobId);
    QString theFile;
    {
        std::lock_guard<std::mutex> theLock(mJobsMutex);
        theFile = mJobsInEdit.take(jobId);
    }
    if (theFile.isEmpty() || !QFileInfo(theFile).isFile())
        return;
    // The user may want an edit back that was given up.
    if (JobFolders::MoveToTrash(theFile))
        return;
    LogError(QStringLiteral("Failed to move %1 to the Trash, it is deleted"), theFile);
    QFile::remove(theFile);
}

bool JobManager::JobInEdit(std::string jobId)
{
    std::lock_guard<std::mutex> theLock(mJobsMutex);
    return mJobsInEdit.contains(QString::fromStdString(jobId));
}

bool JobManager::CancelEditJob(std::string jobId, std::string& error)
{
    return JobRequests::Guarded(error, [&] {
        const QString theJobId = QString::fromStdString(jobId);
        LogDebug(QStringLiteral("CancelEditJob %1"), theJobId);
        const JobTurns::Turn theTurn = mTurns.Take(theJobId, JobTurns::Work::kCancel);
        if (JobInEdit(jobId))
            RemoveJob(theJobId);
        return true;
    });
}

std::string JobManager::GetDefaultApp(std::string extension)
{
    LogDebug(QStringLiteral("GetDefaultApp %1"), QString::fromStdString(extension));
    return GetDefaultApplicationName(extension);
}

void JobManager::LogInfo(const QString& message, const QString& argument)
{
    if (mLogger)
        mLogger->LogInfo(message, argument);
}

void JobManager::LogError(const QString& message, const QString& argument)
{
    if (mLogger)
        mLogger->LogError(message, argument);
}

void JobManager::LogDebug(const QString& message, const QString& argument)
{
    if (mLogger)
        mLogger->LogDebug(message, argument);
}
