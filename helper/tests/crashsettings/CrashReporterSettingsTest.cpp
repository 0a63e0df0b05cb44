#include "helper/crashsettings/CrashReporterSettings.h"

#include "testing/TemporaryFolder.h"
#include "testing/TypedReporterSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include <ostream>
#include <string>

namespace {

using namespace CrashReporterSettings;
using travok::testing::TypeReporterSettings;

struct BehaviorCase {
    const char* name;
    QString stored;
    QString expected;
};

void PrintTo(const BehaviorCase& c, std::ostream* out)
{
    *out << c.name;
}

class NormalizeReporterBehaviorTest : public ::testing::TestWithParam<BehaviorCase> {};

TEST_P(NormalizeReporterBehaviorTest, MapsOlderTextsOnly)
{
    EXPECT_EQ(NormalizeReporterBehavior(GetParam().stored), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NormalizeReporterBehaviorTest,
    ::testing::Values(BehaviorCase{"AskUserLong", "Ask user to send Crash Reports", "Ask user"},
                      BehaviorCase{"AlwaysLong", "Send Crash Reports", "Always"},
                      BehaviorCase{"NeverLong", "Don't send Crash Reports", "Never"},
                      BehaviorCase{"AskUser", "Ask user", "Ask user"},
                      BehaviorCase{"Always", "Always", "Always"}, BehaviorCase{"Never", "Never", "Never"},
                      BehaviorCase{"LongInLowerCase", "send crash reports", "send crash reports"},
                      BehaviorCase{"LongWithSpace", "Send Crash Reports ", "Send Crash Reports "},
                      BehaviorCase{"Unknown", "Sometimes", "Sometimes"}, BehaviorCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<BehaviorCase>& info) { return info.param.name; });

class CrashReporterSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    static void Clear()
    {
        QSettings settings(kOrganization, kApplication);
        settings.clear();
        settings.sync();
    }
};

TEST_F(CrashReporterSettingsTest, AbsentKeysReadAsTheirDefaults)
{
    EXPECT_EQ(GetCrashReporterSetting(kReporterBehavior, kAskUser).toString(), "Ask user");
    EXPECT_EQ(GetCrashReporterSetting(kEmailForCrashReport, QString()).toString(), "");
    QVariant disabled = GetCrashReporterSetting(kDisableCrashHandler, false);
    EXPECT_EQ(disabled.type(), QVariant::Bool);
    EXPECT_FALSE(disabled.toBool());
}

TEST_F(CrashReporterSettingsTest, StoredValuesWinOverDefaultsAndLiveInTheReportersDomain)
{
    SetCrashReporterSetting(kReporterBehavior, kNever);
    SetCrashReporterSetting(kEmailForCrashReport, "user@example.org");
    SetCrashReporterSetting(kDisableCrashHandler, true);

    EXPECT_EQ(GetCrashReporterSetting(kReporterBehavior, kAskUser).toString(), "Never");
    EXPECT_EQ(GetCrashReporterSetting(kEmailForCrashReport, QString()).toString(), "user@example.org");
    EXPECT_TRUE(GetCrashReporterSetting(kDisableCrashHandler, false).toBool());

    QString file =
        QString::fromStdString(travok::testing::TestHome()) + "/.config/Velmora/VelmoraCrashReporter.conf";
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    QSettings direct(file, QSettings::IniFormat);
    EXPECT_EQ(direct.value(kReporterBehavior).toString(), "Never");
}

TEST_F(CrashReporterSettingsTest, AnOlderStoredBehaviourIsReadAsIsAndMappedByTheCaller)
{
    SetCrashReporterSetting(kReporterBehavior, kAlwaysLong);
    QString stored = GetCrashReporterSetting(kReporterBehavior, kAskUser).toString();
    EXPECT_EQ(stored, "Send Crash Reports");
    EXPECT_EQ(NormalizeReporterBehavior(stored), "Always");
}

struct TypedCase {
    const char* name;
    const char* typed;     // what follows "CrashUploadPassword=" on its line
    const char* expected;  // null: the value cannot be read as text
};

void PrintTo(const TypedCase& c, std::ostream* out)
{
    *out << c.name;
}

class TypedTextSetting : public CrashReporterSettingsTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedTextSetting, IsReadAsTypedOrSaysItCannotBe)
{
    const std::string file =
        TypeReporterSettings(std::string("CrashUploadPassword=") + GetParam().typed + "\n");
    const TypedSettingText read = GetCrashReporterText(kCrashUploadPassword, "built-in");
    if (GetParam().expected != nullptr) {
        EXPECT_EQ(read.text.toStdString(), GetParam().expected);
        EXPECT_EQ(read.problem.toStdString(), "");
        return;
    }
    EXPECT_EQ(read.text, "built-in");
    EXPECT_EQ(read.problem.toStdString(),
              "the setting \"CrashUploadPassword\" in " + file
                  + " could not be read as text: write a value with \";\" or \",\" in double quotes, a quote in "
                    "it as \\\" and a backslash as \\\\");
}

INSTANTIATE_TEST_SUITE_P(Values, TypedTextSetting,
                         ::testing::Values(TypedCase{"Plain", "secret", "secret"}, TypedCase{"Empty", "", ""},
                                           TypedCase{"SemicolonTypedByHand", "sec;ret", "sec;ret"},
                                           TypedCase{"CommaTypedByHand", "Never, please", "Never, please"},
                                           TypedCase{"BlanksAroundAreDropped", "  sec;ret  ", "sec;ret"},
                                           TypedCase{"QuotedAsQtWritesIt", "\"sec;ret\"", "sec;ret"},
                                           TypedCase{"QuotedWithAnEscapedQuote", "\"a\\\"b;c\"", "a\"b;c"},
                                           TypedCase{"EscapedBackslashAsQtWritesIt", "a\\\\b", "a\\b"},
                                           TypedCase{"QuotedPartThenSemicolon", "\"sec\";ret", nullptr},
                                           TypedCase{"BackslashAndSemicolon", "a\\b;c", nullptr},
                                           TypedCase{"QuotedListOfTwo", "\"a\", \"b\"", nullptr},
                                           TypedCase{"ByteArrayForm", "@ByteArray(secret)", nullptr}),
                         [](const ::testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

TEST_F(CrashReporterSettingsTest, TypedBehaviourWithACommaIsNoList)
{
    TypeReporterSettings("ReporterBehavior=Never, please\n");
    EXPECT_EQ(GetCrashReporterText(kReporterBehavior, kAskUser).text, "Never, please");
}

TEST_F(CrashReporterSettingsTest, AbsentTextSettingIsItsDefault)
{
    const TypedSettingText read = GetCrashReporterText(kEmailForCrashReport, "none");
    EXPECT_EQ(read.text, "none");
    EXPECT_EQ(read.problem, "");
}

// What the program writes itself reads back whole, whatever it holds.
TEST_F(CrashReporterSettingsTest, WrittenTextsReadBackAsWritten)
{
    for (const char* text : {"sec;ret", "a, b", "a\\b", "q\"u;o", " blanks ", "@home", "x=y"}) {
        SetCrashReporterSetting(kCrashUploadPassword, QString::fromUtf8(text));
        const TypedSettingText read = GetCrashReporterText(kCrashUploadPassword, "built-in");
        EXPECT_EQ(read.text.toStdString(), text);
        EXPECT_EQ(read.problem, "");
    }
}

}  // namespace
