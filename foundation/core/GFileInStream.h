#pragma once

#include "foundation/core/GFileBase.h"
#include "foundation/core/GInStream.h"
#include "foundation/core/GTypes.h"
#include "foundation/core/PUNIXFileImp.h"

#include <atomic>

class GPathName;

using GUNIXFile = GFileBase<PUNIXFileImp>;

// Reads a file. Clones share the open file object but keep their own positions,
// and may read on different threads.
class GFileInStream : public GInStream {
public:
    // The file object shared by the streams over one open file; the last release deletes it.
    struct SharedFile {
        GUNIXFile* file;
        std::atomic<int32> count;
    };

    // Opens the file for reading; a missing file throws.
    explicit GFileInStream(const GPathName& inPath);
    explicit GFileInStream(SharedFile* inShared);
    ~GFileInStream() override;
    GFileInStream(const GFileInStream&) = delete;
    GFileInStream& operator=(const GFileInStream&) = delete;

    GInStream* Clone() override;
    int32 Read(GBuffer& out, int32 count) override;
    int64 Skip(int64 count) override;
    void Rewind() override;

    int64 GetSize();
    SharedFile* GetFileHandle() const { return mShared; }
    int64 GetPosition() const { return mPosition; }
    void SetPosition(int64 inPosition) { mPosition = inPosition; }

private:
    SharedFile* mShared;
    int64 mPosition = 0;
};
