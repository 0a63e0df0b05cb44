#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <map>
#include <utility>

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
// So does one folder reached by two picks of a submit (a folder and its own subfolder, a link to it, a
// second mount of it): its files would be sent twice.
namespace SubmittedFiles {

// The folders that the walks of one submit's picks entered, by device and inode, each with the path it
// was entered by and the pick whose walk entered it. A folder entered a second time would be sent twice.
class EnteredFolders {
public:
    // Notes the folder; throws, naming both paths (one folder mounted at two places inside one pick) or
    // both picks, when a walk entered it before.
    void Enter(dev_t device, ino_t inode, const QString& path, const QString& pick);

private:
    struct Entered {
        QString path;
        QString pick;
    };
    std::map<std::pair<dev_t, ino_t>, Entered> mEntered;
};

// Whether a picked path that is no folder is uploaded.
bool IsUploadedFile(const QString& path);

// The files of the folder that are uploaded, in the order of the walk, and a warning for each link to a
// folder that was left out.
struct FolderFiles {
    QStringList files;
    QStringList warnings;
};
FolderFiles InFolder(const QString& folder);
// The same for one of a submit's picks, whose walks share the folders they entered.
FolderFiles InFolder(const QString& folder, EnteredFolders& ioEntered);

// What a picked path sends as the selection shows it: how many files (those of a folder, else the path
// itself when it is uploaded), their size in bytes of data and resource forks, and the warnings of
// InFolder. The same walk as InFolder, keeping no list of the files.
struct Measure {
    int files = 0;
    qint64 size = 0;
    QStringList warnings;
};
Measure MeasurePicked(const QString& path);
Measure MeasurePicked(const QString& path, EnteredFolders& ioEntered);

// Throws the refusal of a picked name that is no UTF-8 text, shown with its odd bytes as \xNN.
[[noreturn]] void RefuseNameThatIsNoText(const QByteArray& path);

}  // namespace SubmittedFiles
