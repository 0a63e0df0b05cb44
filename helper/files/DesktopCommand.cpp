#include "helper/files/DesktopCommand.h"

#include "helper/files/InterpreterScript.h"
#include "helper/files/ShellScript.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A program that starts the program after it: its options whose value is the argument after them,
// how many arguments of its own come before that program (taskset's mask, timeout's duration), and
// whether that program comes only after a "--" (gamescope's many options).
struct Wrapper {
    QStringList valued;
    int operands = 0;
    bool afterDashes = false;
};

QStringList Words(const char* inWords)
{
    return QString::fromLatin1(inWords).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The common launch wrappers: of the environment and scheduling (env's settings "WINEPREFIX=..." come
// before the program too), of sandboxes and sessions, and of the graphics cards and games.
const QHash<QString, Wrapper> kWrappers = {
    {QStringLiteral("env"), {Words("-u --unset -C --chdir")}},
    {QStringLiteral("nice"), {Words("-n --adjustment")}},
    {QStringLiteral("nohup"), {}},
    {QStringLiteral("setsid"), {}},
    {QStringLiteral("ionice"), {Words("-c --class -n --classdata -p --pid -P --pgid -u --uid")}},
    {QStringLiteral("stdbuf"), {Words("-i -o -e --input --output --error")}},
    {QStringLiteral("taskset"), {{}, 1}},
    {QStringLiteral("chrt"), {Words("-T --sched-runtime -P --sched-period -D --sched-deadline"), 1}},
    {QStringLiteral("timeout"), {Words("-s --signal -k --kill-after"), 1}},
    {QStringLiteral("time"), {Words("-o --output -f --format")}},
    {QStringLiteral("firejail"), {}},
    {QStringLiteral("systemd-run"),
     {Words("-p --property -u --unit -E --setenv --description --slice -M --machine -H --host --uid --gid "
            "--nice --working-directory")}},
    {QStringLiteral("systemd-inhibit"), {Words("--what --who --why --mode")}},
    {QStringLiteral("dbus-run-session"), {Words("--config-file --dbus-daemon")}},
    {QStringLiteral("xvfb-run"),
     {Words(
         "-n --server-num -s --server-args -f --auth-file -e --error-file -p --xauth-protocol -w --wait")}},
    {QStringLiteral("cgexec"), {Words("-g")}},
    {QStringLiteral("pkexec"), {Words("--user")}},
    {QStringLiteral("sudo"),
     {Words("-u --user -g --group -C --close-from -D --chdir -h --host -p --prompt")}},
    {QStringLiteral("doas"), {Words("-u -C")}},
    {QStringLiteral("eatmydata"), {}},
    {QStringLiteral("proxychains"), {Words("-f")}},
    {QStringLiteral("torsocks"), {Words("-u --user -p --pass -a --address -P --port")}},
    {QStringLiteral("busybox"), {}},
    {QStringLiteral("gamemoderun"), {}},
    {QStringLiteral("mangohud"), {}},
    {QStringLiteral("obs-gamecapture"), {}},
    {QStringLiteral("catchsegv"), {}},
    {QStringLiteral("prime-run"), {}},
    {QStringLiteral("primusrun"), {}},
    {QStringLiteral("pvkrun"), {}},
    {QStringLiteral("optirun"),
     {Words("-b --bridge -c --vgl-compress -d --display -C --config -l --ldpath")}},
    {QStringLiteral("vglrun"), {Words("-c -d -p -q -samp -st")}},
    {QStringLiteral("gamescope"), {{}, 0, true}},
    {QStringLiteral("pasuspender"), {{}, 0, true}},
};

// flatpak's options of its "run" command whose value may be the argument after them.
const QStringList kFlatpakValued = Words(
    "--arch --branch --command --cwd --runtime --runtime-version --commit --runtime-commit --env "
    "--unset-env --filesystem --nofilesystem --socket --nosocket --device --nodevice --share --unshare "
    "--allow --disallow --talk-name --no-talk-name --own-name --system-talk-name --system-no-talk-name "
    "--system-own-name --persist --add-policy --remove-policy --installation --app-path --usr-path "
    "--parent-pid");

// The markers around the files of flatpak's --file-forwarding.
const QStringList kForwardingMarkers = {QStringLiteral("@@"), QStringLiteral("@@u")};

// Programs that load Windows programs: wine's loader under its packages' names, CrossOver's, and
// those of .NET and DOS programs.
const QRegularExpression kWineLoader(QStringLiteral("^wine(32|64)?(-(stable|development|staging))?$"));
const QStringList kOtherWindowsLoaders = {QStringLiteral("wineconsole"), QStringLiteral("cxstart"),
                                          QStringLiteral("mono"), QStringLiteral("dosbox"),
                                          QStringLiteral("dosbox-x")};

// Interpreters that run the script they are given, by their names without a version ("python3.11"
// is "python").
const QStringList kInterpreters = QStringLiteral(
                                      "sh bash dash zsh ksh mksh csh tcsh fish ash posh yash python pythonw "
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

// Shells whose script "-c" gives is read for the commands it starts, and those whose script is not.
const QStringList kShells = Words("sh bash dash zsh ksh mksh ash posh yash");
const QStringList kOtherShells = Words("csh tcsh fish");

// A shell's options whose value is the argument after them ("-o" and "-O" also among other letters).
const QStringList kShellValued = Words("--rcfile --init-file");

// Shells within shells' scripts are read this deep.
constexpr int kDeepestScript = 4;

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

bool GetsTheFile(const QStringList& inArguments)
{
    return std::any_of(inArguments.begin(), inArguments.end(), IsFileCode);
}

bool IsAssignment(const QString& inArgument)
{
    static const QRegularExpression kAssignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    return kAssignment.match(inArgument).hasMatch();
}

// flatpak [OPTION...] run [OPTION...] APP [ARGUMENT...]: the app's --command, else the app, named by
// the last part of its id ("org.winehq.Wine" is "wine"), with the app's arguments. Any other of
// flatpak's commands is flatpak's own.
QStringList FlatpakCommand(const QStringList& inArguments)
{
    QString command;
    bool run = false;
    int at = 1;
    for (; at < inArguments.size(); ++at) {
        const QString& argument = inArguments[at];
        if (argument.startsWith(QLatin1String("--command=")))
            command = argument.section(QLatin1Char('='), 1);
        else if (argument == QLatin1String("--command"))
            command = inArguments.value(++at);
        else if (kFlatpakValued.contains(argument))
            ++at;
        else if (argument.startsWith(QLatin1Char('-')))
            continue;
        else if (!run && argument == QLatin1String("run"))
            run = true;
        else
            break;
    }
    if (!run || at >= inArguments.size())
        return inArguments;
    QStringList started = {command.isEmpty() ? inArguments[at].section(QLatin1Char('.'), -1).toLower()
                                             : command};
    for (const QString& argument : inArguments.mid(at + 1))
        if (!kForwardingMarkers.contains(argument))
            started << argument;
    return started;
}

// The command a wrapper starts: what follows its options, their values, its operands and the
// settings ("NAME=value"); env's "-S" splits its value into the command's first words.
QStringList WrappedCommand(const Wrapper& inWrapper, const QStringList& inArguments)
{
    int operands = inWrapper.operands;
    int at = 1;
    for (; at < inArguments.size(); ++at) {
        const QString& argument = inArguments[at];
        if (argument == QLatin1String("--"))
            return inArguments.mid(at + 1);
        if (argument == QLatin1String("-S") || argument == QLatin1String("--split-string"))
            return inArguments.value(at + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)
                   + inArguments.mid(at + 2);
        if (inWrapper.afterDashes || (argument.startsWith(QLatin1Char('-')) && argument.size() > 1)) {
            if (inWrapper.valued.contains(argument))
                ++at;
        } else if (IsAssignment(argument)) {
            continue;
        } else if (operands > 0) {
            --operands;
        } else {
            break;
        }
    }
    return inWrapper.afterDashes ? QStringList() : inArguments.mid(at);
}

// The command the wrappers at the start of the arguments start: its program and arguments.
QStringList StartedCommand(QStringList ioArguments)
{
    while (!ioArguments.isEmpty()) {
        const QString kind = ProgramKind(ioArguments.first());
        if (kind == QLatin1String("flatpak")) {
            const QStringList started = FlatpakCommand(ioArguments);
            if (started == ioArguments)
                break;
            ioArguments = started;
            continue;
        }
        const auto wrapper = kWrappers.constFind(kind);
        if (wrapper == kWrappers.constEnd())
            break;
        ioArguments = WrappedCommand(*wrapper, ioArguments);
    }
    return ioArguments;
}

// The script a shell is given with "-c" and the arguments after it, which it gets as $0, $1 ...;
// false where the shell reads its script from a file.
bool ShellScriptOf(const QStringList& inArguments, QString& outScript, QStringList& outArguments)
{
    bool command = false;
    int at = 0;
    for (; at < inArguments.size(); ++at) {
        const QString& argument = inArguments[at];
        if (argument == QLatin1String("--") || argument == QLatin1String("-")) {
            ++at;
            break;
        }
        if (argument.size() < 2
            || !(argument.startsWith(QLatin1Char('-')) || argument.startsWith(QLatin1Char('+'))))
            break;
        if (argument.startsWith(QLatin1String("--"))) {
            at += kShellValued.contains(argument) ? 1 : 0;
            continue;
        }
        for (const QChar letter : argument.mid(1)) {
            if (letter == QLatin1Char('c'))
                command = true;
            else if (letter == QLatin1Char('o') || letter == QLatin1Char('O'))
                ++at;
        }
    }
    if (!command || at >= inArguments.size())
        return false;
    outScript = inArguments[at];
    outArguments = inArguments.mid(at + 1);
    return true;
}

// How much of a document's fate a handling decides: the worst of a script's commands wins.
int Weight(FileHandling::Kind inKind)
{
    switch (inKind) {
    case FileHandling::Kind::kOpens:
        return 0;
    case FileHandling::Kind::kUnclear:
        return 1;
    case FileHandling::Kind::kWindowsLoader:
        return 2;
    case FileHandling::Kind::kRuns:
        return 3;
    }
    return 3;
}

FileHandling HandlingOfArguments(const QStringList& inArguments, int inDepth);

// How a shell's script treats the file among its arguments: as the worst of the commands that get it;
// unclear where the script cannot be read, or a command's program is a variable.
FileHandling HandlingOfShellScript(const QString& inShell, const QString& inScript,
                                   const QStringList& inArguments, int inDepth)
{
    if (inDepth >= kDeepestScript)
        return {FileHandling::Kind::kUnclear, inShell};
    const ShellCommands read = ReadShellScript(inScript, inArguments);
    FileHandling worst = {FileHandling::Kind::kOpens, inShell};
    bool gotTheFile = false;
    for (const QStringList& command : read.commands) {
        if (!GetsTheFile(command))
            continue;
        FileHandling handling = HandlingOfArguments(command, inDepth + 1);
        if (handling.kind == FileHandling::Kind::kUnclear)
            handling.program = inShell;
        if (!gotTheFile || Weight(handling.kind) > Weight(worst.kind))
            worst = handling;
        gotTheFile = true;
    }
    if (read.unclear && Weight(worst.kind) < Weight(FileHandling::Kind::kUnclear))
        worst = {FileHandling::Kind::kUnclear, inShell};
    return worst;
}

FileHandling HandlingOfArguments(const QStringList& inArguments, int inDepth)
{
    const QStringList command = StartedCommand(inArguments);
    if (command.isEmpty())
        return FileHandling();
    const QString& program = command.first();
    if (IsFileCode(program))
        return {FileHandling::Kind::kRuns, program};
    const QString name = QFileInfo(program).fileName();
    const QStringList rest = command.mid(1);
    if (!GetsTheFile(rest))
        return {FileHandling::Kind::kOpens, name};
    // A program named by a shell's variable.
    if (program.contains(QLatin1Char('$')))
        return {FileHandling::Kind::kUnclear, name};
    if (IsWindowsLoader(program))
        return {FileHandling::Kind::kWindowsLoader, name};
    const QString kind = ProgramKind(program);
    if (kLaunchers.contains(kind))
        return {FileHandling::Kind::kRuns, name};
    QString script;
    QStringList scriptArguments;
    if ((kShells.contains(kind) || kOtherShells.contains(kind))
        && ShellScriptOf(rest, script, scriptArguments)) {
        if (kOtherShells.contains(kind))
            return {FileHandling::Kind::kUnclear, name};
        return HandlingOfShellScript(name, script, scriptArguments, inDepth);
    }
    if (kInterpreters.contains(kind))
        return {
            GetsTheFile(PossibleScripts(kind, rest)) ? FileHandling::Kind::kRuns : FileHandling::Kind::kOpens,
            name};
    // A wrapper none of the lists knows, that starts wine with the file.
    const auto loader = std::find_if(rest.begin(), rest.end(), [](const QString& inArgument) {
        return kWineLoader.match(QFileInfo(inArgument).fileName().toLower()).hasMatch();
    });
    if (loader != rest.end() && GetsTheFile(rest.mid(int(loader - rest.begin()) + 1)))
        return {FileHandling::Kind::kWindowsLoader, QFileInfo(*loader).fileName()};
    return {FileHandling::Kind::kOpens, name};
}

}  // namespace

QStringList DesktopExecArguments(const QString& inExecValue)
{
    const QString command = UnescapeStringValue(inExecValue);
    QStringList arguments;
    QString argument;
    bool quoted = false;
    bool singleQuoted = false;
    bool started = false;
    for (int i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (singleQuoted) {
            if (c == QLatin1Char('\''))
                singleQuoted = false;
            else
                argument += c;
        } else if (!quoted && c == QLatin1Char('\'')) {
            singleQuoted = true;
            started = true;
        } else if (quoted && c == QLatin1Char('\\') && i + 1 < command.size()) {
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
    if (quoted || singleQuoted)
        return QStringList();
    if (started)
        arguments << argument;
    return arguments;
}

FileHandling HandlingOfCommand(const QString& inExecValue)
{
    return HandlingOfArguments(DesktopExecArguments(inExecValue), 0);
}
