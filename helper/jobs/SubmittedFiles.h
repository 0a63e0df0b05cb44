#pragma once

#include <QString>
#include <QStringList>

// Which files a submission uploads; the selection's sizes, its check for empty folders and the upload
// follow the same rule, so that what the selection shows is what is sent. Taken: regular files and
// links to them, hidden ones too, also in subfolders; the project's own hidden items (PMacHiddenParts)
// are not the user's and stay out. Links to folders inside a picked folder are not followed: what they
// lead to was not picked (a link to the home folder would send all of it), and each is named in a
// warning. Items are judged by what they lead to: pipes, sockets and devices, and links to them, are
// left out (reading one could hold the upload for ever), and so are dangling links inside a folder;
// each leaves an error line through the log-interface registry. Nothing else is left out silently: a
// picked item that is not there any more, a folder that cannot be listed or an item in it that cannot
// be examined, a folder mounted inside itself, one folder mounted twice and a name that is no UTF-8
// text (no path of the helper can name such a file, and the service takes names as text) throw
// std::runtime_error naming the item, so that the selection and the submission fail with that text.
namespace SubmittedFiles {

// Whether a picked path that is no folder is uploaded.
bool IsUploadedFile(const QString& path);

// The files of the folder that are uploaded, in the order of the walk, and a warning for each link to a
// folder that was left out.
struct FolderFiles {
    QStringList files;
    QStringList warnings;
};
FolderFiles InFolder(const QString& folder);

// What a picked path sends as the selection shows it: how many files (those of a folder, else the path
// itself when it is uploaded), their size in bytes of data and resource forks, and the warnings of
// InFolder. The same walk as InFolder, keeping no list of the files.
struct Measure {
    int files = 0;
    qint64 size = 0;
    QStringList warnings;
};
Measure MeasurePicked(const QString& path);

// Throws the refusal of a picked name that is no UTF-8 text, shown with its odd bytes as \xNN.
[[noreturn]] void RefuseNameThatIsNoText(const QByteArray& path);

}  // namespace SubmittedFiles
