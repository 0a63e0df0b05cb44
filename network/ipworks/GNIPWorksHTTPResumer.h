#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GFileOutStream.h"
#include "foundation/core/GHashTable.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GTypes.h"

#include <memory>

// A GET into a file that can continue after an interruption. The partial body lives in a data file
// "HTTPDownload_NNNNN" in the resume folder; beside it, "HTTPDownload_NNNNN.txt" holds the URL,
// CR LF and the body's Content-Length as the server announced it. A later download of the same URL
// finds that pair, asks the server whether the length is still the same and fetches only the
// missing bytes; a whole data file is just copied to the target.
//
// The HTTP implementation drives it: construct; with a partial download, a header-only request
// whose headers go to Prepare (else Prepare gets none); when Prepare says so, the GET with its
// range text, the answer's status and headers going to OnHeaders and its body to Write; Finish
// puts the data at the target. A resumer that is destroyed without Finish keeps a data file that
// has its sidecar, for the next attempt.
//
// The data file only ever holds a beginning of the resource: an answer goes into it only where it
// fits (the whole body, or a part whose Content-Range starts at 0 or at the offset asked, of the
// recorded length), and Finish puts nothing at the target but a data file of the recorded length.
class GNIPWorksHTTPResumer {
public:
    using Headers = GHashTable<GBuffer, GBuffer>;

    // Throws what GFileSystem::CreateUniqueFile throws when no data file can be made.
    GNIPWorksHTTPResumer(const GPathName& inFolder, const GBuffer& inURL);
    virtual ~GNIPWorksHTTPResumer();
    GNIPWorksHTTPResumer(const GNIPWorksHTTPResumer&) = delete;
    GNIPWorksHTTPResumer& operator=(const GNIPWorksHTTPResumer&) = delete;

    bool HasPartialDownload() const { return mPartialFound; }
    // True: send the GET with outRange ("" for the whole body, "n-" for the rest from byte n).
    // False: the data file already holds the whole body. A resource whose length changed, and a
    // data file that is missing or longer than the recorded length, start the download afresh.
    bool Prepare(const Headers& inHeaders, GBuffer& outRange);
    // The answer's status and headers. Only the body of a 200, 203 or 206 goes into the data file:
    // the whole body (200, 203) or a part that starts at byte 0 of a resource of known length
    // replaces its content and records the length anew; the part asked for is appended. Any other
    // part (elsewhere, of another length, or without a readable Content-Range) throws
    // GNErrorID::kRangeNotSupported and drops the resume files, so that the next attempt starts
    // afresh. False for another 2xx, which holds no file (the download fails with its status).
    bool OnHeaders(int32 inStatus, const Headers& inHeaders);
    // Appends a block of the body; returns the bytes written.
    int32 Write(const void* inBytes, int32 inCount);
    // The share of the body already on disk when the download started, 0 to 100.
    int32 GetPercent() const { return mPercent; }
    // Copies a non-empty data file to the target (replacing it) and removes the resume files. A
    // data file whose size differs from the recorded length is refused: a shorter one
    // (GNErrorID::kDroppedByRemoteHost) stays to be resumed, a longer one
    // (GNErrorID::kMessageTooLong) is dropped; the target stays as it was.
    void Finish(const GPathName& inTarget);
    // Removes the resume files.
    void Discard();

    const GPathName& GetDataFile() const { return mDataFile; }
    const GPathName& GetSidecarFile() const { return mSidecarFile; }

private:
    bool ReadSidecar(const GPathName& inSidecar);
    void CreateDataFile();
    void StartAfresh();
    // The answer's body is the resource from byte 0 on: it replaces the data file's content, and
    // a length of 0 or more is recorded in a new sidecar.
    void RestartWith(int64 inLength);
    void WriteSidecar(int64 inLength);
    void CheckLength();
    void CloseDataFile() { mDataStream.reset(); }

    GPathName mFolder;
    GBuffer mURL;
    std::unique_ptr<GFileOutStream> mDataStream;
    GPathName mDataFile;
    GPathName mSidecarFile;
    bool mPartialFound = false;
    int64 mContentLength = 0;
    // A sidecar records the content length.
    bool mLengthKnown = false;
    int32 mPercent = 0;
    bool mRangeAsked = false;
    int64 mRangeStart = 0;
    bool mKeepsBody = true;
};
