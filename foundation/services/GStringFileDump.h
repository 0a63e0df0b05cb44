#pragma once

#include "foundation/core/GPathName.h"
#include "foundation/core/GString.h"

// Writes the string tables back out as string files: a developer's aid, steered by
// a preferences file beside the application.

void SetStringFileDumpPrefix(const GString& inPrefix);
// The dump preferences file beside the outermost application bundle; true when it exists.
bool GetStringFilesPrefsPath(GPathName& outPath);
// Writes every table into a new folder of the output folder that the dump
// preferences name; nothing when that file does not exist.
void DumpStringTables(const GString& inRunName);
// One string file per language and encoding of the string tables.
void WriteStringFiles(const GPathName& inFolder);
