// The helper's settings as its files give them: the user's and the system's files of both stores.

#include "helper/app/HelperSettings.h"
#include "helper/tests/app/SystemSettingsFolder.h"
#include "helper/tests/jobs/JobTestSupport.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using settingstest::SystemSettingsFolder;

class HelperSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        jobtests::EnsureApplication();
        QSettings("Velmora", "Travok_Helper").remove("AllowedOrigins");
    }
    void TearDown() override { QSettings("Velmora", "Travok_Helper").remove("AllowedOrigins"); }
};

// An earlier system folder wins for one value; the origins of all are joined.
TEST_F(HelperSettingsTest, TheEarlierSystemFolderWinsForOneValue)
{
    const SystemSettingsFolder system;
    system.WriteSession("[General]\nDebugLogging=3\nAllowedOrigins=https://session.example\n");
    system.Write("[General]\nDebugLogging=5\nAllowedOrigins=https://admin.example\n");
    EXPECT_EQ(HelperSettings::ReadDebugLogging(), 3u);
    EXPECT_EQ(HelperSettings::ReadAllowedOrigins().origins,
              (std::vector<std::string>{"https://session.example", "https://admin.example"}));
}

// The administrator's list is in the system's file; the user allows one more origin. The user's file
// gets that origin only, so that what the administrator lists later, or takes away, holds for this
// user too.
TEST_F(HelperSettingsTest, AStoredOriginLeavesTheAdministratorsListInTheSystemsFile)
{
    const SystemSettingsFolder system;
    system.Write("[General]\nAllowedOrigins=\"https://admin-one.example, https://admin-two.example\"\n");
    EXPECT_EQ(HelperSettings::ReadAllowedOrigins().origins,
              (std::vector<std::string>{"https://admin-one.example", "https://admin-two.example"}));
    ASSERT_TRUE(HelperSettings::StoreAllowedOrigin("https://page.example:8443"));
    EXPECT_EQ(QSettings("Velmora", "Travok_Helper").value("AllowedOrigins").toStringList(),
              QStringList{"https://page.example:8443"});

    system.Write("[General]\nAllowedOrigins=https://admin-two.example https://admin-three.example\n");
    EXPECT_EQ(HelperSettings::ReadAllowedOrigins().origins,
              (std::vector<std::string>{"https://page.example:8443", "https://admin-two.example",
                                        "https://admin-three.example"}));
}

// Browsers send an origin without the scheme's default port and without a path, in lower case and
// with an international host in its ASCII form: each entry is brought to that form, and one that can
// be no origin is named with its file.
TEST_F(HelperSettingsTest, EntriesAreBroughtToTheFormBrowsersSend)
{
    const SystemSettingsFolder system;
    system.Write(
        "[General]\nAllowedOrigins=https://dflt.test:443, http://plain.test:80, "
        "https://path.test:8443/app/index.html, tws.bare.test, https://idn-bücher.test, "
        "HTTPS://Upper.TEST/, http://[::1]:8080/, https://user@userinfo.test?page=1#top, "
        "ftp://files.test, https://straße.test\n");
    const HelperSettings::AllowedOrigins allowed = HelperSettings::ReadAllowedOrigins();
    EXPECT_EQ(allowed.origins,
              (std::vector<std::string>{"https://dflt.test", "http://plain.test", "https://path.test:8443",
                                        "https://xn--idn-bcher-u9a.test", "https://upper.test",
                                        "http://[::1]:8080", "https://userinfo.test",
                                        // As browsers map it now, not as "strasse".
                                        "https://xn--strae-oqa.test"}));
    ASSERT_EQ(allowed.unusable.size(), 2u);
    EXPECT_EQ(allowed.unusable[0].entry, "tws.bare.test");
    EXPECT_EQ(allowed.unusable[1].entry, "ftp://files.test");
    EXPECT_EQ(allowed.unusable[0].file.toStdString(), system.FilePath());
}

// A value continued onto the next line with a backslash at its end is one value, as Qt reads it; the
// line after it belongs to it, whatever it holds.
TEST_F(HelperSettingsTest, AValueContinuedOnTheNextLineIsJoined)
{
    const SystemSettingsFolder system;
    system.Write(
        "[General]\nAllowedOrigins=https://cont.test\\\n https://cont2.test \\\r\n"
        "https://cont3.test\nDebugLogging=4\n");
    EXPECT_EQ(HelperSettings::ReadAllowedOrigins().origins,
              (std::vector<std::string>{"https://cont.test", "https://cont2.test", "https://cont3.test"}));
    EXPECT_EQ(HelperSettings::ReadDebugLogging(), 4u);
}

// The user's own entry in another form than the browser's is the same origin: it is not stored twice.
TEST_F(HelperSettingsTest, AnOriginIsNotStoredAgainInAnotherForm)
{
    QSettings("Velmora", "Travok_Helper").setValue("AllowedOrigins", "https://Page.example:443/");
    ASSERT_TRUE(HelperSettings::StoreAllowedOrigin("https://page.example"));
    EXPECT_EQ(QSettings("Velmora", "Travok_Helper").value("AllowedOrigins").toString(),
              "https://Page.example:443/");
}

}  // namespace
