/*
 * Tests the crash reporter's settings functions. Reads fall back to the defaults passed in, and
 * NormalizeReporterBehavior maps the older behaviour texts. GetCrashReporterText reads hand-typed
 * INI values, giving either the text or a problem naming the file and why. SetCrashReporterSetting
 * stores a value, changing only the key's line or leaving the file as it was and returning the
 * reason. The fixture empties the reporter's QSettings domain around each test, so no test sees
 * another's values. TypeReporterSettings writes a file under "[General]" and returns its path,
 * which the expected messages quote.
 */
#include "helper/crashsettings/CrashReporterSettings.h"

#include "testing/TemporaryFolder.h"
#include "testing/TypedReporterSettings.h"
#include "testing/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

namespace {

using namespace CrashReporterSettings;
using travok::testing::TypeReporterSettings;

// One case for NormalizeReporterBehavior: name becomes the test's name, stored is the text given
// in, expected what must come out.
struct BehaviorCase {
    const char* name;
    QString stored;
    QString expected;
};

// Lets gtest show a failing case by its name rather than by the bytes of its fields.
void PrintTo(const BehaviorCase& c, std::ostream* out)
{
    *out << c.name;
}

class NormalizeReporterBehaviorTest : public ::testing::TestWithParam<BehaviorCase> {};

TEST_P(NormalizeReporterBehaviorTest, MapsOlderTextsOnly)
{
    // Only the three older long texts, matched exactly, are mapped; a change of case or a trailing
    // blank leaves a text as it is, as does an unknown or empty text.
    EXPECT_EQ(NormalizeReporterBehavior(GetParam().stored), GetParam().expected);
}

// The name lambda turns each case's name into the test's name, so names must be unique and usable
// as identifiers.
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

// Base for every test here that touches stored settings; the parameterised fixtures below derive
// from it to get the same clearing.
class CrashReporterSettingsTest : public ::testing::Test {
protected:
    // Clearing both before and after means a test starts with no stored values and leaves none for
    // the next.
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    static void Clear()
    {
        // Opened with the same organisation and application constants the settings functions use,
        // so this is the reporter's own file.
        QSettings settings(kOrganization, kApplication);
        settings.clear();
        // sync puts the cleared state on disk at once, so code that opens its own QSettings or
        // reads the file finds it empty.
        settings.sync();
    }
};

TEST_F(CrashReporterSettingsTest, AbsentKeysReadAsTheirDefaults)
{
    // Nothing is stored, so each read returns exactly the default it was given.
    EXPECT_EQ(GetCrashReporterSetting(kReporterBehavior, kAskUser).toString(), "Ask user");
    EXPECT_EQ(GetCrashReporterSetting(kEmailForCrashReport, QString()).toString(), "");
    QVariant disabled = GetCrashReporterSetting(kDisableCrashHandler, false);
    // A bool default comes back as a bool QVariant, not as text.
    EXPECT_EQ(disabled.type(), QVariant::Bool);
    EXPECT_FALSE(disabled.toBool());
}

TEST_F(CrashReporterSettingsTest, StoredValuesWinOverDefaultsAndLiveInTheReportersDomain)
{
    // Three values of three kinds are stored, then each read must return the stored value instead
    // of its default.
    SetCrashReporterSetting(kReporterBehavior, kNever);
    SetCrashReporterSetting(kEmailForCrashReport, "user@example.org");
    SetCrashReporterSetting(kDisableCrashHandler, true);

    EXPECT_EQ(GetCrashReporterSetting(kReporterBehavior, kAskUser).toString(), "Never");
    EXPECT_EQ(GetCrashReporterSetting(kEmailForCrashReport, QString()).toString(), "user@example.org");
    EXPECT_TRUE(GetCrashReporterSetting(kDisableCrashHandler, false).toBool());

    // The file is opened directly under the test home, proving the values went to the reporter's
    // own INI file and not elsewhere.
    QString file =
        QString::fromStdString(travok::testing::TestHome()) + "/.config/Velmora/VelmoraCrashReporter.conf";
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    QSettings direct(file, QSettings::IniFormat);
    EXPECT_EQ(direct.value(kReporterBehavior).toString(), "Never");
}

TEST_F(CrashReporterSettingsTest, AnOlderStoredBehaviourIsReadAsIsAndMappedByTheCaller)
{
    // The long form is stored as it is; reading returns it unchanged, and only
    // NormalizeReporterBehavior turns it into "Always".
    SetCrashReporterSetting(kReporterBehavior, kAlwaysLong);
    QString stored = GetCrashReporterSetting(kReporterBehavior, kAskUser).toString();
    EXPECT_EQ(stored, "Send Crash Reports");
    EXPECT_EQ(NormalizeReporterBehavior(stored), "Always");
}

// One hand-typed value of CrashUploadPassword and what reading it must give.
struct TypedCase {
    const char* name;
    const char* typed;     // what follows "CrashUploadPassword=" on its line
    const char* expected;  // null: the value cannot be read as text
    // The advice closing the problem message; most refused cases share it, and the others give
    // their own.
    const char* why =
        "write a value with \";\" or \",\" in double quotes, a quote in it as \\\" and a "
        "backslash as \\\\";
};

void PrintTo(const TypedCase& c, std::ostream* out)
{
    *out << c.name;
}

class TypedTextSetting : public CrashReporterSettingsTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedTextSetting, IsReadAsTypedOrSaysItCannotBe)
{
    // Each case rewrites the file with just this one line; the returned path appears in the
    // expected problem text.
    const std::string file =
        TypeReporterSettings(std::string("CrashUploadPassword=") + GetParam().typed + "\n");
    // "built-in" is the fallback, so a refused value is recognisable by it.
    const TypedSettingText read = GetCrashReporterText(kCrashUploadPassword, "built-in");
    // A readable case must give its text and an empty problem.
    if (GetParam().expected != nullptr) {
        EXPECT_EQ(read.text.toStdString(), GetParam().expected);
        EXPECT_EQ(read.problem.toStdString(), "");
        return;
    }
    // A refused case gives the fallback and a message made of the key, the file, and the case's
    // reason.
    EXPECT_EQ(read.text, "built-in");
    EXPECT_EQ(read.problem.toStdString(), "the setting \"CrashUploadPassword\" in " + file
                                              + " could not be read as text: " + GetParam().why);
}

