/*
 * Writes and removes the user's autostart entries as desktop files. SetLoginItem either writes one
 * named after the program's file name, or scans the existing entries and deletes the first whose
 * Exec starts the program. The Exec value is built by quoting the path for Exec and then escaping
 * it as a string value, and is read back through DesktopExecProgram. Removal matches by program
 * path, not by file name, so it also finds entries this code did not write, as long as their Exec
 * starts that program.
 */
#include "helper/files/LoginItems.h"

#include "helper/files/DesktopCommand.h"
#include "helper/files/MacFileHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace {

const QString kAutostartEntryGroup = QStringLiteral("[Desktop Entry]");
const QString kAutostartExecKey = QStringLiteral("Exec=");

// Inside a quoted Exec argument these four take a backslash; '%' is doubled (field codes).
QString QuoteExecArgument(const QString& inArgument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : inArgument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// The string escapes of desktop files, applied after the Exec quoting.
QString EscapeStringValue(const QString& inValue)
{
    QString escaped;
    for (const QChar c : inValue) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

// The Exec value of the [Desktop Entry] group of a desktop file; empty when it has none.
QString ReadAutostartExec(const QString& inPath)
{
    QFile file(inPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    in.setCodec("UTF-8");
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Any group header resets the flag, so an Exec key in a later group is never taken; the
        // first Exec of the entry group wins, returned with its escapes still in.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == kAutostartEntryGroup;
        else if (inEntry && line.startsWith(kAutostartExecKey))
            return line.mid(kAutostartExecKey.size());
    }
    return QString();
}

bool AddAutostartEntry(const QString& inProgramPath)
{
    const QString name = QFileInfo(inProgramPath).fileName();
    // The name is empty for a path ending in '/', and mkpath fails when the autostart folder
    // cannot be made.
    if (name.isEmpty() || !QDir().mkpath(AutostartFolder()))
        return false;
    // Named after the file name alone: adding the same program twice rewrites one file, and two
    // programs with one file name in different folders share it.
    QSaveFile file(QDir(AutostartFolder()).filePath(name + QStringLiteral(".desktop")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString entry = kAutostartEntryGroup + QStringLiteral("\nType=Application\nName=")
                          + EscapeStringValue(name) + QLatin1Char('\n') + kAutostartExecKey
                          + DesktopExecValue(inProgramPath) + QLatin1Char('\n');
    file.write(entry.toUtf8());
    // The entry replaces any old file only when commit succeeds; on failure the old one stays as
    // it was.
    return file.commit();
}

// The first entry, by file name, that starts the program goes; none to remove is no failure.
bool RemoveAutostartEntry(const QString& inProgramPath)
{
    const QDir folder(AutostartFolder());
    const QStringList entries =
        folder.entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& entry : entries) {
        const QString path = folder.filePath(entry);
        // The path is compared as an exact string, so "/usr/bin/foo" does not match an entry that
        // starts "/usr/bin//foo" or a link to it.
        if (DesktopExecProgram(ReadAutostartExec(path)) == inProgramPath)
            return QFile::remove(path);
    }
    return true;
}

}  // namespace

QString AutostartFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The freedesktop base-directory rules ignore a relative value.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString DesktopExecValue(const QString& inProgramPath)
{
    // The order matters: quoting adds backslashes that the string escape must double. For example,
    // /opt/a$b%c is quoted as "/opt/a\$b%%c" and written as "/opt/a\\$b%%c".
    return EscapeStringValue(QuoteExecArgument(inProgramPath));
}

QString DesktopExecProgram(const QString& inExecValue)
{
    return DesktopExecArguments(inExecValue).value(0);
}

bool SetLoginItem(const QString& inApplicationPath, bool inAdd)
{
    if (inApplicationPath.isEmpty())
        return false;
    return inAdd ? AddAutostartEntry(inApplicationPath) : RemoveAutostartEntry(inApplicationPath);
}
