/*
 * Guesses which argument of an interpreter's command line names the script it runs, using a table
 * of the options of each known interpreter. PossibleScripts looks the interpreter's kind up in
 * kInterpreterOptions. It then reads the arguments left to right, skipping the options it knows
 * together with the values they take. It stops at the first argument that is no option, at "--",
 * or at an option whose value is what runs. Each option it cannot read might have taken the next
 * argument as its value, so each one widens the result by one more candidate.
 */
#include "helper/files/InterpreterScript.h"

#include <QHash>

#include <algorithm>

namespace {

// Splits a space-separated list into words; SkipEmptyParts drops the empty parts that doubled
// spaces would give.
QStringList Words(const char* inWords)
{
    return QString::fromLatin1(inWords).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The options of an interpreter as far as they tell where its script stands: single letters, which may
// stand together ("-uB", "-Wignore"), and whole arguments ("-jar", "--require", also "--require=x").
struct InterpreterOptions {
    QString flags;             // letters without a value
    QString valued;            // letters whose value follows, in the same argument or as the next one
    QString attached;          // letters whose value, if any, is the rest of the argument ("-i.bak")
    QString scripted;          // letters whose value is what runs ("-c CODE", "-m MODULE")
    QStringList longFlags;     // whole arguments without a value
    QStringList longValued;    // whole arguments whose value follows
    QStringList longScripted;  // whole arguments whose value is what runs ("-jar FILE")
    QStringList flagPrefixes;  // beginnings of whole arguments that carry their value ("-Dkey=value")
};

// The initializers follow the field order of InterpreterOptions: flags, valued, attached,
// scripted, then the four lists.
const InterpreterOptions kShellOptions = {"abefhkmnptuvxBCEHPTilrs",
                                          "oO",
                                          "",
                                          "",
                                          Words("--norc --noprofile --login --posix --noediting --restricted "
                                                "--verbose --version --help"),
                                          Words("--rcfile --init-file"),
                                          {},
                                          {}};
const InterpreterOptions kPythonOptions = {"bBdEhiIOPqRsSuvVx?",
                                           "WX",
                                           "",
                                           "cm",
                                           Words("--help --version --help-env --help-xoptions --help-all"),
                                           Words("--check-hash-based-pycs"),
                                           {},
                                           {}};

const InterpreterOptions kRubyOptions = {
    "acdlnpsSvwyUh",
    "CEIr",
    "0FiKTWx",
    "e",
    Words("--verbose --version --help --copyright --yjit --jit"),
    Words("--enable --disable --encoding --external-encoding --internal-encoding"),
    {},
    {}};
const InterpreterOptions kNodeOptions = {
    "ichv",
    "rC",
    "",
    "ep",
    Words("--no-warnings --no-deprecation --enable-source-maps --trace-warnings --preserve-symlinks "
          "--check --interactive --expose-gc --abort-on-uncaught-exception"),
    Words("--require --import --loader --experimental-loader --input-type --title --conditions --env-file"),
    Words("--eval --print"),
    Words("--max-old-space-size= --inspect --experimental- --no-experimental-")};

// The options of the interpreters whose options are known; those of the others are all unknown.
const QHash<QString, InterpreterOptions> kInterpreterOptions = {
    {QStringLiteral("sh"), kShellOptions},
    {QStringLiteral("bash"), kShellOptions},
    {QStringLiteral("dash"), kShellOptions},
    {QStringLiteral("zsh"), kShellOptions},
    {QStringLiteral("ksh"), kShellOptions},
    {QStringLiteral("mksh"), kShellOptions},
    {QStringLiteral("ash"), kShellOptions},
    {QStringLiteral("python"), kPythonOptions},
    {QStringLiteral("pythonw"), kPythonOptions},
    {QStringLiteral("pypy"), kPythonOptions},
    {QStringLiteral("perl"),
     {"acnpsStTuUwWXhv", "IMm", "0lFidDxC", "eE", Words("--help --version"), {}, {}, {}}},
    {QStringLiteral("ruby"), kRubyOptions},
    {QStringLiteral("jruby"), kRubyOptions},
    {QStringLiteral("node"), kNodeOptions},
    {QStringLiteral("nodejs"), kNodeOptions},
    {QStringLiteral("java"),
     {"",
      "",
      "",
      "",
      {},
      Words(
          "-cp -classpath --class-path -p --module-path --upgrade-module-path --add-modules --limit-modules "
          "--add-reads --add-exports --add-opens --patch-module --source --enable-native-access"),
      Words("-jar -m --module"),
      Words("-D -X -ea -da -esa -dsa -enableassertions -disableassertions -enablesystemassertions "
            "-disablesystemassertions -verbose -agentlib: -agentpath: -javaagent: -splash: -server -client "
            "-showversion --show-version --enable-preview --illegal-access")}},
    {QStringLiteral("lua"), {"iEvW", "l", "", "e", {}, {}, {}, {}}},
    {QStringLiteral("luajit"), {"iEvW", "lj", "O", "eb", {}, {}, {}, {}}},
    {QStringLiteral("php"), {"aChHilnqsvw", "cdz", "", "fr", {}, {}, {}, {}}},
    {QStringLiteral("awk"), {"", "Fv", "", "fE", {}, {}, {}, {}}},
    {QStringLiteral("gawk"), {"", "Fv", "", "fE", {}, {}, {}, {}}},
    {QStringLiteral("mawk"), {"", "Fv", "", "f", {}, {}, {}, {}}},
    {QStringLiteral("nawk"), {"", "Fv", "", "f", {}, {}, {}, {}}},
    {QStringLiteral("tclsh"), {"", "", "", "", {}, Words("-encoding"), {}, {}}},
    {QStringLiteral("wish"), {"", "", "", "", {}, Words("-encoding"), {}, {}}},
    {QStringLiteral("rscript"),
     {"",
      "",
      "",
      "e",
      Words("--vanilla --verbose --no-environ --no-site-file --no-init-file --restore --no-restore --save "
            "--no-save --quiet --slave --silent"),
      {},
      {},
      Words("--default-packages=")}},
};

// True when the argument begins with any of the beginnings, so "--inspect" also matches
// "--inspect-brk=9229"; an empty list gives false.
bool StartsWithAny(const QString& inArgument, const QStringList& inBeginnings)
{
    return std::any_of(inBeginnings.begin(), inBeginnings.end(),
                       [&](const QString& inBeginning) { return inArgument.startsWith(inBeginning); });
}

}  // namespace

QStringList PossibleScripts(const QString& inKind, const QStringList& inArguments)
{
    // A kind not in the table gives default options with everything empty, so hasLetters is false
    // and every option counts as unknown.
    const InterpreterOptions options = kInterpreterOptions.value(inKind);
    const bool hasLetters = !(options.flags + options.valued + options.attached + options.scripted).isEmpty();
    // Counts the options that could not be read; each may have taken one following argument, so
    // the result grows by one argument per unknown option.
    int unknown = 0;
    for (int at = 0; at < inArguments.size(); ++at) {
        const QString& argument = inArguments[at];
        // The script follows "--": with "-x -y -- a b c" for an unknown kind, unknown is 2 and the
        // result is ["a", "b", "c"].
        if (argument == QLatin1String("--"))
            return inArguments.mid(at + 1, unknown + 1);
        // The first argument that is no option, or a lone "-", starts the candidates; for an
        // unknown kind, "-x val run.sh" counts -x as unknown and returns ["val", "run.sh"].
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            return inArguments.mid(at, unknown + 1);
        // The part before any "=", so "--require=x" is matched as "--require".
        const QString name = argument.section(QLatin1Char('='), 0, 0);
        const bool valueAttached = argument.contains(QLatin1Char('='));
        // For node, "--eval=code" returns ["code"]; "--eval" alone returns the next argument, or
        // an empty string when none follows.
        if (options.longScripted.contains(name))
            return {valueAttached ? argument.section(QLatin1Char('='), 1) : inArguments.value(at + 1)};
        // A long option that takes a value skips the next argument, unless the value was attached
        // with "=".
        if (options.longValued.contains(name)) {
            at += valueAttached ? 0 : 1;
            continue;
        }
        if (options.longFlags.contains(name) || StartsWithAny(argument, options.flagPrefixes))
            continue;
        // Long options that no table names, and every option of an interpreter without letter
        // tables, are unknown.
        if (!hasLetters || argument.startsWith(QLatin1String("--"))) {
            ++unknown;
            continue;
        }
        // Reading starts at the letter after "-"; a letter that is a flag moves on to the next
        // letter of the same argument.
        for (int i = 1; i < argument.size(); ++i) {
            const QChar letter = argument[i];
            if (options.flags.contains(letter))
                continue;
            // True when the letter ends the argument, so its value must be the next argument;
            // otherwise the rest of this argument is the value.
            const bool valueFollows = i + 1 == argument.size();
            if (options.scripted.contains(letter))
                return {valueFollows ? inArguments.value(at + 1) : argument.mid(i + 1)};
            // For python, "-W ignore x.py": 'W' is valued and ends its argument, so "ignore" is
            // skipped and the next pass returns ["x.py"].
            if (options.valued.contains(letter))
                at += valueFollows ? 1 : 0;
            else if (!options.attached.contains(letter))
                ++unknown;
            // After the first letter that is no flag, the rest of the argument is a value or
            // cannot be read, so its remaining letters are not examined.
            break;
        }
    }
    // Reached when every argument was an option or the value of one, so no script was named.
    return {};
}
