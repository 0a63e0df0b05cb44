#pragma once

#include "foundation/core/GTypes.h"

// The characters that separate path elements and extensions.
bool PMacInitPathCharacters();
void PMacTerminatePathCharacters();
uint16 PMacGetPathSeparator();
uint16 PMacGetExtensionSeparator();
uint16 PMacGetAltPathSeparator();
// 1 for the path separator, 2 for the alternative separator, 0 for any other character.
int32 PMacClassifyPathCharacter(uint16 inCharacter);
