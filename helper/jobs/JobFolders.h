#pragma once

#include <QString>

// Where the job manager keeps downloaded jobs, and the checks that keep request data from steering
// a path out of that folder.
namespace JobFolders {

// NAME_MAX of Linux file systems, in bytes (macOS counts 255 UTF-16 units instead).
inline constexpr int kFileNameBytes = 255;

// The user's Documents folder + "/VelmoraTravokDocuments".
QString DownloadFolder();

// Empty when the text can name one item inside a folder; otherwise why not. Refused: empty texts,
// ".", "..", and texts with "/", "\", NUL or control characters.
QString NameProblem(const QString& name);
// Throws std::runtime_error "Invalid job <what> \"<name>\": <problem>" for a refused name.
void CheckName(const QString& what, const QString& name);

// Throws like CheckName for a job id that names no item, with "Invalid job id \"<id>\": it is
// longer than 247 bytes" for one too long to name the job's files (the download is first named by
// the id), and with "...: it is no valid Unicode text" for one holding half of a character (a
// surrogate without its other half).
void CheckJobId(const QString& jobId);
// The same checks and limit for the name of a submitted job, which heads every path inside it:
// "Invalid job name ...".
void CheckSubmittedJobName(const QString& jobName);

// The name itself when it fits maxBytes of UTF-8 (a Linux file name by default); otherwise its start,
// cut between characters, followed by its extension when that is short. Empty when not even one
// character fits, or when what fits would name no item ("." or "..").
QString FittingFileName(const QString& name, int maxBytes = kFileNameBytes);

// The name the web service gets an edited file under: the job id followed by the file's whole
// suffix where the two fit a file name, else by its last suffix when that fits, else the id alone.
// The whole suffix is the run of dot-separated parts at the name's end that look like extensions
// (ASCII letters and digits, at least one letter): "x.tar.gz" gives "<id>.tar.gz", "J. Doe CV.pdf"
// and "Bericht 2024.03.15.xlsx" give "<id>.pdf" and "<id>.xlsx".
QString UploadName(const QString& jobId, const QString& fileName);

// Whether the path lies strictly below the folder, also once symbolic links of the parts that
// exist are resolved.
bool IsBelow(const QString& path, const QString& folder);
// Throws std::runtime_error when the path does not lie below the download folder.
void CheckBelowDownloadFolder(const QString& path);

// Moves the file or folder to the freedesktop Trash (an empty folder is simply removed), so that
// nothing a user edited is lost: the home Trash for an item on its file system, else (another file
// system, or another mount of the same one, such as a bind mount that no rename crosses) the Trash at
// the top of the item's own; never copied between file systems. True when it is gone; outPathInTrash
// (when given) is then where it went, empty when it was removed or not there. The item's note (where
// it came from) is written whole before the item moves: when it cannot be (a full disk), the item
// stays at its path and the answer is false. A name taken in the Trash costs one more try, never a
// search of the names in use.
bool MoveToTrash(const QString& path, QString* outPathInTrash = nullptr);
// Puts an item that MoveToTrash took back to its path, unless something else is there by now, and
// drops its note in the Trash. False when it stays in the Trash.
bool TakeBackFromTrash(const QString& pathInTrash, const QString& path);

// A new hidden folder "<prefix><random>" in the folder, made with the umask; throws
// std::runtime_error "Failed to create folder <path>" when it cannot be made.
QString MakeHiddenFolder(const QString& folder, const QString& prefix);

}  // namespace JobFolders
