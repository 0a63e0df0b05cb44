// libFuzzer target: the JSON bodies of editJob, replaceJob and submitJob (and cancelEditJob's
// optional one), read as the routes read them, then the job id and name checks and the fitting of
// the job's name to a file name. An id or name that passes never holds "/", "\", NUL or a control
// character and is never "." or ".."; a job id also names the same folder on disk as in the request
// (its UTF-8 reads back as itself) and fits its download's names (247 bytes). A fitted file name
// fits its bound, names an item, is cut between characters and keeps the name's start; the upload
// name starts with the job id. Every refusal is the route's own text.

#include "helper/jobs/JobFolders.h"
#include "helper/jobs/JobRequestBodies.h"
#include "helper/jobs/JobRequestKeys.h"
#include "network/support/JsonConversions.h"

#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

void Check(bool inCondition)
{
    if (!inCondition)
        std::abort();
}

// A job id, and a submitted job's name, leave room for the hidden names their downloads grow under.
constexpr int kJobIdBytes = 247;

int Utf8Bytes(const QString& inText)
{
    return inText.toUtf8().size();
}

bool StartsWith(const std::exception& inError, const char* inStart)
{
    return std::string(inError.what()).rfind(inStart, 0) == 0;
}

// What may name one item in a folder.
bool NamesOneItem(const QString& inName)
{
    if (inName.isEmpty() || inName == QLatin1String(".") || inName == QLatin1String(".."))
        return false;
    for (const QChar c : inName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20
            || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            return false;
    }
    return true;
}

// An id names its job folder: its UTF-8 form reads back as itself, or two ids would name one folder.
bool NamesOneJob(const QString& inJobId)
{
    return NamesOneItem(inJobId) && QString::fromUtf8(inJobId.toUtf8()) == inJobId;
}

// Passes the check, or is refused with the check's text; true when it passed.
template <class Checking>
bool PassesCheck(Checking inCheck, const char* inRefusal)
{
    try {
        inCheck();
        return true;
    } catch (const std::runtime_error& refusal) {
        Check(StartsWith(refusal, inRefusal));
        return false;
    }
}

bool PassesIdCheck(const QString& inJobId)
{
    if (!PassesCheck([&] { JobFolders::CheckJobId(inJobId); }, "Invalid job id \""))
        return false;
    Check(NamesOneJob(inJobId) && Utf8Bytes(inJobId) <= kJobIdBytes);
    return true;
}

// The file name a downloaded job gets from its name, as the edit names it, within maxBytes.
void CheckFitting(const QString& inName, int inMaxBytes)
{
    const QString fitted = JobFolders::FittingFileName(inName, inMaxBytes);
    if (Utf8Bytes(inName) <= inMaxBytes) {
        Check(fitted == inName);
        return;
    }
    if (fitted.isEmpty())
        return;
    // Cut between characters: a name of whole characters stays one.
    Check(Utf8Bytes(fitted) <= inMaxBytes && NamesOneItem(fitted));
    Check(!inName.isValidUtf16() || fitted.isValidUtf16());
    // Its start, or its start followed by its extension.
    const int dot = inName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? inName.mid(dot) : QString();
    const bool keepsStart = inName.startsWith(fitted);
    const bool keepsExtension = !extension.isEmpty() && fitted.size() > extension.size()
                                && fitted.endsWith(extension)
                                && inName.left(dot).startsWith(fitted.chopped(extension.size()));
    Check(keepsStart || keepsExtension);
}

// The token goes into a header line of each request to the web service.
bool IsHeaderSafe(const QString& inToken)
{
    for (const char c : inToken.toUtf8()) {
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            return false;
    }
    return true;
}

void ReadEditBody(const QVariantMap& inMembers, int inSmallBound)
{
    EditJobRequest request;
    if (!PassesCheck([&] { request = ParseEditJobRequest(inMembers); },
                     "Failed to edit job: invalid parameters list"))
        return;
    Check(!request.jobId.isEmpty() && !request.jobName.isEmpty() && !request.twsUrl.isEmpty()
          && !request.token.isEmpty() && IsHeaderSafe(request.token));
    if (!PassesIdCheck(request.jobId))
        return;
    if (!PassesCheck([&] { JobFolders::CheckName(QStringLiteral("name"), request.jobName); },
                     "Invalid job name \""))
        return;
    Check(NamesOneItem(request.jobName));
    CheckFitting(request.jobName, JobFolders::kFileNameBytes);
    CheckFitting(request.jobName, inSmallBound);
    const QString fitted = JobFolders::FittingFileName(request.jobName);
    const QString upload = JobFolders::UploadName(request.jobId, fitted.isEmpty() ? request.jobId : fitted);
    Check(upload.startsWith(request.jobId) && Utf8Bytes(upload) <= JobFolders::kFileNameBytes
          && NamesOneItem(upload));
}

void ReadReplaceBody(const QVariantMap& inMembers)
{
    ReplaceJobRequest request;
    if (!PassesCheck([&] { request = ParseReplaceJobRequest(inMembers); },
                     "Failed to replace job: invalid parameters list"))
        return;
    Check(!request.jobId.isEmpty() && !request.twsUrl.isEmpty() && !request.token.isEmpty()
          && IsHeaderSafe(request.token));
    PassesIdCheck(request.jobId);
}

void ReadSubmitBody(const QVariantMap& inMembers, const QString& inBody)
{
    SubmitJobRequest request;
    if (!PassesCheck([&] { request = ParseSubmitJobRequest(inMembers, inBody); },
                     "Failed to submit job: invalid parameters list"))
        return;
    Check(!request.twsUrl.isEmpty() && !request.flowId.isEmpty() && !request.objectId.isEmpty()
          && IsHeaderSafe(request.token));
    // A number in the body is the submit id itself, never rounded or wrapped into another.
    const QVariant submitId = inMembers.value(JobRequestKeys::kSubmitId);
    if (submitId.userType() == QMetaType::Double)
        Check(submitId.toDouble() == request.submitId);
    if (request.jobName.isEmpty())
        return;
    if (PassesCheck([&] { JobFolders::CheckSubmittedJobName(request.jobName); }, "Invalid job name \""))
        Check(NamesOneItem(request.jobName) && Utf8Bytes(request.jobName) <= kJobIdBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    const QString body = QString::fromStdString(std::string(reinterpret_cast<const char*>(inData), inSize));
    const QVariantMap members = JsonToVariantMap(body);
    ReadEditBody(members, 1 + static_cast<int>(inSize % 64));
    ReadReplaceBody(members);
    ReadSubmitBody(members, body);
    // cancelEditJob reads the service's address alone, and only as a text.
    members.value(JobRequestKeys::kTwsUrl).toString();
    return 0;
}
