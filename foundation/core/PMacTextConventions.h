#pragma once

#include "foundation/core/GTypes.h"

// How the foundation's own text is laid out on this platform.

// Byte order of the foundation's 16-bit text: 0 = low byte first (mark FF FE), 1 = high byte first.
int32 PMacGetTextByteOrder();
// Whether the line end of the foundation's own text files holds a carriage return.
bool PMacLineEndHasCR();
// Whether it holds a line feed.
bool PMacLineEndHasLF();
// Fills both line-end flags at once.
void PMacGetLineEndFlags(bool& outHasCR, bool& outHasLF);
