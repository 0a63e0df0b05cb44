#pragma once

#include "crashreporter/ReporterFtpThread.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

// Stands in for the FTP upload: records what each run was given and ends with a chosen outcome.
class UploadThreadStub : public ReporterFtpThread {
public:
    struct Run {
        QString dumpPath;
        QString reportPath;  // empty without a report file
        QByteArray report;   // the report's bytes when the run began
    };
    // Outlives the stub, which the window deletes.
    struct Record {
        std::vector<Run> runs;
        std::atomic<bool> started{false};
        std::atomic<bool> aborted{false};
    };

    explicit UploadThreadStub(std::shared_ptr<Record> inRecord) : mRecord(std::move(inRecord)) {}

    // The outcome of the next runs.
    void Succeed() { SetOutcome(false, QString()); }
    void Fail(const QString& inMessage) { SetOutcome(true, inMessage); }
    // The next runs go on until they are aborted, then fail as an interrupted transfer does.
    void RunUntilAborted() { mUntilAborted = true; }

protected:
    void run() override;

private:
    void SetOutcome(bool inError, const QString& inMessage)
    {
        mError = inError;
        mMessage = inMessage;
        mUntilAborted = false;
    }

    std::shared_ptr<Record> mRecord;
    bool mError = false;
    QString mMessage;
    bool mUntilAborted = false;
};
