/*
 * Lists a folder without MLSD. FetchListing runs a LIST and then an NLST with the owner's MLSD
 * setting off. Each kit event is routed through a member-function pointer to OnLongLine or
 * OnNameLine. Merge matches every NLST name, longest first, to a LIST line and reads size and date
 * from the text before the name. Deliver hands out every long entry whose name is not hidden.
 */
#include "crashreporter/ftp/GNIPWorksMyFTPListNlstHelper.h"

#include "crashreporter/ftp/GNFtpItem.h"
#include "crashreporter/ftp/GNFtpNameMatcher.h"
#include "crashreporter/ftp/GNIPWorksFTPSupport.h"
#include "crashreporter/ftp/GNIPWorksMyFTP.h"
#include "foundation/core/GBufferUtilities.h"
#include "foundation/core/GRegex.h"
#include "network/GNKitText.h"

#include <cctype>

namespace {

using GNIPWorksFTPSupport::kProtocolError;
using GNIPWorksFTPSupport::TrimTrailingBlanks;

namespace Method = IPWorks::FTPNumbers::Method;

bool IsDigit(uint8 inByte)
{
    return std::isdigit(inByte) != 0;
}

// Removes and returns the last word (trailing blanks first).
GBuffer PopWord(GBuffer& ioText)
{
    TrimTrailingBlanks(ioText);
    // Example: "a b  " trims to "a b", the last blank is at 1, the word is "b" and the text keeps
    // "a " (the next call trims that blank). With no blank, the whole text is the word and the
    // text empties.
    const int32 blank = ioText.GetLength() > 0 ? ioText.FindLastChar(' ', ioText.GetLength() - 1) : -1;
    GBuffer word(ioText, blank + 1, -1);
    ioText.SetLength(blank < 0 ? 0 : blank + 1);
    return word;
}

bool AllDigits(const GBuffer& inText)
{
    if (inText.IsEmpty())
        return false;
    for (int32 i = 0; i < inText.GetLength(); ++i) {
        if (!IsDigit(inText.GetData()[i]))
            return false;
    }
    return true;
}

// "12:34 name": a name the kit read with the clock in front of it.
bool StartsWithClock(const GBuffer& inName)
{
    const uint8* bytes = inName.GetData();
    // At least seven bytes, so some name remains after the "12:34 " clock.
    return inName.GetLength() >= 7 && IsDigit(bytes[0]) && IsDigit(bytes[1]) && bytes[2] == ':'
           && IsDigit(bytes[3]) && IsDigit(bytes[4]) && bytes[5] == ' ';
}

// A 550 that only says the folder is empty.
bool IsEmptyFolderReply(GBuffer inText)
{
    const GBuffer prefix("FTP protocol error: ");
    // The kit's error text may carry this prefix before the reply code. Example: "FTP protocol
    // error: 550 No files found" counts as an empty folder.
    if (GBuffer(inText, 0, prefix.GetLength()) == prefix)
        inText.Remove(0, prefix.GetLength());
    if (!(GBuffer(inText, 0, 3) == GBuffer("550")))
        return false;
    const GBuffer rest(inText, 3, -1);
    return rest.Find(GBuffer("No files found")) >= 0 || rest.Find(GBuffer("No such file")) >= 0;
}

ListedEntry EntryOf(IPWorks::EventRecord& ioEntry, int32 inIndex)
{
    ListedEntry entry;
    entry.line = ioEntry.Text(0);
    entry.name = ioEntry.Text(1);
    entry.isFolder = ioEntry.Int(2) != 0;
    entry.size = ioEntry.Int64(3);
    entry.timeText = ioEntry.Text(4);
    entry.index = inIndex;
    return entry;
}

}  // namespace

void GNIPWorksMyFTPListNlstHelper::OnListingEntry(IPWorks::EventRecord& ioEntry)
{
    // Events that arrive while none of this helper's listings runs are ignored.
    if (mLineHandler != nullptr)
        (this->*mLineHandler)(ioEntry);
}

