#include "helper/crashsettings/CrashReporterSettings.h"

#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include <ostream>

namespace {

using namespace CrashReporterSettings;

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

}  // namespace
