// The dates of LIST lines: the formats servers write them in, the tail of a text that holds the
// date, the two locales they are read with and the year rules.
#include "crashreporter/ftp/GNIPWorksFTPSupport.h"
#include "crashreporter/ftp/GNIPWorksMyFTPListNlstHelper.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

namespace {

using GNIPWorksFTPSupport::TrimTrailingBlanks;

// In the order they are tried.
const char* const kDateFormats[] = {
    "MMM dd hh:mm",
    "MMM dd yyyy",
    "MM-dd-yy hh:mmAP",
    "MM-dd-yy  hh:mmA",
    "MMM d hh:mm",
    "MMM  d hh:mm",
    "M/d/yyyy",
    "M/d/yyyy hh:mm",
    "M/d/yyyy hh:mm A",
    "M/d/yyyy, hh:mm",
    "M/d/yyyy, hh:mm A",
    "MMM d yyyy",
    "MMM d yyyy hh:mm",
    "MMM d yyyy hh:mm:ss",
    "MMM d yyyy, hh:mm",
    "MMM d yyyy, hh:mm:ss",
    "MMMM d yyyy",
    "MMMM d yyyy hh:mm",
    "MMMM d yyyy hh:mm:ss",
    "MMMM d yyyy, hh:mm",
    "MMMM d yyyy, hh:mm:ss",
    "MMM d, yyyy",
    "MMM d, yyyy hh:mm",
    "MMM d, yyyy hh:mm:ss",
    "MMMM d, yyyy",
    "MMMM d, yyyy hh:mm",
    "MMMM d, yyyy hh:mm:ss",
    "d MMM yyyy",
    "d MMM yyyy hh:mm",
    "d MMM yyyy hh:mm:ss",
    "d MMM yyyy, hh:mm",
    "d MMM yyyy, hh:mm:ss",
    "d MMMM yyyy",
    "d MMMM yyyy hh:mm",
    "d MMMM yyyy hh:mm:ss",
    "d MMMM yyyy, hh:mm",
    "d MMMM yyyy, hh:mm:ss",
    "d MMM, yyyy",
    "d MMM, yyyy hh:mm",
    "d MMM, yyyy hh:mm:ss",
    "d MMMM, yyyy",
    "d MMMM, yyyy hh:mm",
    "d MMMM, yyyy hh:mm:ss",
};

int32 BlankCount(const GBuffer& inText)
{
    int32 blanks = 0;
    for (int32 i = 0; i < inText.GetLength(); ++i)
        blanks += inText.GetData()[i] == ' ' ? 1 : 0;
    return blanks;
}

QString Latin1(const GBuffer& inText)
{
    return QString::fromLatin1(reinterpret_cast<const char*>(inText.GetData()), inText.GetLength());
}

const QLocale& SystemLanguageLocale()
{
    static const QLocale sLocale(QLocale::system().language(), QLocale::system().country());
    return sLocale;
}

// The position after the n-th blank of a text, or -1.
int AfterBlanks(const QString& inText, int inBlanks)
{
    int at = 0;
    for (int n = 0; n < inBlanks && at >= 0; ++n) {
        at = inText.indexOf(QLatin1Char(' '), at);
        at = at < 0 ? -1 : at + 1;
    }
    return at;
}

// The date and the clock ("hh" to the end of the format) read apart and joined in UTC: read as
// local time, a clock in the summer-time gap would make no valid time.
QDateTime ParseAsUtc(const QLocale& inLocale, const QString& inText, const QString& inFormat)
{
    const int clockAt = inFormat.indexOf(QLatin1String("hh"));
    if (clockAt < 0) {
        const QDate date = inLocale.toDate(inText, inFormat);
        return date.isValid() ? QDateTime(date, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    const int split = AfterBlanks(inText, inFormat.left(clockAt).count(QLatin1Char(' ')));
    if (split < 0)
        return QDateTime();
    const QDate date = inLocale.toDate(inText.left(split), inFormat.left(clockAt));
    const QTime time = inLocale.toTime(inText.mid(split), inFormat.mid(clockAt));
    return date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
}

// The C locale first, then the system's language.
QDateTime ParseWithLocales(const QString& inText, const QString& inFormat)
{
    const QDateTime time = ParseAsUtc(QLocale::c(), inText, inFormat);
    return time.isValid() ? time : ParseAsUtc(SystemLanguageLocale(), inText, inFormat);
}

// Cuts the tail for inFormat off ioText and returns it.
GBuffer CutTail(GBuffer& ioText, const GBuffer& inFormat)
{
    const GBuffer tail = GNIPWorksMyFTPListNlstHelper::DateTail(ioText, BlankCount(inFormat));
    ioText.SetLength(ioText.GetLength() - tail.GetLength());
    return tail;
}

}  // namespace

GBuffer GNIPWorksMyFTPListNlstHelper::DateTail(const GBuffer& inText, int32 inBlanks)
{
    int32 blanks = 0;
    for (int32 i = inText.GetLength() - 1; i >= 0; --i) {
        if (inText.GetData()[i] == ' ' && ++blanks == inBlanks + 1)
            return GBuffer(inText, i + 1, -1);
    }
    return blanks == inBlanks ? inText : GBuffer();
}

GBuffer GNIPWorksMyFTPListNlstHelper::DetectDateFormat(const GBuffer& inText)
{
    for (const char* format : kDateFormats) {
        const GBuffer candidate(format);
        const GBuffer tail = DateTail(inText, BlankCount(candidate));
        QDateTime scratch;
        if (!tail.IsEmpty() && ParseDate(tail, candidate, scratch))
            return candidate;
    }
    return GBuffer();
}

bool GNIPWorksMyFTPListNlstHelper::ParseDate(const GBuffer& inText, const GBuffer& inFormat,
                                             QDateTime& outTime)
{
    const QString text = Latin1(inText);
    const QString format = Latin1(inFormat);
    QDateTime time;
    if (!format.contains(QLatin1Char('y'))) {
        // No year: this year, unless that puts the date more than a day ahead of today. The year is
        // read along with the date, so that February 29 is a date in a leap year (and, seen in a
        // year without one, the 29th of the last leap year).
        const QDate today = QDate::currentDate();
        for (int year = today.year(); year >= today.year() - 4; --year) {
            time = ParseWithLocales(QString::number(year) + QStringLiteral(" ") + text,
                                    QStringLiteral("yyyy ") + format);
            if (time.isValid() && (year < today.year() || time.date() <= today.addDays(1)))
                break;
            time = QDateTime();
        }
        if (!time.isValid())
            return false;
    } else {
        time = ParseWithLocales(text, format);
        if (!time.isValid())
            return false;
    }
    if (format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"))) {
        // Two digits read as 19yy: 00 to 69 mean 2000 to 2069.
        if (time.date().year() <= 1969)
            time = time.addYears(100);
    }
    outTime = time;
    return true;
}

void GNIPWorksMyFTPListNlstHelper::TakeDate(GBuffer& ioText, ListedEntry& ioEntry)
{
    TrimTrailingBlanks(ioText);
    if (mDateFormat.IsEmpty())
        mDateFormat = DetectDateFormat(ioText);
    if (!mDateFormat.IsEmpty()) {
        GBuffer tail = CutTail(ioText, mDateFormat);
        if (ParseDate(tail, mDateFormat, ioEntry.time))
            return;
        // This line is written in another form: find it, and keep it for the lines after.
        ioText += tail;
        mDateFormat = DetectDateFormat(ioText);
        if (!mDateFormat.IsEmpty()) {
            tail = CutTail(ioText, mDateFormat);
            if (ParseDate(tail, mDateFormat, ioEntry.time))
                return;
        }
    }
    // No date: drop the words the kit took for one, so that the size is the word before them.
    ioText.SetLength(ioText.GetLength() - DateTail(ioText, BlankCount(ioEntry.timeText)).GetLength());
}
