#include "helper/jobs/JobRequestBodies.h"

#include "helper/jobs/JobRequestKeys.h"
#include "helper/jobs/JobRequests.h"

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
                       members, QStringLiteral("Failed to submit job: invalid parameters list"));
    SubmitJobRequest theRequest;
    theRequest.submitId = members.value(JobRequestKeys::kSubmitId).toInt();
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
