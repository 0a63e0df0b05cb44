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

// Whether the path lies strictly below the folder, also once symbolic links of the parts that
// exist are resolved.
bool IsBelow(const QString& path, const QString& folder);
// Throws std::runtime_error when the path does not lie below the download folder.
void CheckBelowDownloadFolder(const QString& path);

// Moves the file or folder to the freedesktop Trash (an empty folder is simply removed), so that
// nothing a user edited is lost. True when it is gone.
bool MoveToTrash(const QString& path);

}  // namespace JobFolders
