#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GHashTable.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

// The Unicode encoding's process-wide tables: built once at library start-up,
// then only read, so lookups need no lock.
namespace GGlyphTables {

struct Maps {
    Maps();
    ~Maps();
    Maps(const Maps&) = delete;
    Maps& operator=(const Maps&) = delete;

    GHashTable<uint16, uint16> mCompatibility;
    GHashTable<GBuffer, uint16> mUnicodeByName;
    // Values with exactly one glyph name.
    GHashTable<uint16, GBuffer> mSingleName;
    // Values with several names, preferred name first.
    GHashTable<uint16, GTable<GBuffer>*> mSeveralNames;
};

// Code by Unicode value below 256; 0 for none. Filled once, kept to the end.
extern uint8 sMacRomanReverse[256];
extern uint8 sWinAnsiReverse[256];
extern uint8 sPDFDocReverse[256];

// Null outside start-up .. shut-down.
Maps* GetMaps();
void Build();
void Release();

}  // namespace GGlyphTables
