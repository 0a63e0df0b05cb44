#include "helper/jobs/JobHiddenFolders.h"

#include "foundation/core/PMacHiddenParts.h"
#include "helper/jobs/JobFolders.h"
#include "helper/jobs/JobRequests.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    if (LinkLeadsTo(file.absoluteFilePath()))
        return;
    if (!QFile::copy(file.absoluteFilePath(), mPath))
        JobRequests::Fail(
            QStringLiteral("Failed to copy file %1 for the upload").arg(file.absoluteFilePath()));
}

bool UploadFile::LinkLeadsTo(const QString& file) const
{
    const QByteArray theFile = QFile::encodeName(file);
    const QByteArray theLink = QFile::encodeName(mPath);
    if (::symlink(theFile.constData(), theLink.constData()) != 0)
        return false;
    // Some shares make a link but cannot read it back (sshfs answering EPERM): nothing opens through it.
    struct stat theTarget {};
    struct stat theReached {};
    const int theOpened = ::open(theLink.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // Without a descriptor to spare nothing tells: the upload opens the link itself, and says why it
    // cannot.
    if (theOpened < 0 && (errno == EMFILE || errno == ENFILE))
        return true;
    const bool theLeads = theOpened >= 0 && ::fstat(theOpened, &theReached) == 0
                          && ::stat(theFile.constData(), &theTarget) == 0
                          && theReached.st_dev == theTarget.st_dev && theReached.st_ino == theTarget.st_ino;
    if (theOpened >= 0)
        ::close(theOpened);
    if (!theLeads)
        ::unlink(theLink.constData());
    return theLeads;
}

UploadFile::~UploadFile()
{
    if (mFolder.isEmpty())
        return;
    // Without a descriptor to spare (a replace that failed for want of them), the folder's one item
    // and then the folder go all the same: neither takes one.
    if (::unlink(QFile::encodeName(mPath).constData()) == 0 || errno == ENOENT) {
        if (::rmdir(QFile::encodeName(mFolder).constData()) == 0)
            return;
    }
    QDir(mFolder).removeRecursively();
}
