#pragma once

#include "crashreporter/ftp/GNFtpItem.h"
#include "crashreporter/ftp/GNIPWorksMyFTPListHelper.h"
#include "foundation/core/GTable.h"

// A listing through MLSD: the kit reads the facts; the helper keeps the entries the owner does not
// hide, with their modification time (given in UTC) shown in local time.
class GNIPWorksMyFTPListMlsdHelper : public GNIPWorksMyFTPListHelper {
public:
    using GNIPWorksMyFTPListHelper::GNIPWorksMyFTPListHelper;

    void OnListingEntry(IPWorks::EventRecord& ioEntry) override;

    // "yyyyMMddhhmmss" (anything after the 14 characters ignored) read as UTC, in local time; an
    // invalid time for a shorter or unreadable text.
    static QDateTime ParseMachineTime(const GBuffer& inText);

protected:
    int32 FetchListing() override;
    void Deliver(GNFtpItemCallback* inCallback) override;

private:
    GTable<GNFtpItem> mItems;
};
