#pragma once

#include <QString>
#include <QStringList>

// The command line of a desktop entry (its Exec value), as the freedesktop desktop entry
// specification writes it.

// The arguments of an Exec value: its string escapes (\s \n \t \r \\) undone, then split at spaces
// outside double quotes, the quotes and their backslash escapes undone, "%%" read as "%"; field codes
// ("%f", "%U") stay as they stand. Empty when a quote is not closed.
QStringList DesktopExecArguments(const QString& inExecValue);

// How a command treats the file it is started for.
struct FileHandling {
    enum class Kind {
        kOpens,          // a program of its own opens it: an editor, a viewer, an archive manager
        kWindowsLoader,  // a Windows loader gets it (wine, wine's "start"): what Windows would do decides
        kRuns,           // an interpreter runs it as its script, or a launcher hands it on to be run
    };
    Kind kind = Kind::kOpens;
    QString program;  // the program's name as the command gives it ("wine", "python3")
};

// How the command of an Exec value treats its file, through wrappers that start the next program
// (env, nice, nohup, setsid, ionice, stdbuf). An interpreter runs the file when the file is its first
// argument that is no option ("python3 %f", "java -jar %f"), not when the file is an argument of a
// script it runs ("python3 /usr/share/editor/edit.py %f"). A command that is the file itself runs it.
FileHandling HandlingOfCommand(const QString& inExecValue);
