#include "crashreporter/ReporterFtpThread.h"

#include "base/EscapedText.h"
#include "crashreporter/ftp/GNFtpConnectionQt.h"
#include "crashreporter/ftp/GNFtpErrorMapping.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/support/QtConversions.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <exception>

namespace {

// The server refused a file it was sent: its reply says why better than the library's id.
struct ServerRefusedTheFile {
    QString reply;
};

// Failures on this side (the files, the networking kit's library) or the user's stop: no server is
// to blame.
bool IsLocalFailure(int32 inID)
{
    for (const int32 local : {GNErrorID::kLocalFileError, GNErrorID::kCannotOpenLocalFile,
                              GNErrorID::kCannotOpenLocalFileForReading, GNErrorID::kLocalFileExists,
                              GNErrorID::kCannotLoadIPWorksFramework, GNErrorID::kOperationAborted})
        if (inID == local)
            return true;
    return false;
}

}  // namespace

ReporterFtpThread::ReporterFtpThread() = default;

ReporterFtpThread::~ReporterFtpThread() = default;

void ReporterFtpThread::SetDumpFile(QFile* inFile)
{
    mDumpFile = inFile;
}

void ReporterFtpThread::SetReportFile(QFile* inFile)
{
    mReportFile = inFile;
}

void ReporterFtpThread::StartRun(QThread::Priority inPriority)
{
    // Cleared here rather than when the run begins, so that an abort in between is not lost.
    mAbort = false;
    mServer = ReadCrashUploadServer();
    start(inPriority);
}

void ReporterFtpThread::Abort()
{
    mAbort = true;
    QMutexLocker lock(&mMutex);
    try {
        if (mConnection && mConnection->IsConnected())
            mConnection->Interrupt();
    } catch (...) {  // the flag alone still stops the run before its next file
    }
}

void ReporterFtpThread::run()
{
    bool error = true;
    mReportSent = false;
    // An account read otherwise than it was typed would log on with the wrong password.
    QString message = mServer.unreadable;
    // Whatever ends the upload, the window learns of it: otherwise sending without a window
    // would wait for ever.
    try {
        if (message.isEmpty()) {
            Upload();
            error = false;
        }
    } catch (const ServerRefusedTheFile& refused) {
        message = WithServer(tr("the server refused the file: %1").arg(refused.reply));
    } catch (const GNException& failure) {
        const QString text = GStringToQString(failure.GetFullMessageString());
        message = IsLocalFailure(failure.GetID()) ? text : WithServer(text);
    } catch (const GException& failure) {
        message = GStringToQString(failure.GetFullMessageString());
    } catch (const std::exception& failure) {
        message = QString::fromLocal8Bit(failure.what());
    } catch (...) {
        message = tr("Unexpected error");
    }
    DeleteConnection();
    emit Done(error, message);
}

void ReporterFtpThread::Upload()
{
    ThrowIfAborted();
    {
        QMutexLocker lock(&mMutex);
        mConnection = new GNFtpConnectionQt(GNFtpConnectionQt::kFTP);
    }
    // Only this thread changes the pointer, so it is used here without the lock: an abort must be
    // able to interrupt the calls.
    mConnection->Connect(mServer.host, mServer.user, mServer.password, mServer.timeoutSeconds, mServer.port);
    UploadFile(mDumpFile, true);
    mReportSent = UploadFile(mReportFile, false);
    mConnection->LogOff();
}

bool ReporterFtpThread::UploadFile(QFile* inFile, bool inRequired)
{
    ThrowIfAborted();
    if (!inRequired && (!inFile || !inFile->exists()))
        return false;
    // Without the dump nothing worth sending was sent; a missing one fails in the library.
    if (!inFile)
        throw GNException(GNErrorID::kCannotOpenLocalFileForReading);
    const QFileInfo file(*inFile);
    try {
        mConnection->Upload(file.fileName().toUtf8(), file.absoluteFilePath());
        return true;
    } catch (const GNException& failure) {
        const GString refusal = GNFtpServerRefusal(failure);
        if (refusal.IsEmpty())
            throw;
        throw ServerRefusedTheFile{GStringToQString(refusal)};
    }
}

QString ReporterFtpThread::WithServer(const QString& inFailure) const
{
    // The host as typed: an outside text in a line of the program's.
    const QString host = QString::fromStdString(travok::text::EscapedText(mServer.host.toStdString()));
    return tr("%1 (FTP server %2, port %3)").arg(inFailure, host, QString::number(mServer.port));
}

void ReporterFtpThread::ThrowIfAborted() const
{
    if (mAbort.load())
        throw GNException(GNErrorID::kOperationAborted);
}

void ReporterFtpThread::DeleteConnection()
{
    QMutexLocker lock(&mMutex);
    try {
        delete mConnection;
    } catch (...) {  // the connection is gone either way
    }
    mConnection = nullptr;
}
