#pragma once

#include "base/FileStamp.h"
#include "helper/jobs/JobTurns.h"
#include "helper/jobs/SelectionHook.h"
#include "helper/jobs/SubmitTable.h"
#include "helper/jobs/UIOpener.h"
#include "helper/jobs/UnnamedFiles.h"
#include "network/webservice/ConnectionInfo.h"

#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class GNHTTP;
class TravokProgressor;
class TravokWebServiceClient;
struct EditJobRequest;
struct ReplaceJobRequest;

namespace TravokCommunication {
class ProcessLogWriter;
}

// The helper's job state and the work behind the job routes: a job's file is downloaded from the
// workflow server's web service into a folder of the user's Documents, opened in its default
// application, uploaded back or forgotten; picked files and folders are kept as numbered submits
// and submitted as new jobs while their upload progress can be read.
//
// Every operation may run on any worker thread, several at a time. The tables and the submit
// counter are guarded; no lock is held while the network or a dialog is busy. Requests for one job
// take turns (JobTurns): a second one while the first runs is refused, a cancel ends a running edit.
// A job in edit belongs to the web service it was downloaded from: requests for it that name
// another service are refused. Operations that report failures catch everything inside and answer
// false with the error text.
class JobManager {
public:
    // Created on the main thread (the file dialogs are shown there). Old job folders of an earlier
    // run go to the Trash. The logger is not owned and may be null.
    explicit JobManager(TravokCommunication::ProcessLogWriter* logger);
    ~JobManager();
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // True when every key has a non-empty text in the map (a missing key counts as empty).
    static bool HasRequiredKeys(const QStringList& keys, const QVariantMap& map);
    // The web service's address, scheme and token; throws std::runtime_error when twsUrl is no
    // http or https URL with a host.
    ConnectionInfo MakeConnectionInfo(const QString& twsUrl, const QString& token);

    // Editing: bodies are JSON objects, ids and texts UTF-8. A replace changes nothing while the file
    // is still being saved (also through a temporary file beside it), nor when the file is as it was
    // downloaded and other files were saved beside it (a "Save As" in another format). warnings: what
    // the answer says beside its outcome, such as that the file sent is unchanged since its download.
    bool EditJob(std::string body, std::string& error);
    bool ReplaceJob(std::string body, std::string& error, std::vector<std::string>& warnings);
    // The job's file goes to the Trash and the job leaves the edit. Throws when no Trash can take
    // the file: it is never deleted, and the job stays in edit.
    void RemoveJob(QString jobId);
    bool JobInEdit(std::string jobId);
    // False with the error text while another request for the job runs (a running edit is ended),
    // when the body names another web service ("twsUrl", optional) than the job's, or when no
    // Trash can take the file.
    bool CancelEditJob(std::string jobId, std::string& error) { return CancelEditJob(jobId, {}, error); }
    bool CancelEditJob(std::string jobId, std::string body, std::string& error);
    // The name of the application that opens files with this extension; empty when none is known.
    std::string GetDefaultApp(std::string extension);

    // Selection and submission. submitId -1 asks for a new submit. The result holds the submits
    // created or changed by this selection; a selection of several paths also gives one
    // single-path submit per path.
    // Picking for a submit whose upload runs, and removing one of its paths, are refused (throw
    // "Submit <id> is busy: ..."), as a second upload of it is.
    QMap<int, QStringList> SelectJob(int submitId, bool jobFolder, std::string acceptFileTypes);
    void RemoveSubmitPath(int submitId, std::string path);
    // Nothing is sent while a file sent is still being saved, judged by the file alone. warnings:
    // what the answer says beside its outcome, such as the links to folders that were not sent, or a
    // file that changed after it was sent.
    bool SubmitJob(std::string body, std::string& jobId, std::string& error,
                   std::vector<std::string>& warnings);
    // The helper ends: waiting and later picks answer empty without a dialog, running and later
    // edits are cancelled (their downloads interrupted).
    void StopWaiting()
    {
        mOpener.Close();
        mTurns.CancelEdits();
    }
    // 0 while selected and not uploading, the upload's percentage while it runs (at most 99 until the
    // service has answered), 100 otherwise.
    int GetProgress(int submitId);

    // The user's Documents folder + "/VelmoraTravokDocuments".
    static QString DownloadFolder();

    // How an edited file is opened: empty when it was, else why not; the desktop's default
    // application unless replaced (tests).
    using FileOpener = std::function<QString(const QUrl&)>;
    void SetFileOpener(FileOpener opener);

private:
    // The route bodies: parse, check, talk to the web service, handle the files.
    void EditJobOrThrow(const QString& body);
    // The warnings that go with the success.
    QStringList ReplaceJobOrThrow(const QString& body);
    // The progress entry a submission made.
    struct RegisteredProgress {
        int submitId = 0;
        QSharedPointer<TravokProgressor> counter;
    };
    bool SubmitJobOrThrow(const QString& body, RegisteredProgress& outProgress, std::string& jobId,
                          std::string& error, std::vector<std::string>& warnings);

    // The body's members; logged with the line, token masked, when debug lines are written.
    QVariantMap ParseAndLogBody(const QString& line, const QString& body);
    std::unique_ptr<TravokWebServiceClient> MakeServiceClient(const QString& twsUrl, const QString& token,
                                                              bool allowLogin);
    std::unique_ptr<TravokWebServiceClient> MakeServiceClient(const ConnectionInfo& service, bool allowLogin);

    // A job in edit: its local file, the web service it came from, the file as it was downloaded, and
    // the watch of its folder that tells the unnamed files saved there. Kept in memory only: the
    // helper's start clears the download folder.
    struct EditedJob {
        QString file;
        QString service;
        std::optional<travok::FileStamp> downloaded;
        std::shared_ptr<UnnamedFiles::Watch> unnamedFiles;
    };
    // Throws "Job <id> is in edit for <its service>, not for <service>." when it is in edit for
    // another service.
    void CheckServiceOfEdit(const QString& jobId, const QString& service);

