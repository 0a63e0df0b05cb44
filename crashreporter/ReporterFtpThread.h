#pragma once

#include "crashreporter/CrashUploadServer.h"

#include <QFile>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

class GNFtpConnectionQt;

// Uploads the crash dump and then the report to the crash-report server (CrashUploadServer) on a
// thread of its own, and tells the outcome through Done. The window owns one for its whole life and
// starts it for each Send; a finished thread can be started again.
class ReporterFtpThread : public QThread {
    Q_OBJECT

public:
    ReporterFtpThread();
    // Deletes neither the files nor the window's objects.
    ~ReporterFtpThread() override;

    // Not owned; set before each start. The report file may be null.
    void SetDumpFile(QFile* inFile);
    void SetReportFile(QFile* inFile);

    // Starts a run to the account stored at this moment. An Abort from here on reaches that run,
    // also one made before the thread has begun to run it.
    void StartRun(QThread::Priority inPriority = QThread::InheritPriority);

    // Asks a running upload to stop: a transfer under way is interrupted and files not yet sent
    // are skipped; the run then ends with an error. Safe from any thread.
    void Abort();

    // Whether the last run sent the report too (a report that was gone when its turn came is not).
    bool ReportSent() const { return mReportSent.load(); }

signals:
    // Emitted once at the end of every run, on the upload thread. inMessage is empty on success;
    // a failure that the server or the way to it caused names the host and port that were tried.
    // A run that did not send the dump, or was aborted before it sent everything, is an error.
    void Done(bool inError, QString inMessage);

protected:
    // The upload; ends with exactly one Done, whatever it throws.
    void run() override;

    bool IsAborted() const { return mAbort.load(); }
    QFile* GetDumpFile() const { return mDumpFile; }
    QFile* GetReportFile() const { return mReportFile; }

private:
    // Connects, sends the files and logs off; failures are thrown.
    void Upload();
    // Sends one file under its own name into the account's folder; a missing optional file is
    // skipped (false).
    bool UploadFile(QFile* inFile, bool inRequired);
    // A failure of the upload, naming the server and the port that it tried.
    QString WithServer(const QString& inFailure) const;
    void ThrowIfAborted() const;
    void DeleteConnection();

    // Set by the GUI thread while the upload thread reads it.
    std::atomic<bool> mAbort{false};
    std::atomic<bool> mReportSent{false};
    QFile* mDumpFile = nullptr;
    QFile* mReportFile = nullptr;
    CrashUploadServer mServer;  // read by StartRun, before the thread runs
    // Owned; exists only while a run is under way. Guarded by mMutex where another thread can
    // reach it: its creation, an abort's interruption and its deletion.
    GNFtpConnectionQt* mConnection = nullptr;
    QMutex mMutex;
};
