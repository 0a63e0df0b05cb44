#pragma once

#include "foundation/core/GAutoPtr.h"
#include "foundation/core/GFileInStream.h"
#include "foundation/core/GOutStream.h"
#include "foundation/core/GTypes.h"

class GPathName;

// Writes a file. Writing starts at the beginning of the file.
class GFileOutStream : public GOutStream {
public:
    // Creates the file and its missing folders when needed; inTruncate empties it.
    GFileOutStream(const GPathName& inPath, bool inTruncate);
    // The file object stays the caller's.
    explicit GFileOutStream(GUNIXFile* inFile);
    // Takes the file object over when the pointer owned it.
    explicit GFileOutStream(GAutoPtr<GUNIXFile>& ioFile);
    ~GFileOutStream() override;
    GFileOutStream(const GFileOutStream&) = delete;
    GFileOutStream& operator=(const GFileOutStream&) = delete;

    int32 Write(const GBuffer& data) override;
    int64 Seek(int64 offset) override;
    void Rewind() override;
    void Flush() override;

    int64 GetSize();
    GUNIXFile* GetFile() const { return mFile.Get(); }

private:
    void StartAtBeginning();

    GAutoPtr<GUNIXFile> mFile;
};
