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
        Command{"UnclosedQuote", "\"wine start %f", Kind::kOpens, ""}),
    [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.name); });

TEST(DesktopExecArguments, UndoTheStringEscapesThenTheQuoting)
{
    EXPECT_EQ(DesktopExecArguments("a  \"b c\" \"d\\\\\\\\e\" 100%% %f"),
              (QStringList{"a", "b c", "d\\e", "100%", "%f"}));
    EXPECT_EQ(DesktopExecArguments("\"\" x"), (QStringList{"", "x"}));
    EXPECT_EQ(DesktopExecArguments("\"open"), QStringList());
}

}  // namespace
