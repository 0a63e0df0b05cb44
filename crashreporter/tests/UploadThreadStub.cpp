/*
 * Records in the shared record what the run was given, reading the report's bytes as the run
 * begins, then emits Done with the outcome set beforehand, or in until-aborted mode polls every
 * millisecond until aborted.
 */
#include "UploadThreadStub.h"

#include <QFile>

void UploadThreadStub::run()
{
    Run run;
    if (GetDumpFile())
        run.dumpPath = GetDumpFile()->fileName();
    if (QFile* report = GetReportFile()) {
        run.reportPath = report->fileName();
        QFile reader(run.reportPath);
        if (reader.open(QIODevice::ReadOnly))
            run.report = reader.readAll();
    }
    mRecord->runs.push_back(run);
    mRecord->started = true;
    if (mUntilAborted) {
        while (!IsAborted())
            msleep(1);
        mRecord->aborted = true;
        emit Done(true, QStringLiteral("Operation aborted by user"));
        return;
    }
    emit Done(mError, mMessage);
}
