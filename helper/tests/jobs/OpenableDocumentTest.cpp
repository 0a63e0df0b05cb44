// Downloads judged by the application the desktop would start for them: the test's own desktop
// entries and default applications, over the system's MIME database.
#include "helper/jobs/OpenableDocument.h"
#include "helper/tests/jobs/JobTestSupport.h"
#include "testing/TemporaryFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using jobtests::Write;

struct Opener {
    const char* name;
    const char* fileName;
    const char* type;  // the type the entry is the default application for; empty: none
    const char* exec;
    const char* refusal;  // empty: opened
};

void PrintTo(const Opener& opener, std::ostream* out)
{
    *out << opener.name;
}

class OpenableDocumentOpeners : public ::testing::TestWithParam<Opener> {
protected:
    void SetUp() override
    {
        mDesktop = qgetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("XDG_CURRENT_DESKTOP");
        mApplications = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
        mMimeApps = qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list";
        ASSERT_TRUE(QDir().mkpath(mApplications));
    }

    void TearDown() override
    {
        QDir(mApplications).removeRecursively();
        QFile::remove(mMimeApps);
        if (!mDesktop.isNull())
            qputenv("XDG_CURRENT_DESKTOP", mDesktop);
    }

    QString mApplications;
    QString mMimeApps;
    QByteArray mDesktop;
};

TEST_P(OpenableDocumentOpeners, AreRefusedWhereTheApplicationRunsThem)
{
    const Opener& opener = GetParam();
    if (*opener.type != '\0') {
        Write(mApplications + "/travok-opener.desktop",
              QByteArray("[Desktop Entry]\nType=Application\nName=Opener\nExec=") + opener.exec
                  + "\nMimeType=" + opener.type + ";\n");
        Write(mMimeApps, QByteArray("[Default Applications]\n") + opener.type + "=travok-opener.desktop\n");
    }
    travok::testing::TemporaryFolder folder;
    const QString file = QString::fromStdString(folder.File(opener.fileName));
    Write(file, "[Version]\nx = 1\n");
    EXPECT_EQ(NotADocumentReason(file).toStdString(), opener.refusal);
}

const char kWine[] = "env WINEPREFIX=\"/home/ann/.wine\" wine start /ProgIDOpen regfile %f";
const char kWineRuns[] =
    "the application the desktop would start for it runs it (wine, travok-opener.desktop)";

INSTANTIATE_TEST_SUITE_P(
    Openers, OpenableDocumentOpeners,
    ::testing::Values(
        // What Windows would run on opening it: refused only where wine gets it.
        Opener{"RegistryFileWithoutAnApplication", "import.reg", "", "", ""},
        Opener{"RegistryFileInAnEditor", "import.reg", "text/x-ms-regedit", "kate -b %U", ""},
        Opener{"RegistryFileInWine", "import.reg", "text/x-ms-regedit", kWine, kWineRuns},
        Opener{"CompiledHelpInAViewer", "help.CHM", "application/vnd.ms-htmlhelp", "xchm %f", ""},
        Opener{"CompiledHelpInWine", "help.CHM", "application/vnd.ms-htmlhelp", "wine start /unix %f",
               kWineRuns},
        Opener{"CabinetInAnArchiveManager", "setup.cab", "application/vnd.ms-cab-compressed",
               "file-roller %U", ""},
        // A theme's index file derives from a desktop entry's type, and is no launcher itself: the
        // application of a parent type opens it where its own type has none.
        Opener{"ThemeInAnEditor", "look.theme", "text/plain", "gedit %U", ""},
        Opener{"ThemeInWine", "look.theme", "application/x-theme", "wine start /unix %f", kWineRuns},
        // Windows opens a text in Notepad: wine's start runs no text.
        Opener{"TextInWine", "notes.txt", "text/plain", "wine start /unix %f", ""},
        // An interpreter runs what it is given, whatever its name says.
        Opener{"TableInAnInterpreter", "data.csv", "text/csv", "python3 %f",
               "the application the desktop would start for it runs it (python3, travok-opener.desktop)"},
        Opener{"TableInAnEditorWrittenAsAScript", "data.csv", "text/csv",
               "python3 /usr/share/sheets/sheets.py %f", ""},
        Opener{"TextInALauncher", "notes.txt", "text/plain", "dex %f",
               "the application the desktop would start for it runs it (dex, travok-opener.desktop)"},
        // Scripts are refused by their names, whatever opens them.
        Opener{"TclScriptInAnEditor", "tool.tcl", "text/tcl", "kate -b %U",
               "it is a program, launcher or script (.tcl)"},
        // Wine behind a launch wrapper or a shell's script.
        Opener{"RegistryFileInAFlatpakOfWine", "a.reg", "text/x-ms-regedit",
               "/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=wine --file-forwarding "
               "org.winehq.Wine start.exe /unix @@ %f @@",
               kWineRuns},
        Opener{"CompiledHelpUnderGameMode", "a.chm", "application/vnd.ms-htmlhelp",
               "gamemoderun wine start /unix %f", kWineRuns},
        Opener{"HelpFileInFirejail", "a.hlp", "application/winhlp", "firejail wine start /unix %f",
               kWineRuns},
        Opener{"DatabaseOnACpu", "a.mdb", "application/vnd.ms-access", "taskset -c 0 wine start /unix %f",
               kWineRuns},
        Opener{"CabinetOnTheOtherGraphicsCard", "a.cab", "application/vnd.ms-cab-compressed",
               "prime-run wine start /unix %f", kWineRuns},
        Opener{"ConsoleFileInAShellScript", "a.msc", "text/plain", "sh -c 'wine start /unix \"$1\"' sh %f",
               kWineRuns},
        Opener{"RegistryFileExecutedByBash", "a.reg", "text/x-ms-regedit",
               "bash -c 'exec wine regedit \"$0\"' %f", kWineRuns},
        Opener{"RegistryFileInAScriptOfAVariable", "a.reg", "text/x-ms-regedit",
               "sh -c '$VIEWER \"$1\"' sh %f",
               "the application the desktop would start for it may run it (sh, travok-opener.desktop)"},
        Opener{"TextInAScriptOfAVariable", "notes.txt", "text/plain", "sh -c '$VIEWER \"$1\"' sh %f", ""},
        Opener{"RegistryFileInAnEditorBehindWrappers", "a.reg", "text/x-ms-regedit",
               "firejail gamemoderun gedit %f", ""},
        Opener{"ServerPageInAnEditorInAScript", "page.asp", "application/x-asp",
               "sh -c 'exec kate \"$1\"' sh %f", ""},
        Opener{"CertificateInGcr", "ca.cer", "application/pkix-cert", "/usr/libexec/gcr-viewer %f", ""},
        Opener{"CaCertificateInGcr", "ca.crt", "application/x-x509-ca-cert", "/usr/libexec/gcr-viewer %f",
               ""},
        // An interpreter's option with a value of its own before the file.
        Opener{"SourceInPythonWithAWarningOption", "d.c", "text/x-csrc", "python3 -W ignore %f",
               "the application the desktop would start for it runs it (python3, travok-opener.desktop)"},
        Opener{"TableInJavaAfterAClassPath", "data.csv", "text/csv", "java -cp /usr/share/java/x.jar -jar %f",
               "the application the desktop would start for it runs it (java, travok-opener.desktop)"},
        Opener{"TableInAJavaApplication", "data.csv", "text/csv", "java -jar app.jar %f", ""},
        Opener{"TableInAPythonScript", "data.csv", "text/csv", "python3 script %f", ""}),
    [](const ::testing::TestParamInfo<Opener>& info) { return std::string(info.param.name); });

}  // namespace
