#include "helper/jobs/JobRequestBodies.h"

#include "helper/jobs/JobRequestKeys.h"
#include "helper/jobs/JobRequests.h"
#include "network/support/JsonNames.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

void RequireRequestKeys(const QStringList& keys, const QVariantMap& members, const QString& failure)
{
    if (!HasRequiredKeys(keys, members))
        JobRequests::Fail(failure);
}

QString RequestText(const QVariantMap& members, const QString& key)
{
    return members.value(key).toString();
}

const QString kSubmitRefused = QStringLiteral("Failed to submit job: invalid parameters list");

// A text that is no number reads 0, which no submit is given; a number that is no int is refused:
// wrapped or rounded it would name another submit. true would read as submit 1: refused.
int SubmitIdOf(const QVariant& value)
{
    const int theType = value.userType();
    if (theType == QMetaType::Bool)
        JobRequests::Fail(kSubmitRefused);
    if (theType != QMetaType::Double && theType != QMetaType::LongLong && theType != QMetaType::ULongLong)
        return value.toInt();
    const double theNumber = value.toDouble();
    if (std::trunc(theNumber) != theNumber || theNumber < std::numeric_limits<int>::min()
        || theNumber > std::numeric_limits<int>::max())
        JobRequests::Fail(kSubmitRefused);
    return static_cast<int>(theNumber);
}

// The token goes into a header line of each request to the web service: a line end in it would add
// lines of the caller's choosing to those requests.
QString HeaderSafeToken(const QVariantMap& members, const QString& failure)
{
    const QString theToken = RequestText(members, JobRequestKeys::kToken);
    const bool theControl = std::any_of(theToken.cbegin(), theToken.cend(),
                                        [](QChar c) { return c.category() == QChar::Other_Control; });
    if (theControl)
        JobRequests::Fail(failure + QStringLiteral(" (the token holds a control character)"));
    return theToken;
}

// Only a JSON array goes to the web service as the job's metadata; an empty one and null say "none".
QString UnsentMetadataKind(const QVariant& metadata)
{
    switch (metadata.userType()) {
    case QMetaType::QVariantMap:
        return QStringLiteral("a JSON object");
    case QMetaType::QString:
        return QStringLiteral("a text");
    case QMetaType::Bool:
        return QStringLiteral("true or false");
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
        return QStringLiteral("a number");
    default:
        return QString();
    }
}

// The members' reader rounds long numbers to doubles and sorts the names of objects: the service gets
// the array's own text, as the body holds it.
QString MetadataAsWritten(const QString& body)
{
    return QString::fromUtf8(JsonTopValueText(body, JobRequestKeys::kMetadata).value_or(QByteArray()));
}

}  // namespace

bool HasRequiredKeys(const QStringList& keys, const QVariantMap& members)
{
    for (const QString& theKey : keys) {
        if (RequestText(members, theKey).isEmpty())
            return false;
    }
    return true;
}

EditJobRequest ParseEditJobRequest(const QVariantMap& members)
{
    const QString theFailure = QStringLiteral("Failed to edit job: invalid parameters list");
    RequireRequestKeys(
        {JobRequestKeys::kJobId, JobRequestKeys::kTwsUrl, JobRequestKeys::kToken, JobRequestKeys::kJobName},
        members, theFailure);
    EditJobRequest theRequest;
    theRequest.jobId = RequestText(members, JobRequestKeys::kJobId);
    theRequest.jobName = RequestText(members, JobRequestKeys::kJobName);
    theRequest.twsUrl = RequestText(members, JobRequestKeys::kTwsUrl);
    theRequest.token = HeaderSafeToken(members, theFailure);
    theRequest.lang = RequestText(members, JobRequestKeys::kLang);
    return theRequest;
}

ReplaceJobRequest ParseReplaceJobRequest(const QVariantMap& members)
{
    const QString theFailure = QStringLiteral("Failed to replace job: invalid parameters list");
    RequireRequestKeys({JobRequestKeys::kJobId, JobRequestKeys::kTwsUrl, JobRequestKeys::kToken}, members,
                       theFailure);
    ReplaceJobRequest theRequest;
    theRequest.jobId = RequestText(members, JobRequestKeys::kJobId);
    theRequest.twsUrl = RequestText(members, JobRequestKeys::kTwsUrl);
    theRequest.token = HeaderSafeToken(members, theFailure);
    theRequest.updated = RequestText(members, JobRequestKeys::kUpdated);
    theRequest.lang = RequestText(members, JobRequestKeys::kLang);
    return theRequest;
}

SubmitJobRequest ParseSubmitJobRequest(const QVariantMap& members, const QString& body)
{
    RequireRequestKeys({JobRequestKeys::kSubmitId, JobRequestKeys::kTwsUrl, JobRequestKeys::kFlowId,
                        JobRequestKeys::kObjectId},
                       members, kSubmitRefused);
    SubmitJobRequest theRequest;
    theRequest.submitId = SubmitIdOf(members.value(JobRequestKeys::kSubmitId));
    theRequest.twsUrl = RequestText(members, JobRequestKeys::kTwsUrl);
    theRequest.flowId = RequestText(members, JobRequestKeys::kFlowId);
    theRequest.objectId = RequestText(members, JobRequestKeys::kObjectId);
    theRequest.token = HeaderSafeToken(members, kSubmitRefused);
    theRequest.jobName = RequestText(members, JobRequestKeys::kJobName);
    theRequest.jobFolder = members.value(JobRequestKeys::kJobFolder).toBool();
    const QVariant theMetadata = members.value(JobRequestKeys::kMetadata);
    if (theMetadata.type() == QVariant::List && !theMetadata.toList().isEmpty())
        theRequest.metadata = MetadataAsWritten(body);
    theRequest.unsentMetadata = UnsentMetadataKind(theMetadata);
    theRequest.lang = RequestText(members, JobRequestKeys::kLang);
    return theRequest;
}
