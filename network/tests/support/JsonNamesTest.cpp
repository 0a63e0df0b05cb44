#include "network/support/JsonConversions.h"
#include "network/support/JsonNames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

const char* const kByteOrderMark = "\xEF\xBB\xBF";

// Names that Qt's reader takes for one, or for two: compared with the escapes and characters
// decoded (a byte order mark kept), and as its members' keys (a raw one that opens a name left out).
struct NamePair {
    const char* name;
    std::string text;
    QString repeated;  // as the member's key; null: none
};

void PrintTo(const NamePair& pair, std::ostream* out)
{
    *out << pair.name;
}

class JsonNamePairs : public ::testing::TestWithParam<NamePair> {};

TEST_P(JsonNamePairs, AreOneWhereTheReaderTakesThemForOne)
{
    const QString text = QString::fromStdString(GetParam().text);
    const JsonNameLook look = LookAtJsonNames(text);
    EXPECT_FALSE(look.refused);
    const QVariantMap members = JsonToVariantMap(text);
    if (GetParam().repeated.isNull()) {
        EXPECT_FALSE(look.repeated) << look.repeated->toStdString();
        EXPECT_EQ(members.size(), 3);
        return;
    }
    ASSERT_TRUE(look.repeated);
    EXPECT_EQ(*look.repeated, GetParam().repeated);
    EXPECT_TRUE(members.isEmpty());
}

const std::string kBom = kByteOrderMark;

INSTANTIATE_TEST_SUITE_P(
    Names, JsonNamePairs,
    ::testing::Values(NamePair{"EscapedThenRawByteOrderMark",
                               "{\"\\ufeffstatus\":true,\"" + kBom + "status\":false,\"x\":1}", "status"},
                      NamePair{"RawThenEscapedByteOrderMark",
                               "{\"" + kBom + "status\":false,\"\\ufeffstatus\":true,\"x\":1}",
                               QChar(0xFEFF) + QString("status")},
                      NamePair{"RawByteOrderMarkThenNone",
                               "{\"" + kBom + "status\":false,\"status\":true,\"x\":1}", "status"},
                      NamePair{"EscapedLetter", "{\"status\":false,\"\\u0073tatus\":true,\"x\":1}", "status"},
                      NamePair{"EscapedByteOrderMarkAndNone",
                               "{\"\\ufeffstatus\":true,\"status\":false,\"x\":1}", QString()},
                      NamePair{"OneAndTwoRawByteOrderMarks",
                               "{\"" + kBom + "a\":1,\"" + kBom + kBom + "a\":2,\"x\":1}", QString()},
                      NamePair{"AByteOrderMarkInside", "{\"a" + kBom + "b\":1,\"ab\":2,\"x\":1}", QString()},
                      NamePair{"DifferentHalvesOfCharacters", "{\"\\ud800\":1,\"\\udc00\":2,\"x\":1}",
                               QString()}),
    [](const ::testing::TestParamInfo<NamePair>& info) { return std::string(info.param.name); });

// A text nested deeper than Qt's reader reads is refused at the reader's limit, not looked at to
// its end.
TEST(JsonNames, ALookStopsWhereTheReaderStops)
{
    const auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "{\"a\":";
        text += "1";
        for (int i = 0; i < levels; ++i)
            text += "}";
        return QString::fromStdString(text);
    };
    EXPECT_FALSE(LookAtJsonNames(nested(1024)).refused);
    EXPECT_EQ(JsonToVariantMap(nested(1024)).size(), 1);
    EXPECT_TRUE(LookAtJsonNames(nested(1025)).refused);
    EXPECT_TRUE(JsonToVariantMap(nested(1025)).isEmpty());
    std::optional<QString> repeated;
    EXPECT_TRUE(JsonToLastMembers(nested(1025), {}, repeated).isEmpty());
}

// Of the members of one name the last counts, in any object but where a strict name repeats at the
// top: there no value counts.
TEST(JsonNames, TheLastMemberOfANameCounts)
{
    std::optional<QString> repeated;
    const QVariantMap members = JsonToLastMembers(
        "{\"status\":true,\"meta\":{\"a\":[1],\"a\":[2],\"b\":{\"c\":1,\"c\":{\"d\":2},\"c\":{\"d\":3}}},"
        "\"x\":{\"y\":{\"y\":1,\"y\":2}},\"x\":[3],\"data\":\"d\"}",
        {"status", "data"}, repeated);
    EXPECT_FALSE(repeated);
    EXPECT_EQ(members.value("status").toBool(), true);
    EXPECT_EQ(members.value("meta").toMap().value("a").toList(), QVariantList{2});
    EXPECT_EQ(members.value("meta").toMap().value("b").toMap().value("c").toMap().value("d").toInt(), 3);
    EXPECT_EQ(members.value("x").toList(), QVariantList{3});
    EXPECT_EQ(members.value("data").toString(), "d");

    EXPECT_TRUE(JsonToLastMembers("{\"status\":false,\"status\":true}", {"status"}, repeated).isEmpty());
    EXPECT_EQ(repeated, QString("status"));
    EXPECT_TRUE(
        JsonToLastMembers("{\"" + QString::fromUtf8(kByteOrderMark) + "status\":false,\"status\":true}",
                          {"status"}, repeated)
            .isEmpty());
    EXPECT_EQ(repeated, QString("status"));
    EXPECT_EQ(JsonToLastMembers("{\"status\":false,\"status\":true}", {"data"}, repeated).value("status"),
              true);
    EXPECT_FALSE(repeated);
}

