#pragma once

#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

class GEncoding;
class GPrefModule;
class GPrefPathResolver;

// The manager's process-wide state.
namespace GPrefsState {

struct Entry {
    int32 mLevel;
    GPrefModule* mModule;
    bool mOwned;
};

// Sorted from the highest level to the lowest.
GTable<Entry>& Modules();
GTable<GPrefPathResolver*>& Resolvers();
GEncoding*& Encoding();

}  // namespace GPrefsState
