// The user's consent to web pages of an origin, with a prompter that answers as each case says.

#include "helper/app/HelperSettings.h"
#include "helper/app/OriginConsent.h"
#include "helper/tests/jobs/JobTestSupport.h"
#include "testing/TemporaryFolder.h"

#include <QCoreApplication>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kKnownOrigin = "http://known.example";
const char* const kNewOrigin = "https://page.example:8443";

// The helper's own store, where allowed origins are kept.
QStringList StoredOrigins()
{
    return QSettings("Velmora", "Travok_Helper").value("AllowedOrigins").toStringList();
}

// Records each question; the test answers it through its done callback.
struct RecordingPrompter {
    std::vector<QString> origins;
    std::vector<std::function<void(OriginAnswer)>> answers;
    bool onGuiThread = true;

    OriginPrompter Prompter()
    {
        return [this](const QString& origin, std::function<void(OriginAnswer)> done) {
            onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            origins.push_back(origin);
            answers.push_back(std::move(done));
        };
    }
};

// Asks as a server's I/O thread does.
bool AdmitsFromAnotherThread(OriginPolicy& policy, const std::string& origin)
{
    bool admitted = true;
    std::thread([&] { admitted = policy.Admits(origin); }).join();
    return admitted;
}

// The system's settings folder (/etc/xdg) in a temporary folder for the test's time.
class SystemSettingsFolder {
public:
    SystemSettingsFolder()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                           QString::fromStdString(mFolder.Path()));
    }
    ~SystemSettingsFolder()
    {
        const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
        QSettings::setPath(
            QSettings::NativeFormat, QSettings::SystemScope,
            dirs.isEmpty() ? QStringLiteral("/etc/xdg") : dirs.split(QLatin1Char(':')).front());
    }
    void Write(const std::string& text) const
    {
        std::filesystem::create_directories(mFolder.Path() + "/Velmora");
        std::ofstream(mFolder.Path() + "/Velmora/Travok_Helper.conf", std::ios::trunc) << text;
    }

private:
    travok::testing::TemporaryFolder mFolder{"system-settings"};
};

class OriginConsentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        jobtests::EnsureApplication();
        QSettings("Velmora", "Travok_Helper").remove("AllowedOrigins");
    }
    void TearDown() override { QSettings("Velmora", "Travok_Helper").remove("AllowedOrigins"); }
};

struct ConsentCase {
    const char* name;
    OriginAnswer answer;
    bool admittedAfter;
};

std::string consent_case_name(const ::testing::TestParamInfo<ConsentCase>& info)
{
    return info.param.name;
}

class OriginConsentAnswerTest : public OriginConsentTest,
                                public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(OriginConsentAnswerTest, OneQuestionPerOriginWhoseAnswerHolds)
{
    const ConsentCase& c = GetParam();
    RecordingPrompter prompter;
    OriginConsent consent({kKnownOrigin}, false, prompter.Prompter(), nullptr);
    OriginPolicy& policy = *consent.Policy();
    EXPECT_TRUE(AdmitsFromAnotherThread(policy, "http://KNOWN.example"));

    // Refused at once while the question waits for the user, asked only once.
    EXPECT_FALSE(AdmitsFromAnotherThread(policy, kNewOrigin));
    EXPECT_FALSE(AdmitsFromAnotherThread(policy, kNewOrigin));
    QCoreApplication::processEvents();
    ASSERT_EQ(prompter.origins, std::vector<QString>{kNewOrigin});
    EXPECT_TRUE(prompter.onGuiThread);

    prompter.answers.front()(c.answer);
    EXPECT_EQ(AdmitsFromAnotherThread(policy, kNewOrigin), c.admittedAfter);
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter.origins.size(), 1u) << "asked again";
    const QStringList expected = c.admittedAfter ? QStringList{kNewOrigin} : QStringList{};
    EXPECT_EQ(StoredOrigins(), expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, OriginConsentAnswerTest,
                         ::testing::Values(ConsentCase{"Allow", OriginAnswer::Allow, true},
                                           ConsentCase{"Deny", OriginAnswer::Deny, false},
                                           ConsentCase{"NoDisplay", OriginAnswer::NoDisplay, false}),
                         consent_case_name);

