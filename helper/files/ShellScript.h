#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The simple commands of a shell's script, as "sh -c SCRIPT NAME ARGUMENT..." is given it, each as
// the words of the program it starts: the parameters put in ("$1" as the argument it stands for, a
// variable set from one as its value, other variables left as "$NAME"), reserved words, assignments,
// "exec" and redirections left out, "." and "source" read as "sh" (the shell runs what they name).
// Unclear where the script holds what cannot be read so: a command's output ("$(...)", `...`), a
// here-document, eval; the commands read up to there are kept.
struct ShellCommands {
    QList<QStringList> commands;
    bool unclear = false;
};

ShellCommands ReadShellScript(const QString& inScript, const QStringList& inArguments);
