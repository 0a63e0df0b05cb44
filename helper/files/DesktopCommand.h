#pragma once

#include <QString>
#include <QStringList>

// The command line of a desktop entry (its Exec value), as the freedesktop desktop entry format
// writes it.

// The arguments of an Exec value: its string escapes (\s \n \t \r \\) undone, then split at spaces
// outside quotes, the quotes and their backslash escapes undone, "%%" read as "%"; field codes ("%f",
// "%U") stay as they stand. Single quotes are read as the desktop's own parser (the shell's) reads
// them: all between them as it stands. Empty when a quote is not closed.
QStringList DesktopExecArguments(const QString& inExecValue);

// How a command treats the file it is started for.
struct FileHandling {
    enum class Kind {
        kOpens,          // a program of its own opens it: an editor, a viewer, an archive manager
        kWindowsLoader,  // a Windows loader gets it (wine, wine's "start"): what Windows would do decides
        kRuns,           // an interpreter runs it as its script, or a launcher hands it on to be run
        kUnclear,        // a shell's script gets it, and what the script does with it cannot be told
    };
    Kind kind = Kind::kOpens;
    QString program;  // the program's name as the command gives it ("wine", "python3")
};

// How the command of an Exec value treats its file, judged by the program that gets it:
// - through the launch wrappers that start the next program (env, nice, taskset, firejail, gamemoderun,
//   prime-run, systemd-run, flatpak run's --command or app ...), with their options and values;
// - an interpreter runs the file where the file may be its script: the value of an option that names
//   what runs ("java -jar %f"), else its first argument that is no option, past the options known to
//   take a value ("python3 -W ignore %f"); not where the file is an argument of a script it runs
//   ("python3 /usr/share/editor/edit.py %f"). After an option not known, the file counts as the script
//   where that option's value could stand before it;
// - a shell given a script ("sh -c 'wine start \"$1\"' sh %f") by the commands of the script that get
//   the file, the worst of them; unclear where that cannot be told;
// - a program none of the lists knows that has wine among its arguments before the file is taken for
//   a wrapper of wine ("bwrap --ro-bind / / wine start %f");
// - a command that is the file itself runs it.
FileHandling HandlingOfCommand(const QString& inExecValue);