int32 GNIPWorksMyFTPListNlstHelper::ListWith(int32 inMethod, LineHandler inHandler)
{
    const LineHandler previous = mLineHandler;
    mLineHandler = inHandler;
    int32 result = 0;
    try {
        result = mOwner.KitDo(inMethod);
    } catch (...) {
        // The previous handler comes back whether the kit returns or throws, so later events never
        // reach the handler of a finished listing.
        mLineHandler = previous;
        throw;
    }
    mLineHandler = previous;
    return result;
}

int32 GNIPWorksMyFTPListNlstHelper::FetchListing()
{
    // The date format found by an earlier listing is forgotten, so TakeDate detects it anew.
    mDateFormat = GBuffer();
    const bool saved = mOwner.GetUseMLSD();
    int32 result = mOwner.SetUseMLSD(false);
    if (result != 0)
        return result;
    result = RunLongListing();
    if (result != 0) {
        mOwner.SetUseMLSD(saved);
        return result;
    }
    result = RunNameListing();
    // Every exit restores the owner's MLSD setting. A listing's code is returned before the
    // restore's, and Merge runs only when all steps succeeded.
    const int32 restored = mOwner.SetUseMLSD(saved);
    if (result != 0)
        return result;
    if (restored != 0)
        return restored;
    Merge();
    return 0;
}

int32 GNIPWorksMyFTPListNlstHelper::RunLongListing()
{
    mLongCount = 0;
    mLongEntries.RemoveAll();
    return ListWith(Method::kListLong, &GNIPWorksMyFTPListNlstHelper::OnLongLine);
}

int32 GNIPWorksMyFTPListNlstHelper::RunNameListing()
{
    mNameCount = 0;
    mNames.clear();
    int32 result = ListWith(Method::kListNames, &GNIPWorksMyFTPListNlstHelper::OnNameLine);
    // Only the kit's protocol error is examined: a 550 saying the folder is empty becomes an empty
    // name listing instead of a failure.
    if (result == kProtocolError) {
        const char* text = IPWorks::FTP::EntryPoints::GetLastError(mOwner.GetKitHandle());
        if (text != nullptr && IsEmptyFolderReply(GNKitTextToBuffer(text)))
            result = 0;
    }
    return result;
}

void GNIPWorksMyFTPListNlstHelper::OnLongLine(IPWorks::EventRecord& ioEntry)
{
    ListedEntry entry = EntryOf(ioEntry, mLongCount++);
    // The kit took the year for the date and left the clock in front of the name: move it back.
    if (entry.timeText.FindChar(':') < 0 && StartsWithClock(entry.name)) {
        entry.timeText += " ";
        entry.timeText += GBuffer(entry.name, 0, 5);
        entry.name.Remove(0, 6);
    }
    mLongEntries.Append(entry);
}

void GNIPWorksMyFTPListNlstHelper::OnNameLine(IPWorks::EventRecord& ioEntry)
{
    const ListedEntry entry = EntryOf(ioEntry, mNameCount++);
    // Keyed by byte length so Merge can walk from the longest name down; reverse iteration gives
    // equal lengths in reverse arrival order.
    mNames.emplace(entry.name.GetLength(), entry);
}

