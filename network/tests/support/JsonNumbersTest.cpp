#include "network/support/JsonConversions.h"
#include "network/support/JsonNumbers.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct NumberText {
    const char* name;
    const char* text;
    const char* read;  // as a double holds it
};

void PrintTo(const NumberText& number, std::ostream* out)
{
    *out << number.text;
}

class JsonNumbersBeyondADouble : public ::testing::TestWithParam<NumberText> {};

// A number beyond what a double holds becomes the nearest that it holds, keeping its sign and that it
// is not zero; numbers that it holds, texts in strings and what is no number of JSON stay as written.
TEST_P(JsonNumbersBeyondADouble, AreReadAsTheNearestThatItHolds)
{
    EXPECT_EQ(JsonWithNumbersADoubleHolds(QString::fromUtf8(GetParam().text)),
              QString::fromUtf8(GetParam().read));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonNumbersBeyondADouble,
    ::testing::Values(
        NumberText{"TooLarge", R"({"a":1e400})", R"({"a":1.7976931348623157e308})"},
        NumberText{"TooLargeBelowZero", R"([-1e400])", R"([-1.7976931348623157e308])"},
        NumberText{"TooSmall", R"({"a":1e-400})", R"({"a":4.9406564584124654e-324})"},
        NumberText{"TooSmallBelowZero", R"({"a":-0.1e-400})", R"({"a":-4.9406564584124654e-324})"},
        NumberText{"ZeroWithAnyExponent", R"({"a":0e999,"b":-0.0e-999})", R"({"a":0e999,"b":-0.0e-999})"},
        NumberText{"Held", R"({"a":1.5e308,"b":5e-324,"c":-12})", R"({"a":1.5e308,"b":5e-324,"c":-12})"},
        NumberText{"InAString", R"({"a":"1e400\" 1e400"})", R"({"a":"1e400\" 1e400"})"},
        NumberText{"NoJsonNumber", R"({"a":01e400,"b":1e400.5,"c":.1e-400})",
                   R"({"a":01e400,"b":1e400.5,"c":.1e-400})"},
        NumberText{"Nested", R"({"meta":{"size":[1e400, 2]}})",
                   R"({"meta":{"size":[1.7976931348623157e308, 2]}})"}),
    [](const ::testing::TestParamInfo<NumberText>& info) { return std::string(info.param.name); });

// A service's answer with such a number anywhere keeps its members.
TEST(JsonNumbers, AnAnswerWithANumberBeyondADoubleKeepsItsMembers)
{
    std::optional<QString> repeated;
    const QVariantMap members =
        JsonToLastMembers(R"({"status":1e-400,"jobId":"500","meta":{"size":1e400}})", {"status"}, repeated);
    EXPECT_EQ(members.value("jobId").toString(), "500");
    EXPECT_NE(members.value("status").toDouble(), 0);
}

}  // namespace
