#include "helper/jobs/JobRequestBodies.h"

#include "helper/jobs/JobRequestKeys.h"
#include "helper/jobs/JobRequests.h"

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
// wrapped or rounded it would name another submit.
int SubmitIdOf(const QVariant& value)
{
    const int theType = value.userType();
    if (theType != QMetaType::Double && theType != QMetaType::LongLong && theType != QMetaType::ULongLong)
        return value.toInt();
    const double theNumber = value.toDouble();
    if (std::trunc(theNumber) != theNumber || theNumber < std::numeric_limits<int>::min()
        || theNumber > std::numeric_limits<int>::max())
        JobRequests::Fail(kSubmitRefused);
    return static_cast<int>(theNumber);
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
    RequireRequestKeys(
        {JobRequestKeys::kJobId, JobRequestKeys::kTwsUrl, JobRequestKeys::kToken, JobRequestKeys::kJobName},
        members, QStringLiteral("Failed to edit job: invalid parameters list"));
    EditJobRequest theRequest;
    theRequest.jobId = RequestText(members, JobRequestKeys::kJobId);
    theRequest.jobName = RequestText(members, JobRequestKeys::kJobName);
    theRequest.twsUrl = RequestText(members, JobRequestKeys::kTwsUrl);
    theRequest.token = RequestText(members, JobRequestKeys::kToken);
    theRequest.lang = RequestText(members, JobRequestKeys::kLang);
    return theRequest;
}

ReplaceJobRequest ParseReplaceJobRequest(const QVariantMap& members)
{
    RequireRequestKeys({JobRequestKeys::kJobId, JobRequestKeys::kTwsUrl, JobRequestKeys::kToken}, members,
                       QStringLiteral("Failed to replace job: invalid parameters list"));
    ReplaceJobRequest theRequest;
    theRequest.jobId = RequestText(members, JobRequestKeys::kJobId);
    theRequest.twsUrl = RequestText(members, JobRequestKeys::kTwsUrl);
    theRequest.token = RequestText(members, JobRequestKeys::kToken);
    theRequest.updated = RequestText(members, JobRequestKeys::kUpdated);
    theRequest.lang = RequestText(members, JobRequestKeys::kLang);
    return theRequest;
}

SubmitJobRequest ParseSubmitJobRequest(const QVariantMap& members)
{
    RequireRequestKeys({JobRequestKeys::kSubmitId, JobRequestKeys::kTwsUrl, JobRequestKeys::kFlowId,
                        JobRequestKeys::kObjectId},
                       members, kSubmitRefused);
    SubmitJobRequest theRequest;
    theRequest.submitId = SubmitIdOf(members.value(JobRequestKeys::kSubmitId));
    theRequest.twsUrl = RequestText(members, JobRequestKeys::kTwsUrl);
    theRequest.flowId = RequestText(members, JobRequestKeys::kFlowId);
    theRequest.objectId = RequestText(members, JobRequestKeys::kObjectId);
    theRequest.token = RequestText(members, JobRequestKeys::kToken);
    theRequest.jobName = RequestText(members, JobRequestKeys::kJobName);
    theRequest.jobFolder = members.value(JobRequestKeys::kJobFolder).toBool();
    const QVariant theMetadata = members.value(JobRequestKeys::kMetadata);
    if (theMetadata.type() == QVariant::List)
        theRequest.metadata = theMetadata.toList();
    theRequest.lang = RequestText(members, JobRequestKeys::kLang);
    return theRequest;
}
