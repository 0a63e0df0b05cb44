/*
 * Reads a shell script one character at a time, keeping the quoting state, and splits it into
 * simple commands with positional parameters and known variables put in. ScriptReader builds the
 * current word and the current command's words; EndWord closes a word at blanks and EndCommand
 * closes a command at ; & | ( ) or a newline. Variables learned from assignments and for loops
 * carry over to the commands after them. Reading stops once unclear is set.
 */
#include "helper/files/ShellScript.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Words that stand before the program of a command, or end a compound one.
const QStringList kPrefixWords =
    QStringLiteral("! { } if then else elif fi while until do done esac time exec command builtin")
        .split(QLatin1Char(' '));
// exec's options, of which -a takes the name that follows.
const QStringList kExecOptions = {QStringLiteral("-c"), QStringLiteral("-l"), QStringLiteral("-a")};

bool IsAssignment(const QString& inWord)
{
    static const QRegularExpression kAssignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    return kAssignment.match(inWord).hasMatch();
}

bool IsNameCharacter(QChar inCharacter)
{
    return inCharacter.isLetterOrNumber() || inCharacter == QLatin1Char('_');
}

class ScriptReader {
public:
    ScriptReader(const QString& inScript, const QStringList& inArguments)
        : mScript(inScript), mArguments(inArguments)
    {}

    ShellCommands Read()
    {
        // The helpers also move mAt past what they consume, so the loop's increment lands just
        // after it.
        for (mAt = 0; mAt < mScript.size() && !mRead.unclear; ++mAt)
            ReadCharacter(mScript[mAt]);
        // An unclosed quote makes the result unclear; otherwise the last command is closed even
        // without a final newline.
        if (!mRead.unclear && !mSingle && !mDouble)
            EndCommand();
        else
            mRead.unclear = true;
        return mRead;
    }

private:
    void ReadCharacter(QChar c)
    {
        // Inside single quotes nothing is special until the closing quote.
        if (mSingle) {
            if (c == QLatin1Char('\''))
                mSingle = false;
            else
                mWord += c;
            return;
        }
        if (c == QLatin1Char('\\')) {
            ReadEscape();
        } else if (c == QLatin1Char('$')) {
            // The expansion counts as word content even when its value is empty.
            mStarted = true;
            mWord += Expansion();
        } else if (c == QLatin1Char('`')) {
            mRead.unclear = true;
        } else if (c == QLatin1Char('"')) {
            // Marking the word started makes "" an empty word of its own.
            mDouble = !mDouble;
            mStarted = true;
        } else if (mDouble) {
            mWord += c;
        } else if (c == QLatin1Char('\'')) {
            mSingle = true;
            mStarted = true;
        } else if (c == QLatin1Char('#') && !mStarted) {
            const int end = mScript.indexOf(QLatin1Char('\n'), mAt);
            // Stops just before the newline, so the loop's increment reads it and it ends the
            // command.
            mAt = end < 0 ? mScript.size() : end - 1;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            EndWord();
        } else if (QStringLiteral(";&|()\n").contains(c)) {
            EndCommand();
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
            ReadRedirection(c);
        } else {
            mWord += c;
            mStarted = true;
        }
    }

    void ReadEscape()
    {
        // A backslash at the very end of the script is dropped.
        if (mAt + 1 >= mScript.size())
            return;
        const QChar next = mScript[++mAt];
        // Inside double quotes a backslash escapes only these characters; before any other it
        // stays, as in "\a", which gives \a.
        if (mDouble && !QStringLiteral("$`\"\\\n").contains(next))
            mWord += QLatin1Char('\\');
        // A backslash before a newline continues the line and adds nothing.
        if (next != QLatin1Char('\n')) {
            mWord += next;
            mStarted = true;
        }
    }

    // "2>/dev/null", ">>log", "<&3": the target is no argument; a here-document cannot be read.
    void ReadRedirection(QChar inFirst)
    {
        static const QRegularExpression kDigits(QStringLiteral("^[0-9]+$"));
        // Digits written right before the operator name a descriptor: in "cmd 2>x" the 2 is
        // dropped, while in "cmd 2 >x" it was already closed as an argument.
        if (mStarted && kDigits.match(mWord).hasMatch()) {
            mWord.clear();
            mStarted = false;
        }
        EndWord();
        if (inFirst == QLatin1Char('<') && mScript.mid(mAt + 1, 1) == QLatin1String("<"))
            mRead.unclear = true;
        // Takes the rest of the operator, as in ">>", "<&" or ">|"; the word after it is the
        // target and is dropped.
        while (mAt + 1 < mScript.size() && QStringLiteral("<>&|").contains(mScript[mAt + 1]))
            ++mAt;
        mDropNextWord = true;
    }

