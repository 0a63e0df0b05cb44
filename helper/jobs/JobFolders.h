#pragma once

#include <QString>

// Where the job manager keeps downloaded jobs, and the checks that keep request data from steering
// a path out of that folder.
namespace JobFolders {

// The user's Documents folder + "/VelmoraTravokDocuments".
QString DownloadFolder();

// Empty when the text can name one item inside a folder; otherwise why not. Refused: empty texts,
// ".", "..", and texts with "/", "\", NUL or control characters.
QString NameProblem(const QString& name);
// Throws std::runtime_error "Invalid job <what> \"<name>\": <problem>" for a refused name.
void CheckName(const QString& what, const QString& name);

// The name itself when it fits a Linux file name (255 bytes in UTF-8); otherwise its start, cut
// between characters, followed by its extension when that is short. Empty when not even one
// character fits.
QString FittingFileName(const QString& name);

// Whether the path lies strictly below the folder, also once symbolic links of the parts that
// exist are resolved.
bool IsBelow(const QString& path, const QString& folder);
// Throws std::runtime_error when the path does not lie below the download folder.
void CheckBelowDownloadFolder(const QString& path);

// Moves the file or folder to the freedesktop Trash (an empty folder is simply removed), so that
// nothing a user edited is lost. True when it is gone; outPathInTrash (when given) is then where it
// went, empty when it was removed or not there.
bool MoveToTrash(const QString& path, QString* outPathInTrash = nullptr);

// A new hidden folder "<prefix><random>" in the folder, made with the umask; throws
// std::runtime_error "Failed to create folder <path>" when it cannot be made.
QString MakeHiddenFolder(const QString& folder, const QString& prefix);

}  // namespace JobFolders