void GNIPWorksMyFTPListNlstHelper::Merge()
{
    // Longest names first, so that a name that ends another cannot take the other's line.
    GTable<GBuffer> names;
    for (auto name = mNames.rbegin(); name != mNames.rend(); ++name)
        names.Append(name->second.name);
    GTable<GBuffer> lines;
    for (const ListedEntry& entry : mLongEntries)
        lines.Append(entry.line);
    GNFtpNameMatcher matcher(names, lines);
    int32 position = 0;
    for (auto name = mNames.rbegin(); name != mNames.rend(); ++name) {
        // A name takes the line at its own place in the listing where it fits.
        const int32 index = matcher.Take(position++, name->second.index);
        // A negative index means the name got no line; it is skipped and no entry is marked.
        if (index < 0)
            continue;
        ListedEntry& entry = mLongEntries[index];
        entry.matched = true;
        entry.name = name->second.name;
        // The prefix is the line minus the name's byte count, trimmed, with runs of blanks made
        // single. Example: a line ending "  1234  12:34 my file" with the name "my file" gives a
        // prefix ending " 1234 12:34".
        GBuffer prefix(entry.line, 0, entry.line.GetLength() - entry.name.GetLength());
        TrimTrailingBlanks(prefix);
        prefix = RegexReplace(prefix, GBuffer(" {2,}"), GBuffer(" "));
        if (!prefix.IsEmpty())
            ReadLine(entry, prefix);
    }
}

void GNIPWorksMyFTPListNlstHelper::ReadLine(ListedEntry& ioEntry, const GBuffer& inPrefix)
{
    GBuffer prefix = inPrefix;
    // The layout is decided by the first prefix that shows one and then kept; an undecided result
    // is tried again on the next line.
    if (mLineFormat == kUndecided)
        mLineFormat = DetectLineFormat(prefix);
    if (mLineFormat == kUnix) {
        // A Unix prefix ends with the date after the size, so the date is cut first. A Windows
        // prefix ends with the size, so the size goes first.
        TakeDate(prefix, ioEntry);
        TakeSize(prefix, ioEntry);
    } else if (mLineFormat == kWindows) {
        TakeSize(prefix, ioEntry);
        TakeDate(prefix, ioEntry);
    } else {
        // Neither layout: only the kit's own time text is read, on a copy so the entry keeps its
        // text.
        GBuffer timeText = ioEntry.timeText;
        TakeDate(timeText, ioEntry);
    }
}

int32 GNIPWorksMyFTPListNlstHelper::DetectLineFormat(const GBuffer& inPrefix)
{
    if (inPrefix.IsEmpty())
        return kUndecided;
    const uint8 first = inPrefix.GetData()[0];
    if (first == '-' || first == 'd' || first == 'D' || first == 'l')
        return kUnix;
    // "01-05-24 03:45PM <DIR>" or "... 1234": a date, a clock and a size, nothing else.
    GBuffer rest = inPrefix;
    const GBuffer size = PopWord(rest);
    const GBuffer clock = PopWord(rest);
    const GBuffer date = PopWord(rest);
    TrimTrailingBlanks(rest);
    // Words are popped from the end. A prefix with fewer than three words, or with anything before
    // the date word, stays kUndecided.
    const bool windows = (size == GBuffer("<DIR>") || AllDigits(size)) && clock.FindChar(':') >= 0
                         && date.FindChar('-') >= 0 && rest.IsEmpty();
    return windows ? kWindows : kUndecided;
}

void GNIPWorksMyFTPListNlstHelper::TakeSize(GBuffer& ioPrefix, ListedEntry& ioEntry)
{
    const GBuffer word = PopWord(ioPrefix);
    // A folder gets 0 whatever the word holds, which also covers "<DIR>".
    ioEntry.size = ioEntry.isFolder ? 0 : word.ToInt64();
}

void GNIPWorksMyFTPListNlstHelper::Deliver(GNFtpItemCallback* inCallback)
{
    if (inCallback == nullptr)
        return;
    // Matched and unmatched entries alike go out. Unmatched ones keep the kit's name and size and
    // a null time.
    for (const ListedEntry& entry : mLongEntries) {
        if (mOwner.IsHiddenName(entry.name))
            continue;
        GNFtpItem item;
        item.mIsFolder = entry.isFolder;
        item.mName = entry.name;
        item.mFolder = mFolder;
        item.mSize = entry.size;
        item.mModified = entry.time;
        inCallback->OnItem(item);
    }
}
