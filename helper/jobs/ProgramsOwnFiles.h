#pragma once

#include <QByteArray>
#include <QString>

// The files that programs keep beside the files they edit or show, told by their names. None of them
// is a user's save.
namespace ProgramsOwnFiles {

// Whether the name is one of a program's own files rather than a save: editors' locks, swap files,
// backups, autosaves and temporary files (hidden names, also LibreOffice's lock ".~lock.report.doc#",
// GIO's ".goutputstream-XXXXXX" and Vim's swap files; backups ending in "~"; autosaves
// "#report.doc#"; Microsoft Office's owner files "~$report.doc" and its temporary "~WRL0001.tmp";
// LibreOffice's temporary "lu<process id><letters and digits>.tmp"; JetBrains' safe-write files
// "report.doc___jb_tmp___" and "report.doc___jb_old___"), and the files Windows leaves in the folders
// it shows ("Thumbs.db", "ehthumbs.db", "desktop.ini", in any letter case).
bool IsOwnFile(const QString& name);

// Whether the name is one of the files that programs keep beside a document and that no save is ever
// written into: locks and swap files (IsLockOrSwapFile), backups ("report.doc~",
// "report.doc___jb_old___"), autosaves ("#report.doc#"), Microsoft Office's owner files, the files
// Windows leaves in the folders it shows and the Finder's ".DS_Store". Neither a save beside a document
// nor one in progress.
bool IsNeverASave(const QString& name);

// Whether the name is one of the temporary files that applications write a save into and then put in
// the document's place: LibreOffice's "lu<process id><letters and digits>.tmp", GIO's
// ".goutputstream-XXXXXX", JetBrains' "report.doc___jb_tmp___", Microsoft Office's "~WRL0001.tmp".
bool IsSaveTemporaryFile(const QString& name);
// Whether the name is Qt's temporary save file of the document where it cannot make an unnamed one:
// "<document>.XXXXXX", six letters or digits.
bool IsSaveTemporaryFileOf(const QString& name, const QString& document);

// Whether the name is one of the files that editors keep open for writing for as long as they edit,
// without a save going through it: locks (LibreOffice's ".~lock.report.doc#", Emacs's ".#report.doc",
// Microsoft Office's "~$report.doc") and swap files (Vim's and nano's ".report.doc.swp" to ".swa",
// Kate's ".report.doc.kate-swp").
bool IsLockOrSwapFile(const QString& name);

// The name of the lock file that LibreOffice keeps beside a document while it shows it.
QByteArray OfficeLockNameOf(const QByteArray& name);

}  // namespace ProgramsOwnFiles
