#pragma once

// Qt makes the paths of the user's folders from variables ($XDG_CONFIG_HOME, $XDG_DATA_HOME and
// $XDG_CACHE_HOME when absolute, else $HOME; Documents lies in $HOME) whose bytes it reads as text: a
// name that is no UTF-8 text loses its odd bytes, and Qt's folder would be a twin of the user's under
// another name, where the program would write and read instead.

#include <QString>

#include <initializer_list>

enum class UserFolder { Config, Data, Cache, Documents };

// Why a program that keeps files in the given folders cannot use them: "the folder "<bytes, escaped>"
// (<its variable>) has a name that is no valid UTF-8 text"; empty when every one keeps its name.
QString UserFolderNameProblem(std::initializer_list<UserFolder> inFolders);
