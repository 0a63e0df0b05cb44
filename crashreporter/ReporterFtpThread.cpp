#include "crashreporter/ReporterFtpThread.h"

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

void ReporterFtpThread::Abort()
{
    mAbort = true;
}

// This build has no FTP transport: every run fails, so that nothing is ever taken for sent.
void ReporterFtpThread::run()
{
    mAbort = false;
    emit Done(true, tr("Uploading crash reports is not available in this build"));
}
