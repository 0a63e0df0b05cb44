#pragma once

#include "foundation/core/GTypes.h"

// Which items of a folder a walk reports, deletes or descends into; the flags combine.
// As a recurse mask, kFolders enters subfolders, kAliases follows folder aliases (deletes never
// do: they remove the alias itself) and kHidden enters hidden folders too.
struct GFolderItemMask {
    enum : int32 {
        kNone = 0,
        kFiles = 1,
        kFolders = 2,
        kAliases = 4,
        kHidden = 8,  // hidden items too
        kAll = -1,
    };
};
