/*
 * Lists a folder with MLSD. FetchListing switches the owner's MLSD setting on for one long
 * listing. Each kit entry becomes an item unless the owner hides its name. Deliver passes the kept
 * items to the callback in arrival order.
 */
#include "crashreporter/ftp/GNIPWorksMyFTPListMlsdHelper.h"

#include "crashreporter/ftp/GNIPWorksMyFTP.h"

#include <QDate>
#include <QString>
#include <QTime>

namespace {

namespace Method = IPWorks::FTPNumbers::Method;

constexpr int kMachineTimeLength = 14;

}  // namespace

QDateTime GNIPWorksMyFTPListMlsdHelper::ParseMachineTime(const GBuffer& inText)
{
    const QString text = QString::fromLatin1(inText.GetCString(), inText.GetLength());
    // Fewer than 14 characters cannot hold both the date and the clock, so the result is an
    // invalid time.
    if (text.size() < kMachineTimeLength)
        return QDateTime();
    // Date and clock read apart, so that no local clock change gets in the way of a UTC time; both
    // must be valid (an invalid clock would read as midnight).
    const QDate date = QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(text.mid(8, 6), QStringLiteral("hhmmss"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC).toLocalTime();
}

int32 GNIPWorksMyFTPListMlsdHelper::FetchListing()
{
    mItems.RemoveAll();
    const bool saved = mOwner.GetUseMLSD();
    int32 result = mOwner.SetUseMLSD(true);
    if (result != 0)
        return result;
    const int32 listed = mOwner.KitDo(Method::kListLong);
    // The setting goes back even when the listing failed. The listing's code wins over the
    // restore's, so a restore error surfaces only after a good listing.
    result = mOwner.SetUseMLSD(saved);
    return listed != 0 ? listed : result;
}

void GNIPWorksMyFTPListMlsdHelper::OnListingEntry(IPWorks::EventRecord& ioEntry)
{
    // Hidden names are dropped as they arrive, so they are never stored.
    const GBuffer name(ioEntry.Text(1));
    if (mOwner.IsHiddenName(name))
        return;
    GNFtpItem item;
    item.mIsFolder = ioEntry.Int(2) != 0;
    item.mName = name;
    item.mFolder = mFolder;
    item.mSize = ioEntry.Int64(3);
    item.mModified = ParseMachineTime(GBuffer(ioEntry.Text(4)));
    mItems.Append(item);
}

void GNIPWorksMyFTPListMlsdHelper::Deliver(GNFtpItemCallback* inCallback)
{
    if (inCallback == nullptr)
        return;
    for (const GNFtpItem& item : mItems)
        inCallback->OnItem(item);
}