// A page can send many origins (frames of its subdomains): one question is open at a time, the
// others are refused without one and asked about when they call again, and only a few are asked
// about in one run.
TEST_F(OriginConsentTest, AFloodOfOriginsIsAskedAboutOneAtATimeAndOnlyAFewTimes)
{
    RecordingPrompter prompter;
    OriginConsent consent({}, false, prompter.Prompter(), nullptr);
    OriginPolicy& policy = *consent.Policy();
    std::vector<QString> flood;
    for (int i = 0; i < 15; ++i)
        flood.push_back(QString("https://frame%1.page.example").arg(i));
    const auto callAll = [&] {
        for (const QString& origin : flood)
            EXPECT_FALSE(AdmitsFromAnotherThread(policy, origin.toStdString())) << origin.toStdString();
        QCoreApplication::processEvents();
    };
    callAll();
    ASSERT_EQ(prompter.origins, std::vector<QString>{flood[0]});
    // Each answer lets the next origin that calls again be asked.
    for (std::size_t answered = 0; answered < prompter.answers.size(); ++answered) {
        callAll();
        EXPECT_EQ(prompter.origins.size(), answered + 1) << "a second question while one is open";
        prompter.answers[answered](OriginAnswer::Deny);
        callAll();
    }
    ASSERT_EQ(prompter.origins.size(), OriginConsent::kMaxQuestionsPerRun);
    EXPECT_EQ(prompter.origins,
              std::vector<QString>(flood.begin(), flood.begin() + OriginConsent::kMaxQuestionsPerRun));
    EXPECT_EQ(StoredOrigins(), QStringList());
}

// An allowed origin joins those already stored, whichever store they came from.
TEST_F(OriginConsentTest, AllowedOriginJoinsTheStoredOnes)
{
    QSettings("Velmora", "Travok_Helper").setValue("AllowedOrigins", kKnownOrigin);
    RecordingPrompter prompter;
    OriginConsent consent({kKnownOrigin}, false, prompter.Prompter(), nullptr);
    EXPECT_FALSE(consent.Policy()->Admits(kNewOrigin));
    QCoreApplication::processEvents();
    ASSERT_EQ(prompter.answers.size(), 1u);
    prompter.answers.front()(OriginAnswer::Allow);
    EXPECT_EQ(StoredOrigins(), (QStringList{kKnownOrigin, kNewOrigin}));
}

// The administrator's list is in the system's file; the user allows one more origin. The user's file
// gets that origin only, so that what the administrator lists later, or takes away, holds for this
// user too.
TEST_F(OriginConsentTest, AllowAlwaysKeepsTheAdministratorsListInTheSystemsFile)
{
    const SystemSettingsFolder system;
    system.Write("[General]\nAllowedOrigins=\"https://admin-one.example, https://admin-two.example\"\n");
    const std::vector<std::string> atStart = HelperSettings::ReadAllowedOrigins();
    EXPECT_EQ(atStart, (std::vector<std::string>{"https://admin-one.example", "https://admin-two.example"}));
    RecordingPrompter prompter;
    OriginConsent consent(atStart, false, prompter.Prompter(), nullptr);
    EXPECT_FALSE(consent.Policy()->Admits(kNewOrigin));
    QCoreApplication::processEvents();
    ASSERT_EQ(prompter.answers.size(), 1u);
    prompter.answers.front()(OriginAnswer::Allow);
    EXPECT_EQ(StoredOrigins(), QStringList{kNewOrigin});

    system.Write("[General]\nAllowedOrigins=https://admin-two.example https://admin-three.example\n");
    EXPECT_EQ(
        HelperSettings::ReadAllowedOrigins(),
        (std::vector<std::string>{kNewOrigin, "https://admin-two.example", "https://admin-three.example"}));
}

TEST_F(OriginConsentTest, WhatNoBrowserSendsForAPageIsRefusedWithoutAQuestion)
{
    RecordingPrompter prompter;
    OriginConsent consent({}, false, prompter.Prompter(), nullptr);
    for (const char* origin : {"null", "file://", "http://page.example/path", "http://user@page.example",
                               "ftp://page.example", "page.example", ""})
        EXPECT_FALSE(consent.Policy()->Admits(origin)) << origin;
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter.origins, std::vector<QString>());
}

TEST_F(OriginConsentTest, AnyOriginIsAdmittedWithoutAQuestionWhenSoSet)
{
    RecordingPrompter prompter;
    OriginConsent consent({}, true, prompter.Prompter(), nullptr);
    EXPECT_TRUE(consent.Policy()->Admits(kNewOrigin));
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter.origins, std::vector<QString>());
}

}  // namespace