// A text that is no JSON stays none where the part that is none is a replaced member.
TEST(JsonNames, AReplacedMemberThatIsNoneMakesTheTextNone)
{
    std::optional<QString> repeated;
    for (const char* text : {"{\"a\":[1,,2],\"a\":2}", "{\"a\":{\"b\":1 \"b\":2},\"a\":2}",
                             "{\"a\":1 \"a\":2}", "{\"a\":{\"\\u12\":1},\"a\":2}", "{\"a\":[1],\"a\":2,}"}) {
        EXPECT_TRUE(JsonToLastMembers(text, {}, repeated).isEmpty()) << text;
        EXPECT_FALSE(repeated) << text;
    }
}

// Peak resident memory of the process while the work runs, above what it held before; -1 where the
// peak cannot be reset.
long PeakGrowthKiB(const std::function<void()>& work)
{
    const auto status = [](const std::string& name) {
        std::ifstream file("/proc/self/status");
        std::string line;
        while (std::getline(file, line)) {
            if (line.compare(0, name.size() + 1, name + ":") == 0)
                return std::stol(line.substr(name.size() + 1));
        }
        return -1L;
    };
    // "5" sets the peak back to what the process holds now.
    std::ofstream clear("/proc/self/clear_refs");
    if (!(clear << "5" << std::flush))
        return -1;
    const long before = status("VmRSS");
    work();
    return status("VmHWM") - before;
}

// A number as the text writes it, where a double may hold another: only the object at the top is
// looked at, and of members of one name the last.
TEST(JsonNames, TheTopMembersNumberIsReadAsWritten)
{
    const auto numberOf = [](const char* text) {
        return JsonTopNumberText(QString::fromUtf8(text), QStringLiteral("jobId")).value_or("(none)");
    };
    EXPECT_EQ(numberOf(R"({"jobId" :  4711.00000000000001 })"), "4711.00000000000001");
    EXPECT_EQ(numberOf(R"({"a":{"jobId":1},"b":"\"jobId\":2","jobId":-9.5e+3})"), "-9.5e+3");
    EXPECT_EQ(numberOf(R"({"jobId":1,"jobId":9007199254740993})"), "9007199254740993");
    EXPECT_EQ(numberOf(R"({"jobId":"4711"})"), "(none)");
    EXPECT_EQ(numberOf(R"({"a":{"jobId":1}})"), "(none)");
    EXPECT_EQ(numberOf(R"([{"jobId":1}])"), "(none)");
}

// The sanitizers keep freed buffers resident (AddressSanitizer's quarantine) or add their shadow of
// the memory used, so there the peak tells nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPeakTellsTheCost = false;
#else
constexpr bool kPeakTellsTheCost = true;
#endif

// A look at the names keeps its memory near the text's size: nested objects deeper than the reader
// reads once cost some 50 bytes of memory per byte of text.
TEST(JsonNames, DeepNestingCostsMemoryNearTheTextsSize)
{
    std::string nested;
    while (nested.size() < (5u << 20))
        nested += "{\"a\":";
    const QString text = QString::fromStdString(nested);
    const std::vector<std::pair<const char*, std::function<void()>>> looks = {
        {"LookAtJsonNames", [&] { LookAtJsonNames(text); }},
        {"JsonToVariantMap", [&] { JsonToVariantMap(text); }},
        {"JsonToLastMembers",
         [&] {
             std::optional<QString> repeated;
             JsonToLastMembers(text, {"status"}, repeated);
         }},
    };
    for (const auto& [name, look] : looks) {
        const long growth = PeakGrowthKiB(look);
        if (growth < 0)
            GTEST_SKIP() << "the peak of resident memory cannot be reset here";
        // The text and its UTF-8 copy are 15 MiB.
        if (kPeakTellsTheCost) {
            EXPECT_LT(growth, 32 * 1024) << name << " grew by " << growth << " KiB";
        }
    }
}

}  // namespace
