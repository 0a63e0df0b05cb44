// The JSON bodies of the job routes, parsed into their requests.
#include "helper/jobs/JobRequestBodies.h"
#include "network/support/JsonConversions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::string CompactJson(const QVariantMap& fields)
{
    return VariantMapToJson(fields, QJsonDocument::Compact).toStdString();
}

// Each parser's result with every field, as compact JSON (keys in ascending order).
std::string ParsedEditBody(const QString& body)
{
    const EditJobRequest r = ParseEditJobRequest(JsonToVariantMap(body));
    return CompactJson({{"jobId", r.jobId},
                        {"jobName", r.jobName},
                        {"lang", r.lang},
                        {"token", r.token},
                        {"twsUrl", r.twsUrl}});
}

std::string ParsedReplaceBody(const QString& body)
{
    const ReplaceJobRequest r = ParseReplaceJobRequest(JsonToVariantMap(body));
    return CompactJson({{"jobId", r.jobId},
                        {"lang", r.lang},
                        {"token", r.token},
                        {"twsUrl", r.twsUrl},
                        {"updated", r.updated}});
}

std::string ParsedSubmitBody(const QString& body)
{
    const SubmitJobRequest r = ParseSubmitJobRequest(JsonToVariantMap(body), body);
    return CompactJson({{"flowId", r.flowId},
                        {"jobFolder", r.jobFolder},
                        {"jobName", r.jobName},
                        {"lang", r.lang},
                        {"metadata", r.metadata},
                        {"objectId", r.objectId},
                        {"submitId", r.submitId},
                        {"token", r.token},
                        {"twsUrl", r.twsUrl}});
}

const char* const kEditRefused = "Failed to edit job: invalid parameters list";
const char* const kReplaceRefused = "Failed to replace job: invalid parameters list";
const char* const kSubmitRefused = "Failed to submit job: invalid parameters list";
// The token goes into a header line of the requests to the web service.
const char* const kEditTokenRefused =
    "Failed to edit job: invalid parameters list (the token holds a control character)";
const char* const kReplaceTokenRefused =
    "Failed to replace job: invalid parameters list (the token holds a control character)";
const char* const kSubmitTokenRefused =
    "Failed to submit job: invalid parameters list (the token holds a control character)";

struct BodyCase {
    const char* name;
    std::string (*parsed)(const QString& body);
    const char* body;
    const char* fields;  // the request as the parser describes it; null when parsing throws
    const char* error;   // the text thrown; null when parsing succeeds
};

class JobRequestParsing : public ::testing::TestWithParam<BodyCase> {};

