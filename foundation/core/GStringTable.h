#pragma once

#include "foundation/core/GHashTable.h"
#include "foundation/core/GRelocatable.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"

class GEncoding;

// One text of a language: the text in the encoding it came in, and the encoding
// its table header or registration named (a default instance, not owned; may be null).
struct GStringTableEntry {
    GString text;
    GEncoding* encoding = nullptr;
};

template <>
struct GIsRelocatable<GStringTableEntry> : std::true_type {};

// The texts of one language, by id.
class GStringTable {
public:
    using Entries = GHashTable<int32, GStringTableEntry>;

    GStringTable() : mEntries(5) {}
    GStringTable(const GStringTable&) = delete;
    GStringTable& operator=(const GStringTable&) = delete;

    // Inserts, or replaces the text and encoding of an existing id.
    void Set(int32 inID, const GStringTableEntry& inEntry) { mEntries.Insert(inID, inEntry); }
    // Inserts only when the id is not in the table yet.
    void AddIfAbsent(int32 inID, const GStringTableEntry& inEntry);
    const GStringTableEntry* Find(int32 inID) const { return mEntries.Lookup(inID); }
    const Entries& GetEntries() const { return mEntries; }

private:
    Entries mEntries;
};

// Empties outTexts, then puts every id and text of the table into it.
void CopyStringTableTexts(const GStringTable& inTable, GHashTable<int32, GString>& outTexts);
