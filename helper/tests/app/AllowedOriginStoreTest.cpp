// What "Allow always" writes into the user's own settings file: the origin joins the user's list, and
// every other byte the user typed stays where it was.

#include "helper/app/HelperSettings.h"
#include "helper/tests/jobs/JobTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct StoredFile {
    const char* name;
    QByteArray before;
    QByteArray after;
    QString read;  // the list as Qt reads the file afterwards, its texts joined by "|"
};

void PrintTo(const StoredFile& stored, std::ostream* out)
{
    *out << stored.name;
}

class AllowedOriginStore : public ::testing::TestWithParam<StoredFile> {
protected:
    void SetUp() override { jobtests::EnsureApplication(); }
    void TearDown() override { QFile::remove(HelperSettings::UserFilePath()); }
};

TEST_P(AllowedOriginStore, AddsTheOriginAndKeepsWhatTheUserWrote)
{
    const QString file = HelperSettings::UserFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(GetParam().before);
    written.close();

    ASSERT_EQ(HelperSettings::StoreAllowedOrigin("https://b.test"), "");
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll().toStdString(), GetParam().after.toStdString());
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("AllowedOrigins").toStringList().join('|'),
              GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AllowedOriginStore,
    ::testing::Values(
        // A note after the list, as Qt reads it: it stays a note, out of the value.
        StoredFile{"NoteAfterTheList", "[General]\nAllowedOrigins=https://a.test ; our portal\n",
                   "[General]\nAllowedOrigins=https://a.test https://b.test ; our portal\n",
                   "https://a.test https://b.test"},
        StoredFile{"NoteAfterAQuotedList",
                   "[General]\r\nAllowedOrigins=\"https://a.test, https://c.test\";old: https://d.test\r\n",
                   "[General]\r\nAllowedOrigins=\"https://a.test, https://c.test\", https://b.test;old: "
                   "https://d.test\r\n",
                   "https://a.test, https://c.test|https://b.test"},
        // The entries there keep their bytes, also one that is no UTF-8.
        StoredFile{
            "ByteThatIsNoUtf8", "[General]\nAllowedOrigins=https://caf\xE9.test, https://ok.test ; portal\n",
            "[General]\nAllowedOrigins=https://caf\xE9.test, https://ok.test https://b.test ; portal\n",
            "https://caf\u00E9.test|https://ok.test https://b.test"},
        StoredFile{"NoteAlone", "[General]\nAllowedOrigins= ; none yet\n",
                   "[General]\nAllowedOrigins=https://b.test ; none yet\n", "https://b.test"},
        // Qt passes over a byte order mark at the start: the file keeps it there, and one [General].
        StoredFile{"ByteOrderMarkBeforeTheHeader", "\xEF\xBB\xBF[General]\nDebugLogging=1\n",
                   "\xEF\xBB\xBF[General]\nAllowedOrigins=https://b.test\nDebugLogging=1\n",
                   "https://b.test"},
        StoredFile{"ByteOrderMarkWithoutAHeader",
                   "\xEF\xBB\xBF"
                   "DebugLogging=1\n",
                   "\xEF\xBB\xBF[General]\nAllowedOrigins=https://b.test\nDebugLogging=1\n",
                   "https://b.test"},
        StoredFile{"ByteOrderMarkBeforeTheList", "\xEF\xBB\xBF[General]\r\nAllowedOrigins=https://a.test\r\n",
                   "\xEF\xBB\xBF[General]\r\nAllowedOrigins=https://a.test https://b.test\r\n",
                   "https://a.test https://b.test"}),
    [](const ::testing::TestParamInfo<StoredFile>& info) { return std::string(info.param.name); });

// A quote that does not close on the list's line makes Qt read the lines below into the list: a new
// list there would take the other settings, sections and notes along. The file stays as it is, and why
// is said with the line.
TEST(AllowedOriginStoreRefusal, AListWhoseQuoteRunsOnIsLeftAsItIs)
{
    jobtests::EnsureApplication();
    const QString file = HelperSettings::UserFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    const QByteArray typed =
        "[General]\nAllowedOrigins=\"https://a.test ; our portal\nDebugLogging=1\nAllowAnyOrigin=false\n\n"
        "[Other]\nk=v\n; end of file notes\n";
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(typed);
    written.close();

    const QString why = HelperSettings::StoreAllowedOrigin("https://new.test");
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll().toStdString(), typed.toStdString());
    EXPECT_EQ(why, "the setting \"AllowedOrigins\" could not be stored in " + file
                       + ": line 2: a quote in the value of \"AllowedOrigins\" never closes, so Qt reads "
                         "the rest of the file as that value; close that quote, writing one in the value as \\\"");
    QFile::remove(file);
}

}  // namespace
