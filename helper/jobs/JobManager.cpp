#include "helper/jobs/JobManager.h"

#include "foundation/core/GException.h"
#include "helper/jobs/JobFolders.h"
#include "helper/jobs/JobRequests.h"
#include "helper/jobs/OpenableDocument.h"
#include "network/GNHTTP.h"
#include "network/support/JsonConversions.h"
#include "network/support/ProcessLogWriter.h"
#include "network/support/QtConversions.h"
#include "network/webservice/TravokWebServiceClient.h"
#include "network/webservice/WebServiceVocabulary.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <mutex>
#include <stdexcept>

using JobRequests::Fail;

JobManager::JobManager(TravokCommunication::ProcessLogWriter* logger)
    : mLogger(logger), mFileOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    // Files of an earlier run may hold a user's unsaved work: they go to the Trash, never away.
    const QString theFolder = DownloadFolder();
    if (!JobFolders::MoveFolderToTrash(theFolder))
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
    for (const QString& theKey : keys) {
        if (map.value(theKey).toString().isEmpty())
            return false;
    }
    return true;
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

bool JobManager::EditJob(std::string body, std::string& error)
{
    return JobRequests::Guarded(error, [&] {
        EditJobOrThrow(QString::fromStdString(body));
        return true;
    });
}

void JobManager::EditJobOrThrow(const QString& body)
{
    LogDebug(QStringLiteral("EditJob inBody=%1"), JobRequests::MaskedBody(body));
    const QVariantMap theMap = JsonToVariantMap(body);
    if (!HasRequiredKeys({QStringLiteral("jobId"), QStringLiteral("twsUrl"), QStringLiteral("token"),
                          QStringLiteral("jobName")},
                         theMap))
        Fail(QStringLiteral("Failed to edit job: invalid parameters list"));
    const QString theJobId = theMap.value(QStringLiteral("jobId")).toString();
    const QString theJobName = theMap.value(QStringLiteral("jobName")).toString();
    JobFolders::CheckName(QStringLiteral("id"), theJobId);
    JobFolders::CheckName(QStringLiteral("name"), theJobName);

    TravokWebServiceClient theClient(MakeConnectionInfo(theMap.value(QStringLiteral("twsUrl")).toString(),
                                                        theMap.value(QStringLiteral("token")).toString()),
                                     true, true);
    theClient.SetUseIPv6(true);
    const QVariantMap theAnswer = theClient.CallAPI(JobRequests::JobServicePath(theJobId),
                                                    JobRequests::LangParameters(theMap), QStringList(), -1);
    if (!theAnswer.value(TravokJSONKeys::kStatus).toBool())
        Fail(theAnswer.value(TravokJSONKeys::kError).toString());
    const QString theLink = theAnswer.value(QStringLiteral("data")).toString();
    if (theLink.isEmpty())
        Fail(QStringLiteral("Failed to download job. Unable to get link."));
    JobRequests::CheckDownloadLink(theLink);

    const QString theFolder = QDir(PrepareJobFolder(theJobId)).absolutePath();
    const QString theTemporary = theFolder + QLatin1Char('/') + theJobId;
    const QString theFinal = theFolder + QLatin1Char('/') + theJobName;
    JobFolders::CheckBelowDownloadFolder(theTemporary);
    JobFolders::CheckBelowDownloadFolder(theFinal);
    LogDebug(QStringLiteral("Download file %1"), theTemporary);
    JobRequests::Download(theLink, theTemporary);

    QString theFile = theTemporary;
    if (QFileInfo::exists(theTemporary)) {
        LogDebug(QStringLiteral("Rename file to %1"), theFinal);
        if (theFinal == theTemporary || QFile::rename(theTemporary, theFinal))
            theFile = theFinal;
        else
            LogInfo(QStringLiteral("Failed to rename job file, temporary name is used."));
    } else {
        LogInfo(
            QStringLiteral("Downloading finished successfully, but file %1 does not exist,probably because "
                           "the file on server is empty. Trying to create empty file"),
            theJobId);
        LogDebug(QStringLiteral("Set file name to %1"), theFinal);
        QFile theEmpty(theFinal);
        if (!theEmpty.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            Fail(QStringLiteral("Failed to download job. Unable to create empty file."));
        theFile = theFinal;
    }
    {
        std::lock_guard<std::mutex> theLock(mJobsMutex);
        mJobsInEdit.insert(theJobId, theFile);
    }

    const QUrl theUrl = QUrl::fromLocalFile(theFile);
    LogDebug(QStringLiteral("OpenFile %1"), theUrl.toString());
    // The selection hook marks automated runs: nothing is opened then.
    if (!mHook.IsOn())
        OpenDownloadedFile(theFile);
}

QString JobManager::PrepareJobFolder(const QString& jobId)
{
    const QString theDownloads = DownloadFolder();
    QString theCandidate = theDownloads + QLatin1Char('/') + jobId;
    for (int n = 1;; ++n) {
        JobFolders::CheckBelowDownloadFolder(theCandidate);
        // An earlier download of the job may hold the user's edits: it goes to the Trash.
        if (JobFolders::MoveFolderToTrash(theCandidate))
            break;
        LogError(QStringLiteral("Failed to remove job folder %1"), theCandidate);
        theCandidate = theDownloads + QLatin1Char('/') + jobId + QLatin1Char('/') + QString::number(n);
    }
    if (!QDir().mkpath(theCandidate))
        Fail(QStringLiteral("Failed to create folder %1").arg(theCandidate));
    return theCandidate;
}

void JobManager::OpenDownloadedFile(const QString& file)
{
    const QString theReason = NotADocumentReason(file);
    if (!theReason.isEmpty())
        Fail(QStringLiteral("The downloaded file %1 was not opened: %2. It is kept.").arg(file, theReason));
    mFileOpener(QUrl::fromLocalFile(file));
}

bool JobManager::ReplaceJob(std::string body, std::string& error)
{
    return JobRequests::Guarded(error,
                                [&] { return ReplaceJobOrThrow(QString::fromStdString(body), error); });
}

bool JobManager::ReplaceJobOrThrow(const QString& body, std::string& error)
{
    LogDebug(QStringLiteral("ReplaceJob inBody=%1"), JobRequests::MaskedBody(body));
    const QVariantMap theMap = JsonToVariantMap(body);
    if (!HasRequiredKeys({QStringLiteral("jobId"), QStringLiteral("twsUrl"), QStringLiteral("token")},
                         theMap))
        Fail(QStringLiteral("Failed to replace job: invalid parameters list"));
    const QString theJobId = theMap.value(QStringLiteral("jobId")).toString();
    JobFolders::CheckName(QStringLiteral("id"), theJobId);

    QString theFile;
    {
        std::lock_guard<std::mutex> theLock(mJobsMutex);
        theFile = mJobsInEdit.value(theJobId);
    }
    LogDebug(QStringLiteral("JobFile=%1"), theFile);
    if (theFile.isEmpty())
        Fail(QStringLiteral("Failed to replace job: job was not downloaded for editing."));
    const QFileInfo theInfo(theFile);
    if (!theInfo.exists())
        Fail(QStringLiteral("Failed to replace job: job does not exist."));

    TravokWebServiceClient theClient(MakeConnectionInfo(theMap.value(QStringLiteral("twsUrl")).toString(),
                                                        theMap.value(QStringLiteral("token")).toString()),
                                     true, true);
    theClient.SetUseIPv6(true);
    if (theInfo.isDir())
        Fail(QStringLiteral("Failed to replace job: replace folders is not supported."));

    QString theUploadName = theInfo.absolutePath() + QLatin1Char('/') + theJobId;
    if (!theInfo.completeSuffix().isEmpty())
        theUploadName += QLatin1Char('.') + theInfo.completeSuffix();
    JobFolders::CheckBelowDownloadFolder(theUploadName);
    const QString thePathId = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // A retry after a failed upload finds the file already under its upload name.
    QString theCurrent = theInfo.absoluteFilePath();
    if (theCurrent != theUploadName) {
        if (QFile::rename(theCurrent, theUploadName)) {
            theCurrent = theUploadName;
        } else {
            LogError(QStringLiteral("Failed to rename file %1"), theFile);
            if (!QFile::copy(theCurrent, theUploadName))
                Fail(QStringLiteral("Failed to rename and copy file %1").arg(theFile));
        }
    }
    {
        std::lock_guard<std::mutex> theLock(mJobsMutex);
        mJobsInEdit.insert(theJobId, theCurrent);
    }

    TravokWebServiceClient::NamedTexts theFileParts = {
        {QStringLiteral("file[%1][file]").arg(0), theUploadName}};
    TravokWebServiceClient::NamedTexts theFields = {{QStringLiteral("file[%1][path]").arg(0), thePathId}};
    const QString theUpdated = theMap.value(QStringLiteral("updated")).toString();
    if (!theUpdated.isEmpty())
        theFields.append({QStringLiteral("updated"), theUpdated});
    URLParametersList theParameters = {
        URLParameter(QStringLiteral("action"), QStringLiteral("replace"), false)};
    theParameters += JobRequests::LangParameters(theMap);

    const QVariantMap theAnswer = theClient.CallAPIWithForm(JobRequests::JobServicePath(theJobId),
                                                            theParameters, theFileParts, theFields, -1);
    if (theAnswer.value(TravokJSONKeys::kStatus).toBool()) {
        RemoveJob(theJobId);
        return true;
    }
    error = theAnswer.value(TravokJSONKeys::kError).toString().toStdString();
    return false;
}

void JobManager::RemoveJob(QString jobId)
{
    LogDebug(QStringLiteral("RemoveJob %1"), jobId);
    QString theFile;
    {
        std::lock_guard<std::mutex> theLock(mJobsMutex);
        theFile = mJobsInEdit.take(jobId);
    }
    if (!theFile.isEmpty() && QFileInfo(theFile).isFile())
        QFile::remove(theFile);
}

bool JobManager::JobInEdit(std::string jobId)
{
    std::lock_guard<std::mutex> theLock(mJobsMutex);
    return mJobsInEdit.contains(QString::fromStdString(jobId));
}

void JobManager::CancelEditJob(std::string jobId)
{
    const QString theJobId = QString::fromStdString(jobId);
    LogDebug(QStringLiteral("CancelEditJob %1"), theJobId);
    if (JobInEdit(jobId))
        RemoveJob(theJobId);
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
