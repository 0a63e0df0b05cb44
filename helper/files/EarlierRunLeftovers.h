#pragma once

#include <QString>

namespace Velmora {

// Clears what operations killed with an earlier run of the helper left in its own folders: the hidden
// parts of copies, moves and removals, and of downloads and uploads (see PMacHiddenParts), in the
// helper's data folder and below it, and in the download folder itself (not in the job folders, whose
// names come from the web service). In the download folder, the user's, a ".~#~" name is the user's
// own: there only the file layer's parts of ended processes and the download and upload folders go;
// a link in the place of either folder is left as it is. Called at the start while the helper holds
// its instance lock, so that none of them belongs to an operation that still runs. Each part that went,
// or came back under its name, is told in an info line; one that could not go in an error line.
void ClearEarlierRunLeftovers(const QString& inDataFolder, const QString& inDownloadFolder);
// Removes the empty temporary folders that web-service requests of this program's killed runs left
// in the temporary folder ("<program>-XXXXXX", the user's own, locked by no running request), with an
// info line each; one that could not go in an error line.
void ClearEarlierRequestFolders(const QString& inProgramName);

}  // namespace Velmora
