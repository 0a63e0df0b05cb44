#pragma once

#include <QString>
#include <QStringList>

// The arguments of an interpreter (named by its kind: "python", "java", "perl") that may be the
// script it runs: the value of an option that names what runs ("-jar FILE", "-c CODE", "-m MODULE"),
// else its first argument that is no option, past the options known to take a value ("-W ignore",
// "-cp PATH", "--require MODULE"). An option the interpreter is not known to have may take the next
// argument as its value: after n of them, any of the n + 1 arguments from there may be the script.
// Empty when no argument is.
QStringList PossibleScripts(const QString& inKind, const QStringList& inArguments);
