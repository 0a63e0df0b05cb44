#include "helper/files/DesktopApplications.h"
#include "helper/files/MacFileHelpers.h"
#include "helper/tests/files/FileTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using filetests::MakeFolder;
using filetests::WriteFile;

namespace {

// Desktop entries and mimeapps.list files in the test's own XDG folders, which are removed again.
class DesktopApplications : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDesktop = qgetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("XDG_CURRENT_DESKTOP");
        mApplications = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
        mConfig = qEnvironmentVariable("XDG_CONFIG_HOME");
        MakeFolder(mApplications);
        WriteEntry("travok-test-editor.desktop", "Name=Travok Test Editor\nExec=travok-editor %f\n");
        WriteEntry("travok-test-hidden.desktop", "Name=Travok Hidden\nExec=hidden\nHidden=true\n");
    }

    void TearDown() override
    {
        QDir(mApplications).removeRecursively();
        QFile::remove(mConfig + "/mimeapps.list");
        if (!mDesktop.isNull())
            qputenv("XDG_CURRENT_DESKTOP", mDesktop);
    }

    void WriteEntry(const QString& inId, const QByteArray& inFields)
    {
        WriteFile(mApplications + "/" + inId, "[Desktop Entry]\nType=Application\n" + inFields);
    }

    void WriteMimeApps(const QByteArray& inText) { WriteFile(mConfig + "/mimeapps.list", inText); }

    QString mApplications;
    QString mConfig;
    QByteArray mDesktop;
};

TEST_F(DesktopApplications, TheUsersDefaultForATypeAndItsChildren)
{
    WriteMimeApps(
        "# chosen by the user\n[Default Applications]\ntext/plain=travok-missing.desktop;"
        "travok-test-editor.desktop;\n");
    for (const char* extension : {"txt", "c"}) {
        DesktopApplication application;
        ASSERT_TRUE(DefaultApplicationForExtension(extension, application)) << extension;
        EXPECT_EQ(application.id, "travok-test-editor.desktop");
        EXPECT_EQ(application.name, "Travok Test Editor");
        EXPECT_EQ(application.exec, "travok-editor %f");
        EXPECT_EQ(application.path, mApplications + "/travok-test-editor.desktop");
    }
    DesktopApplication none;
    EXPECT_FALSE(DefaultApplicationForExtension("", none));
}

TEST_F(DesktopApplications, HiddenAndRemovedApplicationsAreNotChosen)
{
    WriteMimeApps(
        "[Default Applications]\ntext/x-travok-none=travok-test-hidden.desktop\n"
        "[Added Associations]\ntext/plain=travok-test-editor.desktop\n"
        "[Removed Associations]\ntext/plain=travok-test-editor.desktop\n");
    DesktopApplication application;
    if (DefaultApplicationForExtension("txt", application)) {
        EXPECT_NE(application.id, "travok-test-editor.desktop");
    }
    EXPECT_EQ(FindApplicationPath("Travok Hidden", ""), QString());
}

// Where no mimeapps.list, defaults.list or MIME cache names an application for the type, the desktop's
// own fallback (xdg-mime's, which xdg-open opens with) takes an installed application that lists the
// type: the one of the highest InitialPreference, hidden ones left out, entries of subfolders by their
// ids.
TEST_F(DesktopApplications, WithoutListsOrACacheAnApplicationListingTheTypeIsTheDefault)
{
    WriteEntry("travok-sheets.desktop", "Name=Travok Sheets\nExec=sheets %f\nMimeType=text/csv;\n");
    DesktopApplication application;
    ASSERT_TRUE(DefaultApplicationForExtension("csv", application));
    EXPECT_EQ(application.id, "travok-sheets.desktop");
    EXPECT_EQ(application.name, "Travok Sheets");

    WriteEntry("travok-hidden-grid.desktop",
               "Name=Travok Hidden Grid\nExec=x\nMimeType=text/csv;\nInitialPreference=9\nHidden=true\n");
    MakeFolder(mApplications + "/travok");
    WriteFile(mApplications + "/travok/grid.desktop",
              "[Desktop Entry]\nType=Application\nName=Travok Grid\nExec=grid %f\n"
              "MimeType=text/tab-separated-values;text/csv;\nInitialPreference=5\n");
    ASSERT_TRUE(DefaultApplicationForExtension("csv", application));
    EXPECT_EQ(application.id, "travok-grid.desktop");
    EXPECT_EQ(application.path, mApplications + "/travok/grid.desktop");

    // A list that names one still comes first.
    WriteMimeApps("[Default Applications]\ntext/csv=travok-sheets.desktop\n");
    ASSERT_TRUE(DefaultApplicationForExtension("csv", application));
    EXPECT_EQ(application.id, "travok-sheets.desktop");
}

