#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GTypes.h"
#include "platform/ipworks/IPWorksEventRecord.h"

class GNFtpItemCallback;
class GNIPWorksMyFTP;

// One listing of a remote folder: it makes the folder current, runs the kit's listing (or
// listings), puts the folder and the remote file back and hands the entries to a callback. Made
// for one Run by GNIPWorksMyFTP::List. Results are kit codes; nothing here throws.
class GNIPWorksMyFTPListHelper {
public:
    // An MLSD helper when the owner may list with MLSD, otherwise an NLST one. The caller deletes it.
    static GNIPWorksMyFTPListHelper* Create(GNIPWorksMyFTP& ioOwner);

    explicit GNIPWorksMyFTPListHelper(GNIPWorksMyFTP& ioOwner) : mOwner(ioOwner) {}
    virtual ~GNIPWorksMyFTPListHelper() = default;
    GNIPWorksMyFTPListHelper(const GNIPWorksMyFTPListHelper&) = delete;
    GNIPWorksMyFTPListHelper& operator=(const GNIPWorksMyFTPListHelper&) = delete;

    // The whole listing of inPath (relative to the kit's remote folder unless absolute).
    int32 Run(const GBuffer& inPath, GNFtpItemCallback* inCallback);
    const GBuffer& GetFolder() const { return mFolder; }

    // A listing-entry event of the kit while this helper's listing runs.
    virtual void OnListingEntry(IPWorks::EventRecord& ioEntry) = 0;

protected:
    // The kit's listing (or listings) of the folder Run made current.
    virtual int32 FetchListing() = 0;
    virtual void Deliver(GNFtpItemCallback* inCallback) = 0;

    GNIPWorksMyFTP& mOwner;
    GBuffer mFolder;
};
