#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GFileOutStream.h"
#include "foundation/core/GHashTable.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GTypes.h"

#include <memory>
#include <string>

// A GET into a file that can continue after an interruption. The partial body lives in a data file
// "HTTPDownload_NNNNN" in the resume folder; beside it, "HTTPDownload_NNNNN.txt" holds the URL,
// CR LF and the body's Content-Length as the server announced it, and, when the answer had one, CR
// LF and its validator (a strong ETag, else Last-Modified). A later download of the same URL finds
// that pair, asks the server whether length and validator are still the same and fetches only the
// missing bytes, sending the validator as If-Range; a whole data file is just copied to the target.
// An answer without a validator is resumed on its length alone.
//
// The HTTP implementation drives it: construct; with a partial download, a header-only request
// whose headers go to Prepare (else Prepare gets none); when Prepare says so, the GET with its
// range text, the answer's status and headers going to OnHeaders and its body to Write; Finish
// puts the data at the target. A resumer that is destroyed without Finish keeps a data file that
// has its sidecar, for the next attempt, unless the data file failed to sync or close: then what it
// holds is unknown, and both go (SettleDataFile tells that failure).
//
// The data file only ever holds a beginning of one version of the resource: an answer goes into it
// only where it fits (the whole body, or a part whose Content-Range starts at 0, or at the offset
// asked with the recorded length and validator), and Finish puts nothing at the target but a data
// file of the recorded length. A body in a content coding is decoded on arrival, so its length is
// not the announced one: such a download is not resumable.
//
// While a data file has no sidecar, an empty hidden marker beside it names it and the process
// (".HTTPDownload_NNNNN.downloading-<process id>-<n>", PMacHiddenParts); it is made before the data
// file, and the resumer holds its lock (base/HiddenSiblings.h) while it lives. The next resumer in the
// folder removes the data file of a marker whose process no longer runs and whose lock is free (a
// resumer in another PID namespace holds its lock), with the marker.
class GNIPWorksHTTPResumer {
public:
    using Headers = GHashTable<GBuffer, GBuffer>;

    // Throws when no data file can be made.
    GNIPWorksHTTPResumer(const GPathName& inFolder, const GBuffer& inURL);
    virtual ~GNIPWorksHTTPResumer();
    GNIPWorksHTTPResumer(const GNIPWorksHTTPResumer&) = delete;
    GNIPWorksHTTPResumer& operator=(const GNIPWorksHTTPResumer&) = delete;

    bool HasPartialDownload() const { return mPartialFound; }
    // True: send the GET with outRange ("" for the whole body, "n-" for the rest from byte n, sent
    // with If-Range: GetIfRange()). False: the data file already holds the whole body. A resource
    // whose length or validator changed, and a data file that is missing or longer than the
    // recorded length, start the download afresh.
    bool Prepare(const Headers& inHeaders, GBuffer& outRange);
    // The validator to send as If-Range with the range Prepare gave; empty for none.
    const GBuffer& GetIfRange() const { return mRangeAsked ? mValidator : kNoValidator; }
    // The answer's status and headers. Only the body of a 200, 203 or 206 goes into the data file:
    // the whole body (200, 203) or a part that starts at byte 0 of a resource of known length
    // replaces its content and records length and validator anew; the part asked for is appended.
    // Any other part (elsewhere, of another length or validator, without a readable Content-Range,
    // or in a content coding) throws GNErrorID::kRangeNotSupported and drops the resume files, so
    // that the next attempt starts afresh. False for another 2xx, which holds no file (the download
    // fails with its status).
    bool OnHeaders(int32 inStatus, const Headers& inHeaders);
    // Appends a block of the body; returns the bytes written.
    int32 Write(const void* inBytes, int32 inCount);
    // The share of the body already on disk when the download started, 0 to 100.
    int32 GetPercent() const { return mPercent; }
    // Copies the data file to the target (replacing it; an empty resource makes an empty file) and
    // removes the resume files. A data file whose writes did not reach its file system (a full network
    // share reports them only at its close) is dropped with GNErrorID::kCannotWriteLocalFile, and a copy
    // that fails throws it too, naming the data file, the target, the step and why. A data file
    // whose size differs from the recorded length is refused: a shorter one (GNErrorID::kDroppedByRemoteHost)
    // stays to be resumed, a longer one (GNErrorID::kMessageTooLong) is dropped; the target stays as it was.
    void Finish(const GPathName& inTarget);
    // Closes the data file once what was written reached its file system (synced and closed, both
    // checked); otherwise its content cannot be trusted: the resume files go and GNErrorID::
    // kCannotWriteLocalFile is thrown (naming the data file, the step and why), so that the next attempt
    // starts afresh.
    // Called when the body ends, whether whole or not; Finish and the destructor do it too.
    void SettleDataFile();
    // Removes the resume files.
    void Discard();

    const GPathName& GetDataFile() const { return mDataFile; }
    const GPathName& GetSidecarFile() const { return mSidecarFile; }

private:
    bool ReadSidecar(const GPathName& inSidecar);
    void CreateDataFile();
    void StartAfresh();
    // The answer's body is the resource from byte 0 on: it replaces the data file's content, and
    // a length of 0 or more is recorded in a new sidecar with the answer's validator.
    void RestartWith(int64 inLength, const Headers& inHeaders);
    void WriteSidecar(int64 inLength);
    // Whether an answer comes from another version than the one recorded.
    bool IsOtherVersion(const Headers& inHeaders, bool inTagRequired) const;
    [[noreturn]] void RefusePart(const char* inWhy);
    void CheckLength();
    // Syncs and closes the data file, when open: 0, or the error of the first step that failed, which
    // outStep then names ("its sync", "its close").
    int CloseDataFile(const char** outStep = nullptr);
    // The marker of a data file without sidecar: made, removed; the leftovers of killed processes.
    void Mark(const GPathName& inDataFile);
    void Unmark();
    void RemoveLeftovers();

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
    // The recorded validator: an entity tag ("...") or a Last-Modified date; empty for none.
    GBuffer mValidator;
    std::string mMarker;   // empty when none
    int mMarkerFile = -1;  // open while the marker stands: its lock is held

    static const GBuffer kNoValidator;
};
