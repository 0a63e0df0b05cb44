#include "helper/jobs/JobManager.h"

#include "helper/desktop/DesktopOpener.h"
#include "helper/jobs/JobFolders.h"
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

// Beside the edited file: the job id with the file's complete suffix; checked to stay in the
// download folder.
QString UploadNameOfEditedFile(const QString& jobId, const QFileInfo& file)
{
    QString theUploadName = file.absolutePath() + QLatin1Char('/') + jobId;
    if (!file.completeSuffix().isEmpty())
        theUploadName += QLatin1Char('.') + file.completeSuffix();
    JobFolders::CheckBelowDownloadFolder(theUploadName);
    return theUploadName;
}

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
    if (!JobFolders::MoveToTrash(theFolder))
        LogError(QStringLiteral("Failed to remove %1"), QDir(theFolder).absolutePath());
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
                 .arg(theUrl.toDisplayString(QUrl::RemoveUserInfo)));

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
        Fail(theAnswer.value(TravokJSONKeys::kError).toString());
    const QString theLink = theAnswer.value(QStringLiteral("data")).toString();
    if (theLink.isEmpty())
        Fail(QStringLiteral("Failed to download job. Unable to get link."));
    return theLink;
}

QString JobManager::DownloadJobFile(const EditJobRequest& request, const QString& link,
                                    const JobTurns::Turn& turn)
{
    // The download object comes first: a link it cannot take leaves the earlier job folder alone.
    const std::unique_ptr<GNHTTP> theDownload = JobRequests::PrepareDownload(link);
    const QString theFolder = QDir(PrepareJobFolder(request.jobId)).absolutePath();
    const QString theTemporary = theFolder + QLatin1Char('/') + request.jobId;
    const QString theFinal = theFolder + QLatin1Char('/') + request.jobName;
    JobFolders::CheckBelowDownloadFolder(theTemporary);
    JobFolders::CheckBelowDownloadFolder(theFinal);
    LogDebug(QStringLiteral("Download file %1"), theTemporary);
    DownloadUnlessCancelled(turn, *theDownload, theTemporary);
    return NameDownloadedFile(request.jobId, theTemporary, theFinal);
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
    if (turn.IsCancelled()) {
        // Nobody edited a download that was cancelled while it ran.
        QFile::remove(file);
        turn.CheckNotCancelled();
    }
}

QString JobManager::PrepareJobFolder(const QString& jobId)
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
    if (!QDir().mkpath(theCandidate))
        Fail(QStringLiteral("Failed to create folder %1").arg(theCandidate));
    return theCandidate;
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
    return JobRequests::Guarded(error,
                                [&] { return ReplaceJobOrThrow(QString::fromStdString(body), error); });
}

bool JobManager::ReplaceJobOrThrow(const QString& body, std::string& error)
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
    const QString theUploadName = UploadNameOfEditedFile(theRequest.jobId, theInfo);
    const QString thePathId = JobUploadForm::RandomPathInJob();
    MoveToUploadName(theRequest.jobId, theFile, theUploadName);

    const QVariantMap theAnswer = SendReplacement(*theClient, theRequest, theUploadName, thePathId);
    if (theAnswer.value(TravokJSONKeys::kStatus).toBool()) {
        RemoveJob(theRequest.jobId);
        return true;
    }
    error = theAnswer.value(TravokJSONKeys::kError).toString().toStdString();
    return false;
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

void JobManager::MoveToUploadName(const QString& jobId, const QString& file, const QString& uploadName)
{
    // A retry after a failed upload finds the file already under its upload name.
    QString theCurrent = QFileInfo(file).absoluteFilePath();
    if (theCurrent != uploadName) {
        if (QFile::rename(theCurrent, uploadName)) {
            theCurrent = uploadName;
        } else {
            LogError(QStringLiteral("Failed to rename file %1"), file);
            if (!QFile::copy(theCurrent, uploadName))
                Fail(QStringLiteral("Failed to rename and copy file %1").arg(file));
        }
    }
    SetEditedFile(jobId, theCurrent);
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