TEST_P(JobRequestParsing, GivesTheFieldsOrTheRoutesRefusal)
{
    const BodyCase& c = GetParam();
    try {
        const std::string fields = c.parsed(QString::fromUtf8(c.body));
        ASSERT_TRUE(c.fields) << "parsed, but expected: " << c.error;
        EXPECT_EQ(fields, c.fields);
    } catch (const std::runtime_error& refusal) {
        ASSERT_TRUE(c.error) << "refused: " << refusal.what();
        EXPECT_STREQ(refusal.what(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, JobRequestParsing,
    ::testing::Values(
        // editJob: "jobId", "twsUrl", "token", "jobName" required, "lang" optional.
        BodyCase{"EditWithLang", ParsedEditBody,
                 R"({"jobId":"4711","twsUrl":"http://h/tws","token":"t","jobName":"a.pdf","lang":"de"})",
                 R"({"jobId":"4711","jobName":"a.pdf","lang":"de","token":"t","twsUrl":"http://h/tws"})",
                 nullptr},
        BodyCase{"EditWithoutLangAndWithOtherMembers", ParsedEditBody,
                 R"({"jobId":"1","twsUrl":"u","token":"t","jobName":"n","extra":[1]})",
                 R"({"jobId":"1","jobName":"n","lang":"","token":"t","twsUrl":"u"})", nullptr},
        BodyCase{"EditNumbersAndBooleansReadAsTexts", ParsedEditBody,
                 R"({"jobId":4711,"twsUrl":"u","token":"t","jobName":true})",
                 R"({"jobId":"4711","jobName":"true","lang":"","token":"t","twsUrl":"u"})", nullptr},
        BodyCase{"EditWithoutJobId", ParsedEditBody, R"({"twsUrl":"u","token":"t","jobName":"n"})", nullptr,
                 kEditRefused},
        BodyCase{"EditWithoutTwsUrl", ParsedEditBody, R"({"jobId":"1","token":"t","jobName":"n"})", nullptr,
                 kEditRefused},
        BodyCase{"EditWithoutToken", ParsedEditBody, R"({"jobId":"1","twsUrl":"u","jobName":"n"})", nullptr,
                 kEditRefused},
        BodyCase{"EditWithoutJobName", ParsedEditBody, R"({"jobId":"1","twsUrl":"u","token":"t"})", nullptr,
                 kEditRefused},
        BodyCase{"EditWithAnEmptyJobName", ParsedEditBody,
                 R"({"jobId":"1","twsUrl":"u","token":"t","jobName":""})", nullptr, kEditRefused},
        BodyCase{"EditWithAnObjectAsJobId", ParsedEditBody,
                 R"({"jobId":{"a":1},"twsUrl":"u","token":"t","jobName":"n"})", nullptr, kEditRefused},
        BodyCase{"EditNoJson", ParsedEditBody, "jobId=1&twsUrl=u", nullptr, kEditRefused},
        BodyCase{"EditJsonArray", ParsedEditBody, R"([{"jobId":"1","twsUrl":"u","token":"t","jobName":"n"}])",
                 nullptr, kEditRefused},
        BodyCase{"EditEmptyBody", ParsedEditBody, "", nullptr, kEditRefused},
        // Which of the two ids is meant, the body does not say for sure.
        BodyCase{"EditNamingTheJobIdTwice", ParsedEditBody,
                 R"({"jobId":"1","twsUrl":"u","token":"t","jobName":"n","jobId":"2"})", nullptr,
                 kEditRefused},
        BodyCase{"EditWithALineEndInTheToken", ParsedEditBody,
                 R"({"jobId":"1","twsUrl":"u","token":"t\r\nX-Injected: yes","jobName":"n"})", nullptr,
                 kEditTokenRefused},
        BodyCase{"EditWithADeleteInTheToken", ParsedEditBody,
                 R"({"jobId":"1","twsUrl":"u","token":"t\u007f","jobName":"n"})", nullptr, kEditTokenRefused},

        // replaceJob: "jobId", "twsUrl", "token" required, "updated" and "lang" optional.
        BodyCase{"ReplaceWithAllMembers", ParsedReplaceBody,
                 R"({"jobId":"7","twsUrl":"u","token":"t","updated":"2024-01-31","lang":"fr"})",
                 R"({"jobId":"7","lang":"fr","token":"t","twsUrl":"u","updated":"2024-01-31"})", nullptr},
        BodyCase{"ReplaceWithRequiredMembersOnly", ParsedReplaceBody,
                 R"({"jobId":"7","twsUrl":"u","token":"t"})",
                 R"({"jobId":"7","lang":"","token":"t","twsUrl":"u","updated":""})", nullptr},
        BodyCase{"ReplaceWithoutJobId", ParsedReplaceBody, R"({"twsUrl":"u","token":"t"})", nullptr,
                 kReplaceRefused},
        BodyCase{"ReplaceWithoutTwsUrl", ParsedReplaceBody, R"({"jobId":"7","token":"t"})", nullptr,
                 kReplaceRefused},
        BodyCase{"ReplaceWithoutToken", ParsedReplaceBody, R"({"jobId":"7","twsUrl":"u"})", nullptr,
                 kReplaceRefused},
        BodyCase{"ReplaceWithANullToken", ParsedReplaceBody, R"({"jobId":"7","twsUrl":"u","token":null})",
                 nullptr, kReplaceRefused},
        BodyCase{"ReplaceNoJson", ParsedReplaceBody, R"({"jobId":"7",)", nullptr, kReplaceRefused},
        BodyCase{"ReplaceWithALineFeedInTheToken", ParsedReplaceBody,
                 R"({"jobId":"7","twsUrl":"u","token":"t\nX-Injected: yes"})", nullptr, kReplaceTokenRefused},
        BodyCase{"ReplaceWithATabInTheToken", ParsedReplaceBody,
                 R"({"jobId":"7","twsUrl":"u","token":"t\tu"})", nullptr, kReplaceTokenRefused},

        // submitJob: "submitId", "twsUrl", "flowId", "objectId" required; "token", "jobName",
        // "jobFolder", "metadata", "lang" optional.
        BodyCase{"SubmitWithAllMembers", ParsedSubmitBody,
                 R"({"submitId":3,"twsUrl":"u","flowId":"f","objectId":"o","token":"t","jobName":"J",)"
                 R"("jobFolder":true,"metadata":[{"k":"v"}],"lang":"de"})",
                 R"({"flowId":"f","jobFolder":true,"jobName":"J","lang":"de","metadata":"[{\"k\":\"v\"}]",)"
                 R"("objectId":"o","submitId":3,"token":"t","twsUrl":"u"})",
                 nullptr},
        BodyCase{"SubmitWithRequiredMembersOnly", ParsedSubmitBody,
                 R"({"submitId":3,"twsUrl":"u","flowId":"f","objectId":"o"})",
                 R"({"flowId":"f","jobFolder":false,"jobName":"","lang":"","metadata":"","objectId":"o",)"
                 R"("submitId":3,"token":"","twsUrl":"u"})",
                 nullptr},
        BodyCase{"SubmitIdAndJobFolderAsTexts", ParsedSubmitBody,
                 R"({"submitId":"12","twsUrl":"u","flowId":"f","objectId":"o","jobFolder":"false"})",
                 R"({"flowId":"f","jobFolder":false,"jobName":"","lang":"","metadata":"","objectId":"o",)"
                 R"("submitId":12,"token":"","twsUrl":"u"})",
                 nullptr},
        BodyCase{"SubmitIdThatIsNoNumberReadsZero", ParsedSubmitBody,
                 R"({"submitId":"abc","twsUrl":"u","flowId":"f","objectId":"o","jobFolder":1})",
                 R"({"flowId":"f","jobFolder":true,"jobName":"","lang":"","metadata":"","objectId":"o",)"
                 R"("submitId":0,"token":"","twsUrl":"u"})",
                 nullptr},
        // A number that is no int never names a submit: neither wrapped (2^32 + 1 is not 1) nor
        // rounded.
        BodyCase{"SubmitIdBeyondInt", ParsedSubmitBody,
                 R"({"submitId":4294967297,"twsUrl":"u","flowId":"f","objectId":"o"})", nullptr,
                 kSubmitRefused},
        BodyCase{"SubmitIdBelowInt", ParsedSubmitBody,
                 R"({"submitId":-2147483649,"twsUrl":"u","flowId":"f","objectId":"o"})", nullptr,
                 kSubmitRefused},
        BodyCase{"SubmitIdWithAFraction", ParsedSubmitBody,
                 R"({"submitId":1.5,"twsUrl":"u","flowId":"f","objectId":"o"})", nullptr, kSubmitRefused},
        BodyCase{"SubmitIdAtTheTopOfInt", ParsedSubmitBody,
                 R"({"submitId":2147483647,"twsUrl":"u","flowId":"f","objectId":"o"})",
                 R"({"flowId":"f","jobFolder":false,"jobName":"","lang":"","metadata":"","objectId":"o",)"
                 R"("submitId":2147483647,"token":"","twsUrl":"u"})",
                 nullptr},
        BodyCase{"SubmitIdAtTheBottomOfInt", ParsedSubmitBody,
                 R"({"submitId":-2147483648,"twsUrl":"u","flowId":"f","objectId":"o"})",
                 R"({"flowId":"f","jobFolder":false,"jobName":"","lang":"","metadata":"","objectId":"o",)"
                 R"("submitId":-2147483648,"token":"","twsUrl":"u"})",
                 nullptr},
        BodyCase{"SubmitIdWrittenWithAnExponent", ParsedSubmitBody,
                 R"({"submitId":3e0,"twsUrl":"u","flowId":"f","objectId":"o"})",
                 R"({"flowId":"f","jobFolder":false,"jobName":"","lang":"","metadata":"","objectId":"o",)"
                 R"("submitId":3,"token":"","twsUrl":"u"})",
                 nullptr},
        BodyCase{"SubmitMetadataThatIsNoArrayIsDropped", ParsedSubmitBody,
                 R"({"submitId":3,"twsUrl":"u","flowId":"f","objectId":"o","metadata":{"k":"v"}})",
                 R"({"flowId":"f","jobFolder":false,"jobName":"","lang":"","metadata":"","objectId":"o",)"
                 R"("submitId":3,"token":"","twsUrl":"u"})",
                 nullptr},
        // The array as written: numbers and names as they stand, only the blanks between tokens gone.
        BodyCase{"SubmitMetadataAsWritten", ParsedSubmitBody,
                 R"({"submitId":3,"twsUrl":"u","flowId":"f","objectId":"o",)"
                 R"("metadata" : [ 9007199254740993 , {"b": "x y", "a":1e2} ] })",
                 R"({"flowId":"f","jobFolder":false,"jobName":"","lang":"",)"
                 R"("metadata":"[9007199254740993,{\"b\":\"x y\",\"a\":1e2}]","objectId":"o",)"
                 R"("submitId":3,"token":"","twsUrl":"u"})",
                 nullptr},
        BodyCase{"SubmitMetadataWithAnEscapedName", ParsedSubmitBody,
                 R"({"submitId":3,"twsUrl":"u","flowId":"f","objectId":"o","meta\u0064ata":[1]})",
                 R"({"flowId":"f","jobFolder":false,"jobName":"","lang":"","metadata":"[1]","objectId":"o",)"
                 R"("submitId":3,"token":"","twsUrl":"u"})",
                 nullptr},
        BodyCase{"SubmitMetadataEmptyWithBlanks", ParsedSubmitBody,
                 R"({"submitId":3,"twsUrl":"u","flowId":"f","objectId":"o","metadata":[ ]})",
                 R"({"flowId":"f","jobFolder":false,"jobName":"","lang":"","metadata":"","objectId":"o",)"
                 R"("submitId":3,"token":"","twsUrl":"u"})",
                 nullptr},
        BodyCase{"SubmitWithoutSubmitId", ParsedSubmitBody, R"({"twsUrl":"u","flowId":"f","objectId":"o"})",
                 nullptr, kSubmitRefused},
        BodyCase{"SubmitWithoutTwsUrl", ParsedSubmitBody, R"({"submitId":3,"flowId":"f","objectId":"o"})",
                 nullptr, kSubmitRefused},
        BodyCase{"SubmitWithoutFlowId", ParsedSubmitBody, R"({"submitId":3,"twsUrl":"u","objectId":"o"})",
                 nullptr, kSubmitRefused},
        BodyCase{"SubmitWithoutObjectId", ParsedSubmitBody, R"({"submitId":3,"twsUrl":"u","flowId":"f"})",
                 nullptr, kSubmitRefused},
        BodyCase{"SubmitWithAListAsFlowId", ParsedSubmitBody,
                 R"({"submitId":3,"twsUrl":"u","flowId":["f"],"objectId":"o"})", nullptr, kSubmitRefused},
        BodyCase{"SubmitNoJson", ParsedSubmitBody, "submitId=3", nullptr, kSubmitRefused},
        BodyCase{"SubmitIdTrue", ParsedSubmitBody,
                 R"({"submitId":true,"twsUrl":"u","flowId":"f","objectId":"o"})", nullptr, kSubmitRefused},
        BodyCase{"SubmitIdFalse", ParsedSubmitBody,
                 R"({"submitId":false,"twsUrl":"u","flowId":"f","objectId":"o"})", nullptr, kSubmitRefused},
        BodyCase{"SubmitWithACarriageReturnInTheToken", ParsedSubmitBody,
                 R"({"submitId":3,"twsUrl":"u","flowId":"f","objectId":"o","token":"t\rX-Injected: yes"})",
                 nullptr, kSubmitTokenRefused}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

}  // namespace