// For example, "  sec;ret  " loses its outer blanks, giving "sec;ret". "\"sec\";ret" has text
// after a closed quote and is refused. A line ending in a backslash takes the next line in, so
// "ab\\\n  c;d" gives "ab  c;d". A ";" after a blank or a tab starts a comment, so "sec\t;ret"
// gives "sec".
INSTANTIATE_TEST_SUITE_P(
    Values, TypedTextSetting,
    ::testing::Values(
        TypedCase{"Plain", "secret", "secret"}, TypedCase{"Empty", "", ""},
        TypedCase{"SemicolonTypedByHand", "sec;ret", "sec;ret"},
        TypedCase{"CommaTypedByHand", "Never, please", "Never, please"},
        TypedCase{"BlanksAroundAreDropped", "  sec;ret  ", "sec;ret"},
        TypedCase{"QuotedAsQtWritesIt", "\"sec;ret\"", "sec;ret"},
        TypedCase{"QuotedWithAnEscapedQuote", "\"a\\\"b;c\"", "a\"b;c"},
        TypedCase{"EscapedBackslashAsQtWritesIt", "a\\\\b", "a\\b"},
        TypedCase{"QuotedPartThenSemicolon", "\"sec\";ret", nullptr},
        TypedCase{"BackslashAndSemicolon", "a\\b;c", nullptr},
        TypedCase{"QuotedListOfTwo", "\"a\", \"b\"", nullptr},
        TypedCase{"ByteArrayForm", "@ByteArray(secret)", nullptr,
                  "Qt reads \"@ByteArray(secret)\" as a value of another type, no text; write a text that "
                  "starts with \"@\" with \"@@\""},
        // Qt's own forms of a text: its type named, and escapes by octal codes.
        TypedCase{"StringForm", "@String(127.0.0.1)", "127.0.0.1"},
        TypedCase{"OctalEscape", "N\\145ver", "Never"},
        TypedCase{"QuotedOctalEscape", "\"N\\145ver;\"", "Never;"},
        TypedCase{"Utf8Letters", "p\xC3\xA4sswort", "p\xC3\xA4sswort"},
        TypedCase{"Utf8LettersAndSemicolon", "p\xC3\xA4ss;wort", "p\xC3\xA4ss;wort"},
        TypedCase{"NoUtf8", "p\xE4sswort", nullptr, "its bytes are no UTF-8 text"},
        TypedCase{"EscapedSemicolon", "a\\;b", nullptr}, TypedCase{"StrayQuote", "\"a;b", nullptr},
        // Qt joins the next line to a value whose line ends with a backslash.
        TypedCase{"ContinuedOnTheNextLine", "ab\\\n  c;d", "ab  c;d"},
        TypedCase{"ContinuedAtTheEnd", "ab\\", "ab"}, TypedCase{"EscapedBackslashAtTheEnd", "ab\\\\", "ab\\"},
        TypedCase{"BackslashBeforeABlankAtTheEnd", "ab\\ ", nullptr},
        TypedCase{"BackslashAtTheEndAfterASemicolon", "a;b\\", nullptr},
        // A ";" at the start or after a blank starts a comment, as Qt reads it.
        TypedCase{"CommentAfterABlank", "secret ; the site's account", "secret"},
        TypedCase{"CommentAfterATab", "sec\t;ret", "sec"}, TypedCase{"CommentOnly", "; none yet", ""},
        TypedCase{"QuotedThenComment", "\"sec;ret\" ; the site's account", "sec;ret"},
        TypedCase{"QuotedBlankThenSemicolon", "\"sec \";ret", nullptr}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

// Qt's own forms of a text read as Qt reads them.
TEST_F(CrashReporterSettingsTest, QtsFormsOfATextReadAsForQt)
{
    // Each form must give no problem and exactly the text QSettings itself reads from the same
    // file, so both readers agree on these forms.
    for (const std::string typed : {"@String(127.0.0.1)", "N\\145ver", "\"N\\145ver;\"", "\\x4e\\?"}) {
        // Every pass overwrites the file, so earlier forms do not linger.
        const std::string file = TypeReporterSettings("CrashUploadHost=" + typed + "\n");
        const TypedSettingText read = GetCrashReporterText(kCrashUploadHost, "built-in");
        EXPECT_EQ(read.problem, "") << typed;
        EXPECT_EQ(
            read.text,
            QSettings(QString::fromStdString(file), QSettings::IniFormat).value(kCrashUploadHost).toString())
            << typed;
    }
}

TEST_F(CrashReporterSettingsTest, TypedBehaviourWithACommaIsNoList)
{
    // A comma in a typed value would make QSettings see a list; GetCrashReporterText returns the
    // whole line as one text.
    TypeReporterSettings("ReporterBehavior=Never, please\n");
    EXPECT_EQ(GetCrashReporterText(kReporterBehavior, kAskUser).text, "Never, please");
}

// A quote that does not close takes the lines below into its value, as Qt reads them (the port, read
// by Qt, among them): that setting is named, and the lines below set nothing.
TEST_F(CrashReporterSettingsTest, AStrayQuoteTakesTheLinesBelowAsForQt)
{
    // The quote opened on the first line never closes, so the two lines below belong to the
    // password's value.
    const std::string file = TypeReporterSettings(
        "CrashUploadPassword=\"a;b\nEmailForCrashReport=j\xC3\xBCrgen@example.org\nCrashUploadPort=2121\n");
    // The password is refused with a reason that tells how to close the quote.
    EXPECT_EQ(GetCrashReporterText(kCrashUploadPassword, "built-in").problem.toStdString(),
              "the setting \"CrashUploadPassword\" in " + file
                  + " could not be read as text: a quote in it does not close on its line, so Qt reads the "
                    "lines below into it; close the quote, writing one in the text as \\\"");
    // The email line is part of the password's value, so the key counts as absent: default text
    // and no problem of its own.
    const TypedSettingText email = GetCrashReporterText(kEmailForCrashReport, "none");
    EXPECT_EQ(email.text, "none");
    EXPECT_EQ(email.problem, "");
    // QSettings also reads the port line into the password, so the port falls back to its default
    // of 21 instead of 2121.
    EXPECT_EQ(GetCrashReporterSetting(kCrashUploadPort, 21).toInt(), 21);
}

// A system file that cannot be read may set what a later file or the default gives otherwise: a text
// setting is then named, not taken from there.
TEST_F(CrashReporterSettingsTest, ASystemFileThatCannotBeReadIsNamed)
{
    // This folder serves as the system configuration folder for the test.
    travok::testing::TemporaryFolder system("crash-system-settings");
    // The old value is kept so it can be put back at the end; a null QByteArray means the variable
    // was unset.
    const QByteArray dirs = qgetenv("XDG_CONFIG_DIRS");
    // QSettings looks for system-wide files under XDG_CONFIG_DIRS, so it now looks in the
    // temporary folder.
    qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(system.Path()));
    // A folder in the file's place, which nobody can read, root included.
    const std::string file = system.Path() + "/Velmora/VelmoraCrashReporter.conf";
    // Making directories along the whole path leaves a folder where the system settings file would
    // be.
    std::filesystem::create_directories(file);
    // With no user file, the host might come from the unreadable system file, so the fallback is
    // returned and the file is named with the reason.
    const TypedSettingText host = GetCrashReporterText(kCrashUploadHost, "built-in");
    EXPECT_EQ(host.text, "built-in");
    EXPECT_EQ(host.problem.toStdString(),
              "the setting \"CrashUploadHost\" could not be read: " + file
                  + " cannot be read (it is a folder, no regular file), and it may set it");
    // The user's own file comes first.
    TypeReporterSettings("CrashUploadHost=ftp.example.test\n");
    // Once the user's file sets the key, its value wins and the system file no longer decides the
    // result.
    EXPECT_EQ(GetCrashReporterText(kCrashUploadHost, "built-in").text, "ftp.example.test");
    // The variable is restored as it was found, unset or set; a test that stops early would leave
    // it changed for the tests after it.
    if (dirs.isNull())
        qunsetenv("XDG_CONFIG_DIRS");
    else
        qputenv("XDG_CONFIG_DIRS", dirs);
}

TEST_F(CrashReporterSettingsTest, AbsentTextSettingIsItsDefault)
{
    // An absent key is no problem: the default comes back with an empty problem.
    const TypedSettingText read = GetCrashReporterText(kEmailForCrashReport, "none");
    EXPECT_EQ(read.text, "none");
    EXPECT_EQ(read.problem, "");
}

// What the program writes itself reads back whole, whatever it holds.
TEST_F(CrashReporterSettingsTest, WrittenTextsReadBackAsWritten)
{
    // Each text holds something that would need quoting or escaping if typed by hand; what
    // SetCrashReporterSetting writes must read back unchanged.
    for (const char* text : {"sec;ret", "a, b", "a\\b", "q\"u;o", " blanks ", "@home", "x=y"}) {
        SetCrashReporterSetting(kCrashUploadPassword, QString::fromUtf8(text));
        const TypedSettingText read = GetCrashReporterText(kCrashUploadPassword, "built-in");
        EXPECT_EQ(read.text.toStdString(), text);
        EXPECT_EQ(read.problem, "");
    }
}

}  // namespace

