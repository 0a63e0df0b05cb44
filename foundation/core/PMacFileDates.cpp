/*
 * Reads and writes the creation and modification dates of an item after resolving its aliases.
 * Dates travel as whole seconds in UTC, and FromSeconds and ToSeconds convert between time_t and
 * GDateTime field by field. Reading asks statx for the birth time and falls back to the
 * modification time. Writing changes only the modification time.
 */
#include "foundation/core/GCustomException.h"
#include "foundation/core/GDateTime.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <ctime>

using namespace PMacFileSupport;

namespace {

// Any other selector, such as the 0 that the creation calls pass, means the creation date.
constexpr int32 kModification = 1;

// Resolved as far as possible: a path that does not resolve stays empty and fails later.
GPathName ResolvedForDates(const GPathName& inPath)
{
    GPathName resolved;
    PMacFileSystemImp::CocoaResolveAliases(inPath, resolved, nullptr);
    return resolved;
}

GDateTime FromSeconds(time_t inSeconds)
{
    // gmtime_r splits the time in UTC; tm_mon counts from 0 and tm_year from 1900, so tm_mon 0
    // becomes month 1.
    struct tm fields;
    ::gmtime_r(&inSeconds, &fields);
    return GDateTime(fields.tm_mday, fields.tm_mon + 1, fields.tm_year + 1900, fields.tm_hour, fields.tm_min,
                     fields.tm_sec, true);
}

time_t ToSeconds(const GDateTime& inDate)
{
    // Zeroed fields leave daylight saving out, and timegm reads the rest as UTC, normalizing any
    // values out of range.
    struct tm fields = {};
    fields.tm_mday = inDate.GetDay();
    fields.tm_mon = inDate.GetMonth() - 1;
    fields.tm_year = inDate.GetYear() - 1900;
    fields.tm_hour = inDate.GetHour();
    fields.tm_min = inDate.GetMinute();
    fields.tm_sec = inDate.GetSecond();
    return ::timegm(&fields);
}

std::string ReachableText(const GPathName& inPath)
{
    std::string text;
    if (!TryUsableText(inPath, text))
        throw GCustomException(GErrorID::kBadName);
    // A bad name and a missing item throw different error ids before any system call is made.
    if (!Exists(text))
        throw GCustomException(GErrorID::kDateOfMissingItem);
    return text;
}

}  // namespace

void PMacFileSystemImp::GetCreationDate(const GPathName& inPath, GDateTime& outDate)
{
    CocoaGetDate(0, inPath, outDate);
}

void PMacFileSystemImp::GetModificationDate(const GPathName& inPath, GDateTime& outDate)
{
    CocoaGetDate(kModification, inPath, outDate);
}

void PMacFileSystemImp::SetCreationDate(const GPathName& inPath, const GDateTime& inDate)
{
    CocoaSetDate(0, inPath, inDate);
}

void PMacFileSystemImp::SetModificationDate(const GPathName& inPath, const GDateTime& inDate)
{
    CocoaSetDate(kModification, inPath, inDate);
}

void PMacFileSystemImp::CocoaGetDate(int32 inWhich, const GPathName& inPath, GDateTime& outDate)
{
    std::string text = ReachableText(ResolvedForDates(inPath));
    struct statx status;
    // The creation case also asks for STATX_MTIME so the fallback below has a value; flags 0 make
    // statx follow a final link.
    unsigned mask = inWhich == kModification ? STATX_MTIME : STATX_BTIME | STATX_MTIME;
    if (::statx(AT_FDCWD, text.c_str(), 0, mask, &status) != 0)
        ThrowSystemError(errno);
    // File systems without a birth time give the modification time as the creation date.
    bool hasBirth = inWhich != kModification && (status.stx_mask & STATX_BTIME) != 0;
    // Nanoseconds are dropped, which matches ToSeconds on the way back.
    outDate = FromSeconds(time_t(hasBirth ? status.stx_btime.tv_sec : status.stx_mtime.tv_sec));
}

void PMacFileSystemImp::CocoaSetDate(int32 inWhich, const GPathName& inPath, const GDateTime& inDate)
{
    // The creation case also checks that the item is reachable, so a missing item throws even
    // though nothing would be written.
    std::string text = ReachableText(ResolvedForDates(inPath));
    // Linux keeps the birth time itself and offers no way to set it: only the
    // modification date can be written.
    if (inWhich != kModification)
        return;
    // UTIME_OMIT leaves the access time as it is; only times[1], the modification time, changes,
    // and only in whole seconds.
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = ToSeconds(inDate);
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, text.c_str(), times, 0) != 0)
        ThrowSystemError(errno);
}
