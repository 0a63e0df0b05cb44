#pragma once

#include <QFile>
#include <QMainWindow>
#include <QString>

class CrashReporterForm;
class ReporterFtpThread;

// The crash reporter's window: names the crashed program, links to the dump, asks for optional
// comments and an e-mail address, and sends (report and upload) or cancels. With the behaviour
// "Always" the start-up uses it unshown to send at once.
class CrashReporter : public QMainWindow {
    Q_OBJECT

public:
    // inUploadThread: the thread that uploads (owned; null makes a ReporterFtpThread).
    CrashReporter(const QString& inApplicationName, const QString& inDumpPath, const QString& inBuild,
                  const QString& inVersion, const QString& inBehavior, bool inFullDump = false,
                  QWidget* inParent = nullptr, ReporterFtpThread* inUploadThread = nullptr);
    // Stops and waits for a running upload and removes the report file; the dump stays unless it
    // was sent.
    ~CrashReporter() override;

    // Writes the report beside the dump (the dump's path + ".xml") from the window's current
    // state. Afterwards the report file names the new file, or is null when it could not be made
    // (ReportError says why).
    void WriteReport();
    // Waits for an earlier upload to end, then uploads the dump and the report file.
    void StartUpload();
    // Ends the application's event loop with 0.
    void Quit();
    // Handles events for inMilliseconds in a local event loop, then returns.
    void Wait(int inMilliseconds);

    // The report file of the last WriteReport, or null.
    const QFile* GetReportFile() const { return mReportFile; }
    // Why the last WriteReport made no report ("\"<path>\": No space left on device"); empty when
    // it made one.
    const QString& ReportError() const { return mReportError; }
    // Whether an upload was started and has not ended yet (its end not yet known to the window).
    bool UploadUnderWay() const { return mUploadUnderWay; }
    // Whether an upload has sent the dump and its report. A dump that was sent is removed: it holds
    // the memory of the user's session.
    bool Sent() const { return mSent; }
    // Why a sent dump could not be removed; empty when it was (or nothing was sent).
    const QString& DumpRemovalError() const { return mDumpRemovalError; }
    // The error text of the last upload; empty when it succeeded or none has ended.
    const QString& UploadError() const { return mUploadError; }
    // Why a setting the user chose in the window (the e-mail address, "Don't ask again") could not be
    // stored; empty when every one was.
    const QString& SettingError() const { return mSettingError; }
    // Removes the report file this window wrote, if any (the window's end does so too).
    void RemoveReport();
    // Says below the dump's link how many more crashes wait for their turn (nothing for none).
    void ShowOthersWaiting(int inCount);
    // The thread that uploads, for those who must learn of its end on that thread.
    ReporterFtpThread& UploadThread() { return *mUploadThread; }

private slots:
    void on_theCancel_clicked();
    void on_theSendTo_clicked();
    void on_theCrashDumpPath_linkActivated(QString link);
    void FtpDone(bool inError, QString inMessage);

private:
    void SetEditable(bool inEditable);
    // A warning with the OK button alone, shown as plain text: it holds outside texts (a server's
    // reply, a path), which must never become markup or links.
    void Warn(const QString& inText);
    void StoreSetting(const char* inKey, const QString& inValue);

    CrashReporterForm* mForm;
    ReporterFtpThread* mUploadThread;
    QString mBehavior;
    QFile* mDumpFile;
    QFile* mReportFile = nullptr;
    QString mReportError;
    QString mDumpLinkText;
    QString mApplicationName;
    QString mBuild;
    QString mVersion;
    bool mUploadUnderWay = false;
    bool mSent = false;
    QString mUploadError;
    QString mDumpRemovalError;
    QString mSettingError;
};
