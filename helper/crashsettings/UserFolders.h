#pragma once

// Qt makes the paths of the user's folders from variables whose bytes it reads as text: a name that
// is no UTF-8 text loses its odd bytes, and Qt's folder would be a twin of the user's under another
// name, where the program would write and read instead. Qt 5 takes $XDG_CONFIG_HOME, $XDG_DATA_HOME
// and $XDG_CACHE_HOME whenever they are set, also when relative (to the working folder), else $HOME;
// the Documents folder from XDG_DOCUMENTS_DIR in "user-dirs.dirs" of the configuration folder (its
// "$HOME" replaced by $HOME), else $HOME. The login items' autostart folder follows the base-directory
// rule: $XDG_CONFIG_HOME when absolute, else $HOME.

#include <QString>

#include <vector>

enum class UserFolder { Config, Data, Cache, Documents, Autostart };

// Why a program that keeps files in the given folders cannot use them: "the folder "<bytes, escaped>"
// (<where its name comes from>) has a name that is no valid UTF-8 text"; empty when every one keeps
// its name.
QString UserFolderNameProblem(const std::vector<UserFolder>& inFolders);
