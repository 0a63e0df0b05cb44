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
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kKnownOrigin = "http://known.example";
const char* const kNewOrigin = "https://page.example:8443";

// The helper's own store, where allowed origins are kept, separated by blanks.
QStringList StoredOrigins()
{
    QStringList origins;
    for (const QString& item : QSettings("Velmora", "Travok_Helper").value("AllowedOrigins").toStringList())
        origins << item.split(' ', Qt::SkipEmptyParts);
    return origins;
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

// The user's file cannot be written (a folder stands in its place, which stops root too): the origin is
// admitted for this run only, and the log warns that the choice is not kept.
TEST_F(OriginConsentTest, AllowAlwaysThatCannotBeStoredSaysSo)
{
    const std::string userFile = HelperSettings::UserFilePath().toStdString();
    std::filesystem::remove(userFile);
    std::filesystem::create_directories(userFile + "/in-the-way");
    const travok::testing::TemporaryFolder logs{"consent-log"};
    {
        TravokCommunication::ProcessLogWriter log(QString::fromStdString(logs.Path()), 0, "log.txt");
        RecordingPrompter prompter;
        OriginConsent consent({}, false, prompter.Prompter(), &log);
        EXPECT_FALSE(consent.Policy()->Admits(kNewOrigin));
        QCoreApplication::processEvents();
        ASSERT_EQ(prompter.answers.size(), 1u);
        prompter.answers.front()(OriginAnswer::Allow);
        EXPECT_TRUE(consent.Policy()->Admits(kNewOrigin));
    }
    std::filesystem::remove_all(userFile);
    std::ifstream file(logs.Path() + "/log.txt");
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(
        log.find("[WARNING] The user allowed " + std::string(kNewOrigin)
                 + " to use the helper, but the setting \"AllowedOrigins\" could not be stored in " + userFile
                 + ": it cannot be read (it is a folder, no regular file): the choice is kept only until "
                   "the helper ends"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find("[INFO] The user allowed"), std::string::npos) << log;
}

TEST_F(OriginConsentTest, WhatNoBrowserSendsForAPageIsRefusedWithoutAQuestion)
{
    RecordingPrompter prompter;
    OriginConsent consent({}, false, prompter.Prompter(), nullptr);
    for (const char* origin : {"null", "file://", "http://page.example/path", "http://user@page.example",
                               "http://page.example:80", "ftp://page.example", "page.example", ""})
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
