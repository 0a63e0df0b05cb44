#include "helper/files/DesktopCommand.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The programs that start the program after them, each with its options whose value is the argument
// after them ("env -u NAME", "nice -n 5"); env's settings ("WINEPREFIX=...") come before it too.
const QHash<QString, QStringList> kWrappers = {
    {QStringLiteral("env"), {QStringLiteral("-u"), QStringLiteral("-C"), QStringLiteral("-S")}},
    {QStringLiteral("nice"), {QStringLiteral("-n")}},
    {QStringLiteral("nohup"), {}},
    {QStringLiteral("setsid"), {}},
    {QStringLiteral("ionice"), {QStringLiteral("-c"), QStringLiteral("-n"), QStringLiteral("-p")}},
    {QStringLiteral("stdbuf"), {QStringLiteral("-i"), QStringLiteral("-o"), QStringLiteral("-e")}},
};

// Programs that load Windows programs: wine's loader under its packages' names, CrossOver's, and
// those of .NET and DOS programs.
const QRegularExpression kWineLoader(QStringLiteral("^wine(32|64)?(-(stable|development|staging))?$"));
const QStringList kOtherWindowsLoaders = {QStringLiteral("wineconsole"), QStringLiteral("cxstart"),
                                          QStringLiteral("mono"), QStringLiteral("dosbox"),
                                          QStringLiteral("dosbox-x")};

// Interpreters that run the script they are given, by their names without a version ("python3.11"
// is "python").
const QStringList kInterpreters = QStringLiteral(
                                      "sh bash dash zsh ksh mksh csh tcsh fish ash busybox python pythonw "
                                      "pypy perl ruby jruby tclsh wish expect lua luajit node nodejs deno "
                                      "bun qjs rscript r php php-cgi pwsh powershell java awk gawk mawk nawk "
                                      "guile racket julia groovy swipl cscript wscript")
                                      .split(QLatin1Char(' '));

// Programs that hand a file on to be run or opened by what they find for it: a launcher of desktop
// entries, or the desktop's own opener, which would choose again.
const QStringList kLaunchers =
    QStringLiteral(
        "dex gtk-launch xdg-open gio gvfs-open exo-open kde-open kioclient gnome-open mimeopen "
        "run-mailcap")
        .split(QLatin1Char(' '));

// A version at the end of a program's name: "3.11", "5.4", "-3", "64".
const QRegularExpression kVersionEnd(QStringLiteral("[-_.]?[0-9][0-9.]*$"));

// The string escapes of desktop files, undone before the Exec quoting is read.
QString UnescapeStringValue(const QString& inValue)
{
    QString plain;
    for (int i = 0; i < inValue.size(); ++i) {
        if (inValue[i] != QLatin1Char('\\') || i + 1 == inValue.size()) {
            plain += inValue[i];
            continue;
        }
        const QChar next = inValue[++i];
        if (next == QLatin1Char('s'))
            plain += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            plain += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            plain += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            plain += QLatin1Char('\r');
        else
            plain += next;
    }
    return plain;
}

bool IsFileCode(const QString& inArgument)
{
    static const QRegularExpression kFileCode(QStringLiteral("%[fFuU]"));
    return inArgument.contains(kFileCode);
}

// The program's name as the lists above know it: its file name in lower case, without a version.
QString ProgramKind(const QString& inProgram)
{
    const QString name = QFileInfo(inProgram).fileName().toLower();
    return kWineLoader.match(name).hasMatch() ? name : QString(name).remove(kVersionEnd);
}

bool IsWindowsLoader(const QString& inProgram)
{
    const QString name = QFileInfo(inProgram).fileName().toLower();
    return kWineLoader.match(name).hasMatch() || kOtherWindowsLoaders.contains(ProgramKind(inProgram));
}

// Where the program after the wrappers at the start of the arguments stands.
int ProgramAt(const QStringList& inArguments)
{
    int at = 0;
    while (at < inArguments.size() && kWrappers.contains(ProgramKind(inArguments[at]))) {
        const QStringList& withValue = kWrappers[ProgramKind(inArguments[at])];
        for (++at; at < inArguments.size(); ++at) {
            const QString& argument = inArguments[at];
            if (withValue.contains(argument))
                ++at;
            else if (!argument.startsWith(QLatin1Char('-')) && !argument.contains(QLatin1Char('=')))
                break;
        }
    }
    return at;
}

}  // namespace

QStringList DesktopExecArguments(const QString& inExecValue)
{
    const QString command = UnescapeStringValue(inExecValue);
    QStringList arguments;
    QString argument;
    bool quoted = false;
    bool started = false;
    for (int i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (quoted && c == QLatin1Char('\\') && i + 1 < command.size()) {
            argument += command[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            started = true;
        } else if (!quoted && c == QLatin1Char(' ')) {
            if (started)
                arguments << argument;
            argument.clear();
            started = false;
        } else if (c == QLatin1Char('%') && i + 1 < command.size() && command[i + 1] == QLatin1Char('%')) {
            argument += command[++i];
            started = true;
        } else {
            argument += c;
            started = true;
        }
    }
    if (quoted)
        return QStringList();
    if (started)
        arguments << argument;
    return arguments;
}

FileHandling HandlingOfCommand(const QString& inExecValue)
{
    const QStringList arguments = DesktopExecArguments(inExecValue);
    const int at = ProgramAt(arguments);
    if (at >= arguments.size())
        return FileHandling();
    const QString program = arguments[at];
    const QString name = QFileInfo(program).fileName();
    if (IsFileCode(program))
        return {FileHandling::Kind::kRuns, program};
    const QStringList rest = arguments.mid(at + 1);
    const bool getsTheFile = std::any_of(rest.begin(), rest.end(), IsFileCode);
    if (!getsTheFile)
        return {FileHandling::Kind::kOpens, name};
    if (IsWindowsLoader(program))
        return {FileHandling::Kind::kWindowsLoader, name};
    if (kLaunchers.contains(ProgramKind(program)))
        return {FileHandling::Kind::kRuns, name};
    if (kInterpreters.contains(ProgramKind(program))) {
        const auto script = std::find_if(rest.begin(), rest.end(),
                                         [](const QString& a) { return !a.startsWith(QLatin1Char('-')); });
        if (script != rest.end() && IsFileCode(*script))
            return {FileHandling::Kind::kRuns, name};
    }
    return {FileHandling::Kind::kOpens, name};
}
