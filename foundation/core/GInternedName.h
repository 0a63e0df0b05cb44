#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GHashTable.h"
#include "foundation/core/GTypes.h"
#include "foundation/core/PUNIXMutexImp.h"

// The one shared record of a distinct name. Records live until the process exits
// and never change, so any thread may read them without a lock.
struct GInternedNameRecord {
    GBuffer name;
    uint32 hash;
};

// A handle to an interned name: equal names give equal pointers, so comparing,
// hashing and copying a handle costs a pointer operation. Null is the null name.
struct GInternedName {
    const GInternedNameRecord* record = nullptr;

    uint32 Hash() const { return record != nullptr ? record->hash : 0; }
    friend bool operator==(GInternedName inA, GInternedName inB) { return inA.record == inB.record; }
    friend bool operator!=(GInternedName inA, GInternedName inB) { return inA.record != inB.record; }
};

// Makes ioHandle refer to the record of inName, creating the record on first use.
void InternName(GInternedName& ioHandle, const GBuffer& inName);

// The process-wide name-to-record table, created on first use and freed at exit.
class GInternedNameRegistry {
public:
    using Table = GHashTable<GBuffer, GInternedNameRecord*>;

    static GInternedNameRegistry& Get();
    static Table& GetTable();

    GInternedNameRegistry(const GInternedNameRegistry&) = delete;
    GInternedNameRegistry& operator=(const GInternedNameRegistry&) = delete;

private:
    friend void InternName(GInternedName& ioHandle, const GBuffer& inName);

    GInternedNameRegistry();
    ~GInternedNameRegistry();

    const GInternedNameRecord* Intern(const GBuffer& inName);

    PUNIXMutexImp mLock;
    Table mTable;
};