namespace {

// Binary mode keeps "\r" bytes, which the line-end cases compare.
std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What the user typed around a stored key stays byte for byte: other keys (also values Qt would read
// otherwise), comments, other sections, the order of the lines.
struct StoreCase {
    // Name of the case, used as the test's name.
    const char* name;
    // The file's lines below "[General]", which TypeReporterSettings writes first.
    const char* typed;     // the file's lines after "[General]"
    // The lines below "[General]" that the file must hold after the store.
    const char* expected;  // the file after storing EmailForCrashReport=new@example.org
};

void PrintTo(const StoreCase& c, std::ostream* out)
{
    *out << c.name;
}

// Takes the settings clearing from CrashReporterSettingsTest and a StoreCase parameter.
class StoreTypedSetting : public CrashReporterSettingsTest,
                          public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StoreTypedSetting, ChangesOnlyTheKeysLine)
{
    // The returned path is the file that the stored bytes are compared against.
    const std::string file = TypeReporterSettings(GetParam().typed);
    // An empty returned reason means the value was stored.
    EXPECT_EQ(SetCrashReporterSetting(kEmailForCrashReport, "new@example.org"), "");
    // The whole file is compared byte for byte, so any change to another line, a comment or a line
    // end fails the test.
    EXPECT_EQ(FileBytes(file), std::string("[General]\n") + GetParam().expected);
    // The stored value must also read back through the normal reader.
    EXPECT_EQ(GetCrashReporterText(kEmailForCrashReport, "none").text, "new@example.org");
}

// When the key has no line of its own, as with "KeyAbsent" or "StrayQuoteAbove", the new line goes
// directly under "[General]" and the old text stays. A note after the value stays after the new
// value. Each file keeps its own line ends, "\r" alone or "\r\n". A value continued over three
// lines becomes one line.
INSTANTIATE_TEST_SUITE_P(
    Files, StoreTypedSetting,
    ::testing::Values(
        StoreCase{"KeyAbsent", "CrashUploadPassword=sec;ret\n",
                  "EmailForCrashReport=new@example.org\nCrashUploadPassword=sec;ret\n"},
        StoreCase{"KeyPresent",
                  "; typed by hand\nCrashUploadPassword=sec;ret\nEmailForCrashReport=old@example.org\n"
                  "CrashUploadUser=j\xC3\xBCrgen\n[Other]\nEmailForCrashReport=elsewhere\n",
                  "; typed by hand\nCrashUploadPassword=sec;ret\nEmailForCrashReport=new@example.org\n"
                  "CrashUploadUser=j\xC3\xBCrgen\n[Other]\nEmailForCrashReport=elsewhere\n"},
        // Qt reads the line below a quote that stays open into that value: the key has no line of its own.
        StoreCase{"StrayQuoteAbove", "CrashUploadPassword=\"a;b\nEmailForCrashReport=old@example.org\n",
                  "EmailForCrashReport=new@example.org\nCrashUploadPassword=\"a;b\n"
                  "EmailForCrashReport=old@example.org\n"},
        StoreCase{"NoteAfterTheValue", "EmailForCrashReport=old@example.org ; last used\nCrashUploadUser=j\n",
                  "EmailForCrashReport=new@example.org ; last used\nCrashUploadUser=j\n"},
        StoreCase{"CarriageReturnsOnly", "CrashUploadUser=j\rEmailForCrashReport=old\r",
                  "CrashUploadUser=j\rEmailForCrashReport=new@example.org\r"},
        StoreCase{"WindowsLineEnds", "CrashUploadPassword=sec;ret\r\nEmailForCrashReport=old\r\n",
                  "CrashUploadPassword=sec;ret\r\nEmailForCrashReport=new@example.org\r\n"},
        StoreCase{"ContinuedOnTheLinesBelow",
                  "EmailForCrashReport=old\\\r\n@example.\\\r\norg\r\nCrashUploadUser=j\r\n",
                  "EmailForCrashReport=new@example.org\r\nCrashUploadUser=j\r\n"}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return info.param.name; });

// A settings file the user made read-only keeps what it holds, and the caller learns why.
// "Don't ask again" on a file whose behaviour has a quote that runs on: a new value there would take
// the lines Qt reads into the old one along. The file stays, and the outcome names the line.
TEST_F(CrashReporterSettingsTest, AValueWhoseQuoteRunsOnIsLeftAsItIs)
{
    // The quote opened on the behaviour line closes only on the line holding just "\"", so the
    // host and port lines are part of the value.
    const std::string lines =
        "ReporterBehavior=\"Ask user ; set by IT\nCrashUploadHost=ftp.corp.test\nCrashUploadPort=2121\n\"\n"
        "[Other]\nk=v";
    // The returned path appears in the expected message.
    const std::string file = TypeReporterSettings(lines);
    // A new behaviour line here would leave the lines below, which Qt reads into the value, behind
    // it, so storing is refused.
    const QString why = SetCrashReporterSetting(kReporterBehavior, kAlways);
    std::ifstream stored(file, std::ios::binary);
    // The file must be byte for byte as it was typed.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), "[General]\n" + lines);
    EXPECT_EQ(why,
              QString::fromStdString("the setting \"ReporterBehavior\" could not be stored in " + file
                                     + ": line 2: a quote in the value of \"ReporterBehavior\" does not "
                                       "close on its line, so Qt reads lines 2 to 5 as that value; close "
                                       "that quote, writing one in the value as \\\""));
}

TEST_F(CrashReporterSettingsTest, AReadOnlyFileIsLeftAsItIsAndTheProblemNamed)
{
    // The file exists with one line before its rights are changed.
    const std::string file = TypeReporterSettings("CrashUploadPassword=sec;ret\n");
    // The folder goes to the unprivileged user, so the settings code run as that user can reach
    // the file.
    travok::testing::HandOverToUnprivilegedUser(std::filesystem::path(file).parent_path().string());
    // Under root the file is also given to that user, so the check below runs with the file's own
    // owner.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), travok::testing::kUnprivilegedId, travok::testing::kUnprivilegedId),
                  0);
    }
    // Mode 0400: the owner may read and nobody may write.
    ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
    std::string problem;
    // RunAsUnprivilegedUser runs the lambda in a child process as that user; child.Report sends
    // the returned reason back into problem, and the child's result is 0.
    EXPECT_EQ(travok::testing::RunAsUnprivilegedUser(
                  [](travok::testing::ChildProcess::Side& child) {
                      child.Report(SetCrashReporterSetting(kReporterBehavior, kNever).toStdString());
                      return 0;
                  },
                  &problem),
              0);
    // The reason names the key and the file and says it is read-only.
    EXPECT_EQ(problem,
              "the setting \"ReporterBehavior\" could not be stored in " + file + ": it is read-only");
    // The file keeps its content.
    EXPECT_EQ(FileBytes(file), "[General]\nCrashUploadPassword=sec;ret\n");
}

}  // namespace
