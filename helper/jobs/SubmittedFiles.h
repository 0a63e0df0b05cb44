#pragma once

#include <QString>
#include <QStringList>

// Which files a submission uploads; the selection's check for empty folders and the upload follow
// the same rule. Taken: regular files and links to them, hidden ones too, also in subfolders; links
// to folders are not followed. Left out: pipes, sockets, devices and dangling links, since reading
// one could hold the upload forever or fail it.
namespace SubmittedFiles {

// Whether a selected path that is no folder is uploaded.
bool IsUploadedFile(const QString& path);
// The files of the folder that are uploaded, in the order of the walk.
QStringList InFolder(const QString& folder);
bool FolderHasNone(const QString& folder);

}  // namespace SubmittedFiles