    // Editing.
    QString RequestDownloadLink(const EditJobRequest& request, TravokWebServiceClient& client,
                                const JobTurns::Turn& turn);
    // The downloaded file in a fresh job folder, under the job's name when it can be renamed. The
    // download completes in a hidden folder first: until then an earlier job folder stays as it is.
    // It reaches the link's host as the client's requests reach the service.
    QString DownloadJobFile(const EditJobRequest& request, const QString& link,
                            TravokWebServiceClient& client, const JobTurns::Turn& turn);
    // The job's name, shortened to fit the file system (with an info line).
    QString FileNameOfJob(const EditJobRequest& request);
    // An error line when the job's folder cannot be watched for a cause not said yet.
    void LogUnwatched(const QString& jobId, UnnamedFiles::Watch& watch);
    // Runs the work, which a cancel ends through interrupt; throws the cancel text when a cancel came.
    static void RunUnlessCancelled(const JobTurns::Turn& turn, const std::function<void()>& interrupt,
                                   const std::function<void()>& work);
    // The completed download's folder takes the job folder's place once the earlier one went to the
    // Trash; throws, leaving the earlier one as it is, when it cannot go. The job folder's path.
    QString InstallJobFolder(const QString& jobId, const QString& staging);
    QString NameDownloadedFile(const QString& jobId, const QString& temporaryName, const QString& finalName);
    void CreateEmptyJobFile(const QString& jobId, const QString& file);
    // Opens the file, or throws with the reason why it was not opened (no document, a name no
    // application can be given, the desktop failed). With the selection hook on, a document is left
    // closed on purpose.
    void OpenDownloadedFile(const QString& file);
    [[noreturn]] static void FailNotOpened(const QString& file, const QString& reason);
    // The job's entry; an empty one when it is not in edit.
    EditedJob EditedJobOf(const QString& jobId);
    void SetEditedJob(const QString& jobId, const EditedJob& job);
    void ForgetJob(const QString& jobId);

    // Replacing: the job's entry, whose file must exist, of this service; throws otherwise.
    EditedJob ExistingEditedJob(const QString& jobId, const QString& service);
    // Throws when the file, or a save beside it in its folder, is still being saved.
    void FailIfStillBeingSaved(const QString& jobId, const EditedJob& job);
    // Throws, naming them, when the file is as it was downloaded and other files were saved beside it:
    // sending it would drop the edits.
    static void FailIfSavedBeside(const EditedJob& job);
    // Uploads the file, stamped as sent, as the job's new content; throws when the service did not
    // take it, or when the file changed while it was sent (the upload's body then ends the upload
    // before its last bytes).
    void SendReplacement(const ReplaceJobRequest& request, const ConnectionInfo& service, const QString& file,
                         const travok::FileStamp& sent);
    // The replaced file goes to the Trash only as the service got it; throws when a save came since or
    // is being written (also into a temporary file beside it), which stays at the path with the job in
    // edit. checkedAt: when the check before the upload began. Where whether a save is being written
    // beside cannot be told (UnnamedFiles::Held::kUnknown), the file goes once it has rested.
    void RemoveReplacedFile(const QString& jobId, const QString& file, const travok::FileStamp& sent,
                            std::chrono::system_clock::time_point checkedAt);

    // Selection and submission.
    QStringList PickPaths(bool jobFolder, const QString& acceptFileTypes);
    // The next submit id that neither a stored submit nor the selection being built uses; under mMutex.
    int NextSubmitIdLocked(const QMap<int, QStringList>& selection);
    // Throws "Submit <id> is busy: ..." while an upload of the submit runs; under mMutex.
    void CheckSubmitNotBusyLocked(int submitId);
    // The submit's paths; its upload's progress is registered at the same time. Throws "Submit <id> is
    // busy: ..." while another upload of the submit runs.
    QStringList RegisterUpload(const RegisteredProgress& progress);
    void DropProgress(const RegisteredProgress& progress);
    void ForgetSubmit(int submitId);
    // Stores the selection's submits; the oldest ones beyond the table's bound that no upload runs for
    // are forgotten (with an info line). Under mMutex.
    void StoreSelectionLocked(const QMap<int, QStringList>& selection);

    // A line as it stands, or a message whose "%1" the argument takes (also an empty one).
    void LogInfo(const QString& line);
    void LogInfo(const QString& message, const QString& argument);
    void LogError(const QString& line);
    void LogError(const QString& message, const QString& argument);
    void LogDebug(const QString& line);
    void LogDebug(const QString& message, const QString& argument);

    QMap<QString, EditedJob> mJobsInEdit;  // job id -> its file and service
    SubmitTable mSubmits;                  // submit id -> picked paths
    QMap<int, QSharedPointer<TravokProgressor>> mProgress;
    // Standard mutexes: the thread sanitizer sees every hand-over of them (a contended QMutex
    // waits inside Qt, where it sees nothing).
    std::mutex mMutex;      // mSubmits, mProgress, mSubmitCounter
    std::mutex mJobsMutex;  // mJobsInEdit
    TravokCommunication::ProcessLogWriter* mLogger;
    UIOpener mOpener;
    int mSubmitCounter = 0;
    SelectionHook mHook;
    FileOpener mFileOpener;
    JobTurns mTurns;
};

// The application that opens files with this extension by default: its name, else empty. Only a
// plain extension is looked up (letters, digits, ".", "_", "+" and "-", at most 32 characters).
std::string GetDefaultApplicationName(std::string extension);
