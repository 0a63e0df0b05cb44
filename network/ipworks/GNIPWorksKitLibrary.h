#pragma once

#include "foundation/core/GPathName.h"

// Load and unload of the kit library for a factory. The programs that use this factory link the
// kit library, so both do nothing; a program that loads the kit at run time brings its own.
void GNIPWorksLoadLibrary(const GPathName& inFolder);
void GNIPWorksUnloadLibrary();