struct TriedProgram {
    const char* name;
    QString tryExec;
    const char* chosen;  // the default application's id
};

void PrintTo(const TriedProgram& tried, std::ostream* out)
{
    *out << tried.name;
}

// Stands for a file the test writes without an execute bit.
const QString kPlainFile = "<plain file>";

class DesktopApplicationsTryExec : public DesktopApplications,
                                   public ::testing::WithParamInterface<TriedProgram> {};

// The user's default names an editor whose TryExec program is missing: the desktop (gio mime, and
// xdg-open with it) passes over it to the next application associated with the type, and so must
// the look-up, or the helper would judge another application than the one that opens the file.
TEST_P(DesktopApplicationsTryExec, AnEntryWhoseProgramIsMissingIsPassedOver)
{
    QString tryExec = GetParam().tryExec;
    if (tryExec == kPlainFile) {
        tryExec = mApplications + "/travok-plain-file";
        WriteFile(tryExec, "no program\n");
    }
    WriteEntry("travok-ed.desktop", "Name=ed\nExec=featherpad %f\nMimeType=text/x-ms-regedit;\nTryExec="
                                        + tryExec.toUtf8() + "\n");
    WriteEntry("travok-wreg.desktop",
               "Name=Wine reg\nExec=wine start /unix %f\nMimeType=text/x-ms-regedit;\n");
    WriteMimeApps(
        "[Default Applications]\ntext/x-ms-regedit=travok-ed.desktop\n"
        "[Added Associations]\ntext/x-ms-regedit=travok-ed.desktop;travok-wreg.desktop;\n");
    DesktopApplication application;
    ASSERT_TRUE(DefaultApplicationForExtension("reg", application));
    EXPECT_EQ(application.id.toStdString(), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DesktopApplicationsTryExec,
    ::testing::Values(TriedProgram{"MissingPath", "/nonexistent/featherpad", "travok-wreg.desktop"},
                      TriedProgram{"NameNotInPath", "travok-no-such-featherpad", "travok-wreg.desktop"},
                      TriedProgram{"PathOfAFileThatIsNoProgram", kPlainFile, "travok-wreg.desktop"},
                      TriedProgram{"NameInPath", "sh", "travok-ed.desktop"},
                      TriedProgram{"PathOfAProgram", "/bin/sh", "travok-ed.desktop"},
                      TriedProgram{"None", "", "travok-ed.desktop"}),
    [](const ::testing::TestParamInfo<TriedProgram>& info) { return std::string(info.param.name); });

TEST_F(DesktopApplications, FoundByNameOrIdentifier)
{
    const QString path = mApplications + "/travok-test-editor.desktop";
    EXPECT_EQ(FindApplicationPath("travok test editor", ""), path);
    EXPECT_EQ(FindApplicationPath("", "travok-test-editor"), path);
    EXPECT_EQ(FindApplicationPath("", "travok-test-editor.desktop"), path);
    EXPECT_EQ(FindApplicationPath("travok-test-editor", "no.such.id"), path);
    EXPECT_EQ(FindApplicationPath("No Such Application", ""), QString());
    EXPECT_EQ(FindApplicationPath("", ""), QString());
}

}  // namespace
