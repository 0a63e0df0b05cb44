#pragma once

#include "crashreporter/ftp/GNIPWorksMyFTPListHelper.h"
#include "foundation/core/GBuffer.h"
#include "foundation/core/GRelocatable.h"
#include "foundation/core/GTable.h"

#include <QDateTime>

#include <map>

// One line of a LIST or NLST listing with what the kit read from it.
struct ListedEntry {
    GBuffer line;      // the raw line
    GBuffer name;      // the kit's file name
    GBuffer timeText;  // the kit's file time text
    bool isFolder = false;
    int64 size = 0;
    QDateTime time;   // null until a date is read
    int32 index = 0;  // the line's position in its own listing
    bool matched = false;
};

template <>
struct GIsRelocatable<ListedEntry> : std::true_type {};

// A listing through LIST and NLST: the exact names come from NLST, each matched (longest first) to
// the LIST line that ends with it (GNFtpNameMatcher); size and modification date are read from the text
// before the name, in the Unix or the Windows form, with the kit's own reading of the line for the rest.
class GNIPWorksMyFTPListNlstHelper : public GNIPWorksMyFTPListHelper {
public:
    enum LineFormat : int32 { kUndecided = 0, kUnix = 1, kWindows = 2 };

    using GNIPWorksMyFTPListHelper::GNIPWorksMyFTPListHelper;

    void OnListingEntry(IPWorks::EventRecord& ioEntry) override;

    // The name listing alone; an empty folder answered with 550 counts as success.
    int32 RunNameListing();
    // The long listing alone, without the MLSD setting or the name listing.
    int32 RunLongListing();
    void OnLongLine(IPWorks::EventRecord& ioEntry);
    void OnNameLine(IPWorks::EventRecord& ioEntry);
    // Matches the names to the long lines and reads size and date from the lines.
    void Merge();
    // kUnix, kWindows or kUndecided for the (collapsed) text before a name.
    static int32 DetectLineFormat(const GBuffer& inPrefix);
    // Pops the last word of ioPrefix as the entry's size (0 for a folder).
    static void TakeSize(GBuffer& ioPrefix, ListedEntry& ioEntry);

    // Listing dates: cuts the date off the end of ioText into the entry's time, trying this
    // listing's date format first.
    void TakeDate(GBuffer& ioText, ListedEntry& ioEntry);
    // The first known format that reads the end of inText, or an empty buffer.
    static GBuffer DetectDateFormat(const GBuffer& inText);
    // inText read with inFormat (C locale, then the system's language); the year rules applied and
    // the result marked UTC. False leaves outTime alone.
    static bool ParseDate(const GBuffer& inText, const GBuffer& inFormat, QDateTime& outTime);
    // The last inBlanks + 1 words of inText (all of it when it holds exactly inBlanks blanks, nothing
    // when it holds fewer).
    static GBuffer DateTail(const GBuffer& inText, int32 inBlanks);

    const GTable<ListedEntry>& GetLongEntries() const { return mLongEntries; }
    int32 GetLineFormat() const { return mLineFormat; }

protected:
    int32 FetchListing() override;
    void Deliver(GNFtpItemCallback* inCallback) override;

private:
    using LineHandler = void (GNIPWorksMyFTPListNlstHelper::*)(IPWorks::EventRecord&);

    // Runs a kit listing with inHandler receiving its lines.
    int32 ListWith(int32 inMethod, LineHandler inHandler);
    void ReadLine(ListedEntry& ioEntry, const GBuffer& inPrefix);

    LineHandler mLineHandler = nullptr;
    GTable<ListedEntry> mLongEntries;
    int32 mLongCount = 0;
    std::multimap<int32, ListedEntry> mNames;  // by byte length, equal lengths in arrival order
    int32 mNameCount = 0;
    int32 mLineFormat = kUndecided;
    GBuffer mDateFormat;
};
