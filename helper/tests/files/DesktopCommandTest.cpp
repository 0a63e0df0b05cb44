// What the command of a desktop entry does with the file it is started for.
#include "helper/files/DesktopCommand.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using Kind = FileHandling::Kind;

struct Command {
    const char* name;
    QString exec;
    Kind kind;
    QString program;
};

void PrintTo(const Command& command, std::ostream* out)
{
    *out << command.name;
}

class DesktopCommands : public ::testing::TestWithParam<Command> {};

TEST_P(DesktopCommands, AreJudgedByTheProgramThatGetsTheFile)
{
    const FileHandling handling = HandlingOfCommand(GetParam().exec);
    EXPECT_EQ(int(handling.kind), int(GetParam().kind));
    EXPECT_EQ(handling.program, GetParam().program);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DesktopCommands,
    ::testing::Values(
        Command{"Editor", "kate -b %U", Kind::kOpens, "kate"},
        Command{"ArchiveManager", "/usr/bin/file-roller %U", Kind::kOpens, "file-roller"},
        // Wine's own entry, and those it writes for the Windows programs' types.
        Command{"WineLoader", "wine start /unix %f", Kind::kWindowsLoader, "wine"},
        Command{"WineTypeOfAPrefix", "env WINEPREFIX=\"/home/ann/.wine\" wine start /ProgIDOpen regfile %f",
                Kind::kWindowsLoader, "wine"},
        Command{"WineOfAPackage", "wine64-stable start /unix %F", Kind::kWindowsLoader, "wine64-stable"},
        Command{"WineInAQuotedPath", "\"/opt/wine staging/bin/wine\" start /unix %u", Kind::kWindowsLoader,
                "wine"},
        Command{"WindowsProgramThroughWine", "wine notepad.exe %f", Kind::kWindowsLoader, "wine"},
        Command{"WineWithoutTheFile", "wine winecfg", Kind::kOpens, "wine"},
        Command{"Interpreter", "/usr/bin/python3.11 %f", Kind::kRuns, "python3.11"},
        Command{"InterpreterWithOptions", "nice -n 5 perl -w %f", Kind::kRuns, "perl"},
        Command{"JavaArchive", "java -jar %f", Kind::kRuns, "java"},
        Command{"TclThroughEnv", "env -u DISPLAY LANG=C wish8.6 %f", Kind::kRuns, "wish8.6"},
        // An editor written as a script: the interpreter runs the editor, which opens the file.
        Command{"ScriptOfAnEditor", "python3 /usr/share/sheets/sheets.py %f", Kind::kOpens, "python3"},
        Command{"ModuleOfAnEditor", "python3 -m idlelib %f", Kind::kOpens, "python3"},
        Command{"Launcher", "dex %f", Kind::kRuns, "dex"}, Command{"TheFileItself", "%f", Kind::kRuns, "%f"},
        Command{"EscapedSpaceInAQuotedPath", "\"/opt/My\\sTools/edit\" %f", Kind::kOpens, "edit"},
        Command{"UnclosedQuote", "\"wine start %f", Kind::kOpens, ""},
        // Launch wrappers, with their own options and values, start the program that gets the file.
        Command{"WineInAFlatpak",
                "/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=wine --file-forwarding "
                "org.winehq.Wine start.exe /unix @@ %f @@",
                Kind::kWindowsLoader, "wine"},
        Command{"FlatpakOfWineByItsId", "flatpak --user run org.winehq.Wine start /unix @@ %f @@",
                Kind::kWindowsLoader, "wine"},
        Command{"FlatpakOfAnEditor", "flatpak run --branch stable org.gnome.gedit @@u %U @@", Kind::kOpens,
                "gedit"},
        Command{"InterpreterInAFlatpak", "flatpak run --command=python3 org.example.Tool %f", Kind::kRuns,
                "python3"},
        Command{"WineUnderGameMode", "gamemoderun wine start /unix %f", Kind::kWindowsLoader, "wine"},
        Command{"WineInFirejail", "firejail --noprofile --private=/tmp/box wine start /unix %f",
                Kind::kWindowsLoader, "wine"},
        Command{"WineOnACpuList", "taskset -c 0 wine start /unix %f", Kind::kWindowsLoader, "wine"},
        Command{"InterpreterOnACpuMask", "taskset 0x3 python3 %f", Kind::kRuns, "python3"},
        Command{"WineOnTheOtherGraphicsCard", "prime-run wine start /unix %f", Kind::kWindowsLoader, "wine"},
        Command{"WineThroughOptirun", "optirun -b primus wine %f", Kind::kWindowsLoader, "wine"},
        Command{"WineInAScope", "systemd-run --user --scope -p MemoryMax=1G wine start /unix %f",
                Kind::kWindowsLoader, "wine"},
        Command{"WineUnderSeveralWrappers",
                "env DXVK_HUD=1 nice -n 5 ionice -c 3 mangohud --dlsym catchsegv wine %f",
                Kind::kWindowsLoader, "wine"},
        Command{"InterpreterWithATimeout", "timeout -s INT 10m python3 %f", Kind::kRuns, "python3"},
        Command{"EditorBehindWrappers", "firejail --private gamemoderun gedit %f", Kind::kOpens, "gedit"},
        // A wrapper the list does not know, with wine among its arguments: wine is taken to get the file.
        Command{"WineInAnUnknownWrapper", "bwrap --ro-bind / / wine start /unix %f", Kind::kWindowsLoader,
                "wine"},
        // A shell given a script: the commands of the script, with the file where it stands in them.
        Command{"WineInAShellScript", "sh -c 'wine start /unix \"$1\"' sh %f", Kind::kWindowsLoader, "wine"},
        Command{"WineExecutedByBash", "bash -c 'exec wine regedit \"$0\"' %f", Kind::kWindowsLoader, "wine"},
        Command{"WineAfterAssignmentsAndWrappers",
                "bash -lc 'WINEDEBUG=-all exec nice -n 5 wine start /unix \"${1}\"' bash %f",
                Kind::kWindowsLoader, "wine"},
        Command{"WineOfAScriptInQuotes", "sh -c \"wine start /unix %f\"", Kind::kWindowsLoader, "wine"},
        Command{"WineGivenTheFileThroughAVariable", "sh -c 'f=\"$1\"; cd /tmp && wine start \"$f\"' sh %f",
                Kind::kWindowsLoader, "wine"},
        Command{"InterpreterInAShellScript", "sh -c 'cd /tmp || exit 1; python3 \"$@\"' sh %F", Kind::kRuns,
                "python3"},
        Command{"ShellScriptRunningTheFile", "sh -c 'exec \"$1\"' sh %f", Kind::kRuns, "%f"},
        Command{"EditorInAShellScript", "sh -c 'gedit \"$1\" &' sh %f", Kind::kOpens, "gedit"},
        Command{"ShellScriptNotGivenTheFile", "sh -c 'wine winecfg' sh %f", Kind::kOpens, "sh"},
        // What runs cannot be told: a Windows document is taken to reach a Windows loader.
        Command{"ProgramOfAVariable", "sh -c '$VIEWER \"$1\"' sh %f", Kind::kUnclear, "sh"},
        Command{"CommandSubstitution", "sh -c 'wine start \"$(winepath -w \"$1\")\"' sh %f", Kind::kUnclear,
                "sh"},
        // Interpreters' options whose values stand apart, and the options that name what is run.
        Command{"PythonWarningOption", "python3 -W ignore %f", Kind::kRuns, "python3"},
        Command{"PythonAttachedAndSeparateValues", "python3 -Wignore -X dev -uB %f", Kind::kRuns, "python3"},
        Command{"PythonFlagsBeforeAnEditor", "python3 -u -B /usr/share/editor/edit.py %f", Kind::kOpens,
                "python3"},
        Command{"JavaClassPathThenJar", "java -cp /usr/share/java/x.jar -jar %f", Kind::kRuns, "java"},
        Command{"JavaModulePath", "java --module-path /usr/share/java %f", Kind::kRuns, "java"},
        Command{"JavaJarOfAnApplication", "java -Dfile.encoding=UTF-8 -jar /usr/share/app/app.jar %f",
                Kind::kOpens, "java"},
        Command{"PerlIncludeFolder", "perl -I /usr/share/perl5 -w %f", Kind::kRuns, "perl"},
        Command{"PerlModuleBeforeAScript", "perl -Mstrict /usr/share/tool/tool.pl %f", Kind::kOpens, "perl"},
        Command{"RubyRequire", "ruby -r json %f", Kind::kRuns, "ruby"},
        Command{"NodeRequire", "node -r esm %f", Kind::kRuns, "node"},
        Command{"NodeRequireBeforeAScript", "node --require=esm /usr/lib/app/main.js %f", Kind::kOpens,
                "node"},
        // An option the list does not know may take the next argument: the file may be the script only
        // where it is among the arguments such options could leave for it.
        Command{"UnknownOptionBeforeTheFile", "tclsh -encoding utf-8 %f", Kind::kRuns, "tclsh"},
        Command{"UnknownOptionBeforeAScript", "lua -l lpeg /usr/share/tool/tool.lua %f", Kind::kOpens, "lua"},
        Command{"AwkProgramFile", "awk -f %f", Kind::kRuns, "awk"}),
    [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.name); });

TEST(DesktopExecArguments, UndoTheStringEscapesThenTheQuoting)
{
    EXPECT_EQ(DesktopExecArguments("a  \"b c\" \"d\\\\\\\\e\" 100%% %f"),
              (QStringList{"a", "b c", "d\\e", "100%", "%f"}));
    EXPECT_EQ(DesktopExecArguments("\"\" x"), (QStringList{"", "x"}));
    EXPECT_EQ(DesktopExecArguments("\"open"), QStringList());
    // Single quotes as the desktop's own parser reads them: the shell's.
    EXPECT_EQ(DesktopExecArguments("sh -c 'wine \"$1\"' sh %f"),
              (QStringList{"sh", "-c", "wine \"$1\"", "sh", "%f"}));
    EXPECT_EQ(DesktopExecArguments("'open"), QStringList());
}

}  // namespace
