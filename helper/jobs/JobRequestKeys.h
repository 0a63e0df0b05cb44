#pragma once

#include <QString>

// Member names of the JSON bodies that the editJob, replaceJob and submitJob routes receive.
namespace JobRequestKeys {
inline const QString kJobId = QStringLiteral("jobId");
inline const QString kJobName = QStringLiteral("jobName");
inline const QString kTwsUrl = QStringLiteral("twsUrl");
inline const QString kToken = QStringLiteral("token");
inline const QString kLang = QStringLiteral("lang");
inline const QString kUpdated = QStringLiteral("updated");
inline const QString kSubmitId = QStringLiteral("submitId");
inline const QString kFlowId = QStringLiteral("flowId");
inline const QString kObjectId = QStringLiteral("objectId");
inline const QString kJobFolder = QStringLiteral("jobFolder");
inline const QString kMetadata = QStringLiteral("metadata");
}  // namespace JobRequestKeys
