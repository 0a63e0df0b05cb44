#pragma once

#include <QString>

// The fixed texts of the workflow server's web service. They exist before main runs; as inline
// variables they are also ready for any static object defined after this header is included.

// URL forms, filled with QString::arg over all their arguments in one step.
namespace TravokURLForms {
inline const QString kAPI = QStringLiteral("%1://%2/api/v1/%3");            // protocol, server address, path
inline const QString kLogin = QStringLiteral("%1://%2/login");              // protocol, server address
inline const QString kOnline = QStringLiteral("%1://%2/velmoraonline/%3");  // protocol, server address, path
}  // namespace TravokURLForms

// The login redirect the web-service client tolerates.
namespace TravokLoginRedirect {
// Sought in the HTTP error text.
inline const QString kStatusText = QStringLiteral("302 Moved Temporarily");
// Compared with the whole answer body.
inline const QString kBody = QStringLiteral("Moved Temporarily. Redirecting to /index.html");
}  // namespace TravokLoginRedirect

// Member names of the web service's JSON.
namespace TravokJSONKeys {
inline const QString kLang = QStringLiteral("lang");
inline const QString kApps = QStringLiteral("apps");
inline const QString kCheckIdResult = QStringLiteral("checkIdResult");
inline const QString kError = QStringLiteral("error");
inline const QString kErrorCode = QStringLiteral("errorCode");
inline const QString kErrorMessage = QStringLiteral("errorMessage");
inline const QString kId = QStringLiteral("id");
inline const QString kName = QStringLiteral("name");
inline const QString kStatus = QStringLiteral("status");
inline const QString kTimestamp = QStringLiteral("timestamp");
inline const QString kToken = QStringLiteral("token");
inline const QString kValue = QStringLiteral("value");
inline const QString kUuid = QStringLiteral("uuid");
inline const QString kType = QStringLiteral("type");
inline const QString kFlowId = QStringLiteral("flowId");
inline const QString kElementId = QStringLiteral("elementId");
inline const QString kElementName = QStringLiteral("elementName");
inline const QString kFlowName = QStringLiteral("flowName");
inline const QString kPath = QStringLiteral("path");
inline const QString kProtocol = QStringLiteral("protocol");
inline const QString kCodeLang = QStringLiteral("codeLang");
inline const QString kArguments = QStringLiteral("arguments");
inline const QString kMethod = QStringLiteral("method");
inline const QString kSubscriptions = QStringLiteral("subscriptions");
inline const QString kAccessToken = QStringLiteral("accessToken");
inline const QString kApplicationPassword = QStringLiteral("applicationPassword");
inline const QString kConnectionId = QStringLiteral("connectionId");
inline const QString kExpirationDate = QStringLiteral("expirationDate");
inline const QString kFields = QStringLiteral("fields");
inline const QString kPropertyTag = QStringLiteral("propertyTag");
inline const QString kRefreshToken = QStringLiteral("refreshToken");
inline const QString kScope = QStringLiteral("scope");
inline const QString kSuccess = QStringLiteral("success");
inline const QString kTrue = QStringLiteral("true");
inline const QString kFalse = QStringLiteral("false");
inline const QString kAdd = QStringLiteral("add");
inline const QString kDelete = QStringLiteral("delete");
inline const QString kAddMany = QStringLiteral("addMany");
}  // namespace TravokJSONKeys

// Request paths of the web service; a job's path is "%1/%2" with kJob and the job id.
namespace TravokServicePaths {
inline const QString kApps = QStringLiteral("apps");
inline const QString kElements = QStringLiteral("elements");
inline const QString kRegister = QStringLiteral("register");
inline const QString kTranslations = QStringLiteral("translations");
inline const QString kJob = QStringLiteral("job");
inline const QString kOAuth2 = QStringLiteral("oauth2");
}  // namespace TravokServicePaths
