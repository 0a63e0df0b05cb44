#pragma once

#include <QFile>
#include <QString>
#include <QThread>

#include <atomic>

// Uploads the crash dump and then the report to the crash-report server on a thread of its own,
// and tells the outcome through Done. The window owns one for its whole life and starts it for
// each Send; a finished thread can be started again.
class ReporterFtpThread : public QThread {
    Q_OBJECT

public:
    ReporterFtpThread();
    // Deletes neither the files nor the window's objects.
    ~ReporterFtpThread() override;

    // Not owned; set before each start. The report file may be null.
    void SetDumpFile(QFile* inFile);
    void SetReportFile(QFile* inFile);

    // Asks a running upload to stop: files not yet sent are skipped. Safe from any thread.
    void Abort();

signals:
    // Emitted once at the end of every run, on the upload thread. inMessage is empty on success.
    void Done(bool inError, QString inMessage);

protected:
    // The upload; ends with exactly one Done.
    void run() override;

    bool IsAborted() const { return mAbort.load(); }
    QFile* GetDumpFile() const { return mDumpFile; }
    QFile* GetReportFile() const { return mReportFile; }

private:
    // Set by the GUI thread while the upload thread reads it.
    std::atomic<bool> mAbort{false};
    QFile* mDumpFile = nullptr;
    QFile* mReportFile = nullptr;
};
