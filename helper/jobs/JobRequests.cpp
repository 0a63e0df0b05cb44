#include "helper/jobs/JobRequests.h"

#include "foundation/core/GException.h"
#include "helper/jobs/JobRequestKeys.h"
#include "network/support/JsonConversions.h"
#include "network/support/JsonNames.h"
#include "network/support/QtConversions.h"
#include "network/webservice/WebServiceVocabulary.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace JobRequests {

void Fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

bool Guarded(std::string& outError, const std::function<bool()>& operation)
{
    try {
        return operation();
    } catch (const std::exception& theError) {
        outError = theError.what();
    } catch (const GException& theError) {
        outError = GStringToQString(theError.GetMessageString()).toStdString();
    } catch (...) {
        outError = "Unexpected internal error";
    }
    return false;
}

QString MaskedToken(const QString& token)
{
    return token.isEmpty() ? QString() : QStringLiteral("***");
}

namespace {

// The text's "user:password@" between its scheme (when there is one) and its query: what a URL
// type could not read, or read as another scheme ("user:password@host:port"), may hold one too.
QString MaskedUserInformation(const QString& text)
{
    const int theSchemeEnd = text.indexOf(QLatin1String("://"));
    const int theStart = theSchemeEnd < 0 ? 0 : theSchemeEnd + 3;
    int theEnd = text.size();
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const int theStop = text.indexOf(stop, theStart);
        if (theStop >= 0)
            theEnd = std::min(theEnd, theStop);
    }
    const int theAt = theEnd > theStart ? text.lastIndexOf(QLatin1Char('@'), theEnd - 1) : -1;
    const int theColon = text.indexOf(QLatin1Char(':'), theStart);
    if (theAt < theStart || theColon < 0 || theColon > theAt)
        return text;
    return text.left(theColon + 1) + QStringLiteral("***") + text.mid(theAt);
}

// The text with "***" for the value of each item of its query ("?token=***&a=***"): a service
// address has no query of its own to send, and a token may have been put there.
QString MaskedQueryValues(const QString& text)
{
    const int theStart = text.indexOf(QLatin1Char('?'));
    if (theStart < 0)
        return text;
    const int theFragment = text.indexOf(QLatin1Char('#'), theStart);
    const int theEnd = theFragment < 0 ? text.size() : theFragment;
    QStringList theItems = text.mid(theStart + 1, theEnd - theStart - 1).split(QLatin1Char('&'));
    for (QString& theItem : theItems) {
        const int theEquals = theItem.indexOf(QLatin1Char('='));
        if (theEquals >= 0)
            theItem = theItem.left(theEquals + 1) + QStringLiteral("***");
    }
    return text.left(theStart + 1) + theItems.join(QLatin1Char('&')) + text.mid(theEnd);
}

QString MaskedPassword(const QString& url)
{
    const QUrl theUrl(url, QUrl::TolerantMode);
    if (!theUrl.isValid() || theUrl.host().isEmpty())
        return MaskedUserInformation(url);
    if (theUrl.password().isEmpty())
        return url;
    QUrl theMasked = theUrl;
    theMasked.setPassword(QStringLiteral("***"));
    return theMasked.toString();
}

// The text with "***" for what follows its first "#": a fragment never goes to the service, and a
// page may carry a token there ("#access_token=...").
QString MaskedFragment(const QString& text)
{
    const int theStart = text.indexOf(QLatin1Char('#'));
    return theStart < 0 ? text : text.left(theStart + 1) + QStringLiteral("***");
}

}  // namespace

QString MaskedUrl(const QString& url)
{
    return MaskedFragment(MaskedQueryValues(MaskedPassword(url)));
}

QString MaskedBody(const QString& body, const QVariantMap& members)
{
    // What cannot be read cannot be masked either.
    if (members.isEmpty())
        return QStringLiteral("(%1 bytes, no JSON object with members)").arg(body.toUtf8().size());
    QVariantMap theMasked = members;
    if (theMasked.contains(JobRequestKeys::kToken))
        theMasked.insert(JobRequestKeys::kToken,
                         MaskedToken(theMasked.value(JobRequestKeys::kToken).toString()));
    if (theMasked.contains(JobRequestKeys::kTwsUrl))
        theMasked.insert(JobRequestKeys::kTwsUrl,
                         MaskedUrl(theMasked.value(JobRequestKeys::kTwsUrl).toString()));
    return VariantMapToJson(theMasked, QJsonDocument::Compact);
}

namespace {

constexpr qint64 kLargestExactInteger = (qint64(1) << 53) - 1;
constexpr qint64 kFarBeyondAnyDigits = qint64(1) << 60;

bool IsNumber(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
        return true;
    default:
        return false;
    }
}

// Whether an "error" value names an error: a text, true, a number other than 0 (a code), an array or
// object with something in it. Null, false, 0 and empty ones are "no error".
bool NamesAnError(const QVariant& error)
{
    if (IsNumber(error))
        return error.toDouble() != 0;
    switch (error.userType()) {
    case QMetaType::QString:
        return !error.toString().isEmpty();
    case QMetaType::Bool:
        return error.toBool();
    case QMetaType::QVariantMap:
        return !error.toMap().isEmpty();
    case QMetaType::QVariantList:
        return !error.toList().isEmpty();
    default:
        return false;
    }
}

