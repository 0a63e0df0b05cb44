#pragma once

#include <QString>
#include <QStringList>

// Which files a submission uploads; the selection's check for empty folders and the upload follow
// the same rule. Taken: regular files and links to them, hidden ones too, also in subfolders; links
// to folders are not followed. Items are judged by what they lead to: pipes, sockets and devices,
// and links to them, are left out (reading one could hold the upload for ever), and so are dangling
// links; each leaves an error line through the log-interface registry. A folder that cannot be listed,
// or a name that is no UTF-8 text (no path of the helper can name such a file, and the service takes
// names as text), is never left out silently: the walk throws std::runtime_error naming it, so that
// the selection and the submission fail with that text.
namespace SubmittedFiles {

// Whether a selected path that is no folder is uploaded.
bool IsUploadedFile(const QString& path);
// The files of the folder that are uploaded, in the order of the walk.
QStringList InFolder(const QString& folder);
bool FolderHasNone(const QString& folder);

}  // namespace SubmittedFiles
