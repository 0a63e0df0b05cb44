#include "helper/jobs/JobManager.h"
#include "helper/jobs/JobRequests.h"
#include "helper/jobs/UIProxy.h"
#include "network/support/JsonConversions.h"
#include "network/webservice/TravokWebServiceClient.h"
#include "network/webservice/WebServiceVocabulary.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <mutex>

using JobRequests::Fail;

namespace {

QString UtcText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

QString NewPathId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

QStringList JobManager::PickPaths(bool jobFolder, const QString& acceptFileTypes)
{
    if (mHook.IsOn())
        return mHook.NextPaths();
    UIProxy theProxy(&mOpener);
    return theProxy.Exec(jobFolder, acceptFileTypes);
}

int JobManager::NextSubmitIdLocked()
{
    // An id a client chose for itself is never handed out again.
    do {
        ++mSubmitCounter;
    } while (mSubmits.contains(mSubmitCounter));
    return mSubmitCounter;
}

QMap<int, QStringList> JobManager::SelectJob(int submitId, bool jobFolder, std::string acceptFileTypes)
{
    QStringList thePaths = PickPaths(jobFolder, QString::fromStdString(acceptFileTypes));
    QMap<int, QStringList> theResult;
    if (thePaths.isEmpty())
        return theResult;

    std::lock_guard<std::mutex> theLock(mMutex);
    if (submitId == -1) {
        theResult.insert(NextSubmitIdLocked(), thePaths);
    } else {
        thePaths += mSubmits.take(submitId);
        theResult.insert(submitId, thePaths);
    }
    // Several paths: each also becomes a submit of its own.
    if (thePaths.size() >= 2) {
        for (const QString& thePath : thePaths)
            theResult.insert(NextSubmitIdLocked(), {thePath});
    }
    for (auto it = theResult.cbegin(); it != theResult.cend(); ++it)
        mSubmits.insert(it.key(), it.value());
    return theResult;
}

void JobManager::RemoveSubmitPath(int submitId, std::string path)
{
    std::lock_guard<std::mutex> theLock(mMutex);
    auto theSubmit = mSubmits.find(submitId);
    if (theSubmit != mSubmits.end())
        theSubmit->removeOne(QString::fromStdString(path));
}

bool JobManager::SubmitJob(std::string body, std::string& jobId, std::string& error)
{
    RegisteredProgress theProgress;
    const bool theDone = JobRequests::Guarded(
        error, [&] { return SubmitJobOrThrow(QString::fromStdString(body), theProgress, jobId, error); });
    // Whatever failed, the progress never sticks below 100.
    if (!theDone && theProgress.counter)
        DropProgress(theProgress);
    return theDone;
}

bool JobManager::SubmitJobOrThrow(const QString& body, RegisteredProgress& outProgress, std::string& jobId,
                                  std::string& error)
{
    LogDebug(QStringLiteral("SubmitJob inBody=%1"), JobRequests::MaskedBody(body));
    const QVariantMap theMap = JsonToVariantMap(body);
    if (!HasRequiredKeys({QStringLiteral("submitId"), QStringLiteral("twsUrl"), QStringLiteral("flowId"),
                          QStringLiteral("objectId")},
                         theMap))
        Fail(QStringLiteral("Failed to submit job: invalid parameters list"));
    const bool theJobFolder = theMap.value(QStringLiteral("jobFolder")).toBool();
    const int theId = theMap.value(QStringLiteral("submitId")).toInt();

    TravokWebServiceClient theClient(MakeConnectionInfo(theMap.value(QStringLiteral("twsUrl")).toString(),
                                                        theMap.value(QStringLiteral("token")).toString()),
                                     false, true);
    theClient.SetUseIPv6(true);

    QStringList theFiles;
    {
        std::lock_guard<std::mutex> theLock(mMutex);
        theFiles = mSubmits.value(theId);
        mProgress.insert(theId, theClient.GetProgressor());
    }
    outProgress = {theId, theClient.GetProgressor()};
    if (theFiles.isEmpty())
        Fail(QStringLiteral("Failed to submit job: no job selected for this submit id"));

    const QFileInfo theFirst(theFiles.first());
    QString theJobName = theMap.value(QStringLiteral("jobName")).toString();
    if (theJobName.isEmpty())
        theJobName = theFirst.fileName();
    const QDateTime theCreated =
        theFirst.birthTime().isValid() ? theFirst.birthTime() : theFirst.lastModified();

    TravokWebServiceClient::NamedTexts theFields = {
        {QStringLiteral("flowId"), theMap.value(QStringLiteral("flowId")).toString()},
        {QStringLiteral("objectId"), theMap.value(QStringLiteral("objectId")).toString()},
        {QStringLiteral("jobName"), theJobName},
        {QStringLiteral("origin"), theFiles.first()},
        {QStringLiteral("created"), UtcText(theCreated)},
        {QStringLiteral("modified"), UtcText(theFirst.lastModified())},
    };
    const QVariant theMetadata = theMap.value(QStringLiteral("metadata"));
    if (theMetadata.type() == QVariant::List && !theMetadata.toList().isEmpty())
        theFields.append({QStringLiteral("metadata"),
                          QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(theMetadata.toList()))
                                                .toJson(QJsonDocument::Compact))});

    TravokWebServiceClient::NamedTexts theFileParts;
    const bool theGrouped = theFiles.size() >= 2 || theJobFolder;
    int i = 0;
    auto theAdd = [&](const QString& file, const QString& pathInJob) {
        theFileParts.append({QStringLiteral("file[%1][file]").arg(i), file});
        theFields.append({QStringLiteral("file[%1][path]").arg(i), pathInJob});
        ++i;
    };
    for (const QString& thePath : theFiles) {
        const QFileInfo theInfo(thePath);
        if (theInfo.isDir()) {
            const QDir theFolder(thePath);
            // Pipes, sockets and devices are left out: reading one could hold the upload forever.
            QDirIterator theWalk(thePath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (theWalk.hasNext()) {
                const QString theFile = theWalk.next();
                const QString theRelative = theFolder.relativeFilePath(theFile);
                theAdd(theFile, theGrouped ? theJobName + QLatin1Char('/') + theInfo.fileName()
                                                 + QLatin1Char('/') + theRelative
                                           : theJobName + QLatin1Char('/') + theRelative);
            }
        } else {
            theAdd(thePath, theGrouped ? theJobName + QLatin1Char('/') + theInfo.fileName() : NewPathId());
        }
    }

    const QVariantMap theAnswer = theClient.CallAPIWithForm(
        TravokServicePaths::kJob, JobRequests::LangParameters(theMap), theFileParts, theFields, 3600);
    if (!theAnswer.value(TravokJSONKeys::kStatus).toBool()) {
        // The submit stays, so that it can be submitted again.
        error = theAnswer.value(TravokJSONKeys::kError).toString().toStdString();
        return false;
    }
    jobId = theAnswer.value(QStringLiteral("jobId")).toString().toStdString();
    std::lock_guard<std::mutex> theLock(mMutex);
    mSubmits.remove(theId);
    mProgress.remove(theId);
    return true;
}

void JobManager::DropProgress(const RegisteredProgress& progress)
{
    std::lock_guard<std::mutex> theLock(mMutex);
    // A later submission of the same id keeps its own entry.
    if (mProgress.value(progress.submitId) == progress.counter)
        mProgress.remove(progress.submitId);
}

int JobManager::GetProgress(int submitId)
{
    std::lock_guard<std::mutex> theLock(mMutex);
    const auto theProgress = mProgress.constFind(submitId);
    if (theProgress != mProgress.cend())
        return theProgress.value()->GetPercent();
    return mSubmits.contains(submitId) ? 0 : 100;
}