// The texts of "status" that say yes: services that copy a database value answer "1", others "yes",
// "ok" or, following JSend, "success". Letter case counts in ASCII only: Unicode's folding would take
// the Kelvin sign for a "k" and the long s for an "s".
bool IsYesText(const QString& status)
{
    if (!std::all_of(status.cbegin(), status.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return false;
    for (const char* theYes : {"true", "1", "yes", "ok", "success"}) {
        if (status.compare(QLatin1String(theYes), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The whole number that a JSON number's text writes, in decimal digits (a fraction of zeros and an
// exponent are fine: "1000.0", "4.711e3"); empty for a fraction and for a number beyond
// +-(2^53 - 1), the whole numbers that every JSON reader holds exactly.
QString WholeNumberText(const QByteArray& number)
{
    static const QRegularExpression kNumber(
        QStringLiteral(R"(^(-?)([0-9]+)(?:\.([0-9]+))?(?:[eE]([+-]?[0-9]+))?$)"));
    const QRegularExpressionMatch theParts = kNumber.match(QString::fromLatin1(number));
    if (!theParts.hasMatch())
        return QString();
    const QString theDigits = theParts.captured(2) + theParts.captured(3);
    // The place of the decimal point among the digits; an exponent too long to read puts it far
    // beyond them.
    const QString theExponentText = theParts.captured(4);
    bool theRead = true;
    qint64 theExponent = theExponentText.isEmpty() ? 0 : theExponentText.toLongLong(&theRead);
    if (!theRead)
        theExponent =
            theExponentText.startsWith(QLatin1Char('-')) ? -kFarBeyondAnyDigits : kFarBeyondAnyDigits;
    const qint64 thePoint = theParts.captured(2).size() + theExponent;
    for (qint64 theAt = std::max<qint64>(thePoint, 0); theAt < theDigits.size(); ++theAt) {
        if (theDigits[int(theAt)] != QLatin1Char('0'))
            return QString();
    }
    const int theWholeDigits = int(std::clamp<qint64>(thePoint, 0, theDigits.size()));
    int theFirst = 0;
    while (theFirst < theWholeDigits && theDigits[theFirst] == QLatin1Char('0'))
        ++theFirst;
    if (theFirst == theWholeDigits)
        return QStringLiteral("0");
    // 2^53 - 1 has 16 digits.
    if (thePoint - theFirst > 16)
        return QString();
    const QString theWhole = theDigits.mid(theFirst, theWholeDigits - theFirst)
                             + QString(int(thePoint - theWholeDigits), QLatin1Char('0'));
    if (theWhole.toLongLong() > kLargestExactInteger)
        return QString();
    return theParts.captured(1) + theWhole;
}

}  // namespace

bool ServiceAccepted(const QVariantMap& answer)
{
    if (NamesAnError(answer.value(TravokJSONKeys::kError)))
        return false;
    const QVariant theStatus = answer.value(TravokJSONKeys::kStatus);
    if (IsNumber(theStatus))
        return theStatus.toDouble() != 0;
    switch (theStatus.userType()) {
    case QMetaType::Bool:
        return theStatus.toBool();
    case QMetaType::QString:
        return IsYesText(theStatus.toString());
    default:
        return false;
    }
}

QString JobIdOf(const QVariantMap& answer, const QString& answerText)
{
    const QVariant theId = answer.value(QStringLiteral("jobId"));
    if (theId.userType() == QMetaType::QString)
        return theId.toString();
    if (!IsNumber(theId))
        return QString();
    return WholeNumberText(JsonTopNumberText(answerText, QStringLiteral("jobId")).value_or(QByteArray()));
}

QString ShownAnswerText(const QString& answerText)
{
    constexpr int kShownCharacters = 500;
    const QString theShown = answerText.trimmed();
    if (theShown.size() <= kShownCharacters)
        return theShown;
    // A character of two halves stays whole.
    const int theEnd =
        theShown[kShownCharacters - 1].isHighSurrogate() ? kShownCharacters - 1 : kShownCharacters;
    return theShown.left(theEnd) + QStringLiteral("...");
}

QString ServiceRefusalText(const QVariantMap& answer, const QString& answerText)
{
    const QString theError = answer.value(TravokJSONKeys::kError).toString();
    if (!theError.isEmpty())
        return theError;
    return QStringLiteral("The web service refused the request without an error text: %1")
        .arg(ShownAnswerText(answerText));
}

void FailServiceRefusal(const QVariantMap& answer, const QString& answerText)
{
    Fail(ServiceRefusalText(answer, answerText));
}

QString JobServicePath(const QString& jobId)
{
    return QStringLiteral("%1/%2").arg(QStringLiteral("job"),
                                       QString::fromLatin1(QUrl::toPercentEncoding(jobId)));
}

URLParametersList LangParameters(const QString& lang)
{
    if (lang.isEmpty())
        return {};
    return {URLParameter(QStringLiteral("lang"), lang, false)};
}

}  // namespace JobRequests
