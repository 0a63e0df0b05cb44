#pragma once

#include "foundation/core/GTypes.h"

// Austin Appleby's 32-bit MurmurHash2 (public domain algorithm), blocks read
// little-endian as on the platforms the library runs on.
uint32 GMurmurHash2(const void* inBytes, int32 inLength, uint32 inSeed);