    // The value of the parameter at mAt ("$1", "${1}", "$@", "$name"), with mAt at its end.
    QString Expansion()
    {
        const QChar next = mAt + 1 < mScript.size() ? mScript[mAt + 1] : QChar();
        QString name;
        if (next == QLatin1Char('(')) {
            mRead.unclear = true;
            return QString();
        }
        if (next == QLatin1Char('{')) {
            // Only the leading name is read, so "${1:-x}" stands for "$1" and the rest is ignored.
            const int close = mScript.indexOf(QLatin1Char('}'), mAt + 2);
            if (close < 0) {
                mRead.unclear = true;
                return QString();
            }
            const QString inner = mScript.mid(mAt + 2, close - mAt - 2);
            mAt = close;
            int end = 0;
            while (end < inner.size()
                   && (IsNameCharacter(inner[end]) || QStringLiteral("@*#?").contains(inner[end])))
                ++end;
            name = inner.left(std::max(end, 1));
        } else if (next.isDigit() || QStringLiteral("@*#?$!-").contains(next)) {
            name = next;
            ++mAt;
        } else if (IsNameCharacter(next)) {
            while (mAt + 1 < mScript.size() && IsNameCharacter(mScript[mAt + 1]))
                name += mScript[++mAt];
        } else {
            // A '$' before anything else stays a literal '$'.
            return QStringLiteral("$");
        }
        return Value(name);
    }

    QString Value(const QString& inName) const
    {
        bool isNumber = false;
        const int number = inName.toInt(&isNumber);
        // "$0" is the NAME after the script and "$1" the first argument; an index past the end
        // gives an empty value.
        if (isNumber)
            return mArguments.value(number);
        if (inName == QLatin1String("@") || inName == QLatin1String("*"))
            return mArguments.mid(1).join(QLatin1Char(' '));
        // The other special parameters ($#, $?, $$, $!, $-) read as "0".
        if (inName.size() == 1 && !IsNameCharacter(inName[0]))
            return QStringLiteral("0");
        return mVariables.value(inName, QLatin1Char('$') + inName);
    }

    void EndWord()
    {
        // The target of a redirection is skipped; blanks alone do not clear the flag, so it waits
        // for the next real word.
        if (mStarted && !mDropNextWord)
            mWords << mWord;
        else if (mStarted)
            mDropNextWord = false;
        mWord.clear();
        mStarted = false;
    }

    void EndCommand()
    {
        EndWord();
        // Reset so that a redirection at a command's end cannot drop the next command's first
        // word.
        mDropNextWord = false;
        QStringList words = mWords;
        mWords.clear();
        // For example, with arguments [name, file], "X=$1 prog" gives the command prog and sets X
        // to "file" for later commands; section(1) keeps "b=c" whole in "a=b=c".
        while (!words.isEmpty() && (kPrefixWords.contains(words.first()) || IsAssignment(words.first()))) {
            const QString word = words.takeFirst();
            if (IsAssignment(word))
                mVariables.insert(word.section(QLatin1Char('='), 0, 0), word.section(QLatin1Char('='), 1));
            else if (word == QLatin1String("exec"))
                while (!words.isEmpty() && kExecOptions.contains(words.first()))
                    if (words.takeFirst() == QLatin1String("-a") && !words.isEmpty())
                        words.removeFirst();
        }
        if (words.isEmpty() || words.first() == QLatin1String("case"))
            return;
        // "for f in "$@"": f stands for what it runs over.
        if (words.first() == QLatin1String("for") || words.first() == QLatin1String("select")) {
            // "for f in a b" sets f to "a b", the words from the fourth on.
            mVariables.insert(words.value(1), words.mid(3).join(QLatin1Char(' ')));
            return;
        }
        if (words.first() == QLatin1String("eval")) {
            mRead.unclear = true;
            return;
        }
        if (words.first() == QLatin1String(".") || words.first() == QLatin1String("source"))
            words.first() = QStringLiteral("sh");
        mRead.commands << words;
    }

    // These are held by reference, so the reader must not outlive the script or the arguments.
    const QString& mScript;
    const QStringList& mArguments;
    ShellCommands mRead;
    QHash<QString, QString> mVariables;
    QStringList mWords;
    QString mWord;
    // The read position, shared by Read and every helper that consumes characters.
    int mAt = 0;
    bool mStarted = false;
    bool mSingle = false;
    bool mDouble = false;
    bool mDropNextWord = false;
};

}  // namespace

ShellCommands ReadShellScript(const QString& inScript, const QStringList& inArguments)
{
    return ScriptReader(inScript, inArguments).Read();
}
