#include "helper/jobs/JobHiddenFolders.h"

#include "foundation/core/PMacHiddenParts.h"
#include "helper/jobs/JobFolders.h"
#include "helper/jobs/JobRequests.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

DownloadStaging::DownloadStaging()
    : mPath(JobFolders::MakeHiddenFolder(JobFolders::DownloadFolder(),
                                         QString::fromLatin1(PMacHiddenParts::kDownloadPrefix)))
{}

DownloadStaging::~DownloadStaging()
{
    if (!mPath.isEmpty())
        QDir(mPath).removeRecursively();
}

UploadFile::UploadFile(const QString& jobId, const QFileInfo& file)
{
    const QString theName = JobFolders::UploadName(jobId, file.fileName());
    if (theName == file.fileName()) {
        mPath = file.absoluteFilePath();
        return;
    }
    mFolder = JobFolders::MakeHiddenFolder(JobFolders::DownloadFolder(),
                                           QString::fromLatin1(PMacHiddenParts::kUploadPrefix));
    mPath = mFolder + QLatin1Char('/') + theName;
    // A link costs no room and no time, and leads to what is saved at the path when the upload opens
    // it. A symbolic one: a hard link would change the file's change time, which tells its saves apart.
    if (symlink(QFile::encodeName(file.absoluteFilePath()).constData(), QFile::encodeName(mPath).constData())
            != 0
        && !QFile::copy(file.absoluteFilePath(), mPath))
        JobRequests::Fail(
            QStringLiteral("Failed to copy file %1 for the upload").arg(file.absoluteFilePath()));
}

UploadFile::~UploadFile()
{
    if (!mFolder.isEmpty())
        QDir(mFolder).removeRecursively();
}
