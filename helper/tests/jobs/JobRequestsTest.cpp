// What the job operations write into their log of the addresses they are given, and how they read
// the web service's answers.
#include "helper/jobs/JobRequests.h"

#include "network/support/JsonConversions.h"

#include <gtest/gtest.h>

namespace {

struct MaskedAddress {
    const char* name;
    QString address;
    QString masked;
};

void PrintTo(const MaskedAddress& address, std::ostream* out)
{
    *out << address.name;
}

class JobServiceAddresses : public ::testing::TestWithParam<MaskedAddress> {};

TEST_P(JobServiceAddresses, AreLoggedWithoutPasswordsOrQueryValues)
{
    EXPECT_EQ(JobRequests::MaskedUrl(GetParam().address), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, JobServiceAddresses,
    ::testing::Values(
        MaskedAddress{"Plain", "http://127.0.0.1:8080/tws", "http://127.0.0.1:8080/tws"},
        MaskedAddress{"Password", "http://jane:pa55@host/tws", "http://jane:***@host/tws"},
        MaskedAddress{"TokenInTheQuery", "https://host/tws?token=s3cret", "https://host/tws?token=***"},
        MaskedAddress{"SeveralQueryItems", "https://host/?a=1&access_token=s3cret&flag",
                      "https://host/?a=***&access_token=***&flag"},
        MaskedAddress{"QueryBeforeAFragment", "https://host/?token=s3cret#part",
                      "https://host/?token=***#***"},
        MaskedAddress{"TokenInTheFragment", "https://host/tws#access_token=s3cret", "https://host/tws#***"},
        MaskedAddress{"FragmentWithoutAScheme", "host:80/tws#s3cret", "host:80/tws#***"},
        MaskedAddress{"BothOfThem", "http://jane:pa55@host/tws?token=s3cret",
                      "http://jane:***@host/tws?token=***"},
        MaskedAddress{"NoScheme", "jane:pa55@host:80?token=s3cret", "jane:***@host:80?token=***"}),
    [](const ::testing::TestParamInfo<MaskedAddress>& info) { return std::string(info.param.name); });

// A service answer, as JSON, and whether it accepts the request.
struct ServiceStatus {
    const char* name;
    const char* answer;
    bool accepted;
};

void PrintTo(const ServiceStatus& status, std::ostream* out)
{
    *out << status.answer;
}

class ServiceAnswers : public ::testing::TestWithParam<ServiceStatus> {};

TEST_P(ServiceAnswers, AcceptOnlyWithAStatusThatSaysYes)
{
    const QVariantMap answer = JsonToVariantMap(QString::fromUtf8(GetParam().answer));
    ASSERT_FALSE(answer.isEmpty());
    EXPECT_EQ(JobRequests::ServiceAccepted(answer), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ServiceAnswers,
    ::testing::Values(
        ServiceStatus{"True", R"({"status":true})", true},
        ServiceStatus{"TrueAsText", R"({"status":"true"})", true},
        ServiceStatus{"TrueInCapitals", R"({"status":"TRUE"})", true},
        ServiceStatus{"TrueMixedCase", R"({"status":"True"})", true},
        ServiceStatus{"One", R"({"status":1})", true},
        ServiceStatus{"OtherNumber", R"({"status":-2.5})", true},
        // Values of a database, and JSend's word.
        ServiceStatus{"OneAsText", R"({"status":"1"})", true},
        ServiceStatus{"Yes", R"({"status":"yes"})", true},
        ServiceStatus{"YesInCapitals", R"({"status":"YES"})", true},
        ServiceStatus{"Ok", R"({"status":"ok"})", true},
        ServiceStatus{"OkInCapitals", R"({"status":"OK"})", true},
        ServiceStatus{"Success", R"({"status":"success"})", true},
        ServiceStatus{"SuccessMixedCase", R"({"status":"Success"})", true},
        // Letter case in ASCII only: Unicode folds the Kelvin sign to "k" and the long s to "s".
        ServiceStatus{"OkWithTheKelvinSign", "{\"status\":\"o\xE2\x84\xAA\"}", false},
        ServiceStatus{"SuccessWithALongS", R"({"status":"\u017Fuccess"})", false},
        ServiceStatus{"YesWithALongS", "{\"status\":\"ye\xC5\xBF\"}", false},
        ServiceStatus{"False", R"({"status":false})", false}, ServiceStatus{"Zero", R"({"status":0})", false},
        ServiceStatus{"FalseAsText", R"({"status":"false"})", false},
        ServiceStatus{"ZeroAsText", R"({"status":"0"})", false},
        ServiceStatus{"No", R"({"status":"no"})", false},
        ServiceStatus{"Fail", R"({"status":"fail"})", false},
        ServiceStatus{"Error", R"({"status":"error"})", false},
        ServiceStatus{"TrueWithBlanks", R"({"status":" true"})", false},
        ServiceStatus{"EmptyText", R"({"status":""})", false},
        ServiceStatus{"Null", R"({"status":null})", false},
        ServiceStatus{"Object", R"({"status":{"ok":true}})", false},
        ServiceStatus{"List", R"({"status":[true]})", false},
        ServiceStatus{"Missing", R"({"jobId":"1000"})", false},
        // An error beside the status is never a yes.
        ServiceStatus{"MinusOneWithAnError", R"({"status":-1,"error":"Flow 7 is closed"})", false},
        ServiceStatus{"TrueWithAnError", R"({"status":true,"error":"Flow 7 is closed"})", false},
        ServiceStatus{"SuccessWithAnErrorCode", R"({"status":"success","error":12})", false},
        ServiceStatus{"TrueWithAnErrorObject", R"({"status":true,"error":{"code":12}})", false},
        ServiceStatus{"TrueWithErrorTrue", R"({"status":true,"error":true})", false},
        ServiceStatus{"TrueWithAnEmptyError", R"({"status":true,"error":""})", true},
        ServiceStatus{"TrueWithANullError", R"({"status":true,"error":null})", true},
        ServiceStatus{"TrueWithErrorFalse", R"({"status":true,"error":false})", true},
        ServiceStatus{"TrueWithErrorZero", R"({"status":true,"error":0})", true},
        ServiceStatus{"TrueWithAnEmptyErrorObject", R"({"status":true,"error":{}})", true}),
    [](const ::testing::TestParamInfo<ServiceStatus>& info) { return std::string(info.param.name); });

// A service answer that made a job, and the job id the page gets from it; empty for none that names
// one job.
struct AnsweredJobId {
    const char* name;
    const char* answer;
    QString jobId;
};

void PrintTo(const AnsweredJobId& answered, std::ostream* out)
{
    *out << answered.answer;
}

class AnsweredJobIds : public ::testing::TestWithParam<AnsweredJobId> {};

TEST_P(AnsweredJobIds, AreTextsOrWholeNumbers)
{
    const QString answer = QString::fromUtf8(GetParam().answer);
    EXPECT_EQ(JobRequests::JobIdOf(JsonToVariantMap(answer), answer), GetParam().jobId);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, AnsweredJobIds,
    ::testing::Values(
        AnsweredJobId{"Text", R"({"status":true,"jobId":"J-1000"})", "J-1000"},
        AnsweredJobId{"Number", R"({"status":true,"jobId":1000})", "1000"},
        // Whole numbers beyond 2^53 - 1 may stand for their neighbours.
        AnsweredJobId{"LargestExactNumber", R"({"status":true,"jobId":9007199254740991})",
                      "9007199254740991"},
        AnsweredJobId{"SmallestExactNumber", R"({"status":true,"jobId":-9007199254740991})",
                      "-9007199254740991"},
        AnsweredJobId{"TwoToThe53", R"({"status":true,"jobId":9007199254740992})", ""},
        AnsweredJobId{"ANumberThatRoundsToTwoToThe53", R"({"status":true,"jobId":9007199254740993})", ""},
        AnsweredJobId{"ANumberBeyondIntegers", R"({"status":true,"jobId":18446744073709551617})", ""},
        AnsweredJobId{"AWholeNumberWrittenWithAFraction", R"({"status":true,"jobId":1000.0})", "1000"},
        AnsweredJobId{"AWholeNumberWithAnExponent", R"({"status":true,"jobId":47.1100E+2})", "4711"},
        AnsweredJobId{"NegativeZero", R"({"status":true,"jobId":-0.0})", "0"},
        // A double holds it as 4711: the text is what the service wrote.
        AnsweredJobId{"AFractionADoubleCannotHold", R"({"status":true,"jobId":4711.00000000000001})", ""},
        AnsweredJobId{"AFractionWithAnExponent", R"({"status":true, "jobId" : 4711e-1})", ""},
        AnsweredJobId{"ANumberOnlyZerosMakeTooLarge", R"({"status":true,"jobId":9.007199254740992e15})", ""},
        AnsweredJobId{"AnIdInsideAnotherMember", R"({"status":true,"meta":{"jobId":"1000"},"jobId":7})", "7"},
        AnsweredJobId{"NumberBeyondExactIntegers", R"({"status":true,"jobId":1e300})", ""},
        AnsweredJobId{"Fraction", R"({"status":true,"jobId":10.5})", ""},
        AnsweredJobId{"Missing", R"({"status":1})", ""},
        AnsweredJobId{"Null", R"({"status":true,"jobId":null})", ""},
        AnsweredJobId{"Object", R"({"status":true,"jobId":{"a":1}})", ""},
        AnsweredJobId{"List", R"({"status":true,"jobId":["1000"]})", ""},
        AnsweredJobId{"Boolean", R"({"status":true,"jobId":true})", ""},
        AnsweredJobId{"EmptyText", R"({"status":true,"jobId":""})", ""}),
    [](const ::testing::TestParamInfo<AnsweredJobId>& info) { return std::string(info.param.name); });

// The answer as it came for a message: its blanks around it left out, and cut after 500 characters
// without halving one.
TEST(ShownAnswerTexts, AreTheTextAsItCameCutAfterFiveHundredCharacters)
{
    EXPECT_EQ(JobRequests::ShownAnswerText(QStringLiteral(" {\"status\":true,\"jobId\":9007199254740993}\n")),
              QStringLiteral("{\"status\":true,\"jobId\":9007199254740993}"));
    const QString longer = QString(600, QLatin1Char('a'));
    EXPECT_EQ(JobRequests::ShownAnswerText(longer), QString(500, QLatin1Char('a')) + QStringLiteral("..."));
    const QString halves = QString(499, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + longer;
    EXPECT_EQ(JobRequests::ShownAnswerText(halves), QString(499, QLatin1Char('a')) + QStringLiteral("..."));
}

}  // namespace
