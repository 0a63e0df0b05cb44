/*
 * Checks run before the reporter uses its command line and dump: reading the four fixed arguments,
 * refusing a dump file by its name, path length, file type and owner, and checking that it starts
 * with a minidump header. Both checks give an empty string when the file passes and a short reason
 * otherwise.
 */
#include "crashreporter/CrashReporterArguments.h"

#include "helper/crashsettings/DumpFileNames.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

bool ReadCrashReporterArguments(int argc, const char* const* argv, CrashReporterArguments& out)
{
    // An exact count, so argv is read only up to index 4 and extra arguments are refused rather
    // than ignored.
    if (argc != 5)
        return false;
    out.applicationName = QString::fromUtf8(argv[1]);
    out.dumpPath = QString::fromUtf8(argv[2]);
    out.build = QString::fromUtf8(argv[3]);
    out.version = QString::fromUtf8(argv[4]);
    return true;
}

QString RefuseDumpFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Needing more than four characters refuses a file named only ".dmp"; "a.dmp" (five) passes.
    if (name.size() <= 4 || !name.endsWith(QLatin1String(".dmp")))
        return QStringLiteral("its name is not \"<name>.dmp\"");
    // Measured in the bytes the file system sees, not in characters, so a name with non-ASCII
    // letters counts each letter's encoded bytes.
    if (size_t(QFile::encodeName(path).size()) > kLongestDumpPath)
        return QStringLiteral("its path leaves no room for the report and marks beside it (%1 bytes at most)")
            .arg(kLongestDumpPath);
    struct stat status = {};
    // lstat does not follow a symbolic link, so a link reports its own type and fails the
    // regular-file test below.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("it does not exist");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("it is not a regular file");
    // Compared with the real user id of the running process.
    if (status.st_uid != ::getuid())
        return QStringLiteral("it belongs to another user");
    return QString();
}

QString WhyNoMinidump(const QString& path)
{
    // The header: signature, version, stream count, directory, checksum, time stamp, flags.
    const qint64 kHeaderSize = 32;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read: %1").arg(file.errorString());
    // Reads at most 32 bytes; a shorter file gives a shorter array, and an empty one gives an
    // empty array.
    const QByteArray header = file.read(kHeaderSize);
    if (header.isEmpty())
        return QStringLiteral("it is empty");
    if (header.size() < kHeaderSize)
        return QStringLiteral("its %1 bytes are fewer than a minidump header").arg(header.size());
    // The crash handler writes the header last: a dump whose writer was killed has none.
    if (header.count('\0') == kHeaderSize)
        return QStringLiteral("its header is empty: it was cut short while it was being written");
    // Only the first four bytes are compared; the rest of the header is not checked.
    if (!header.startsWith("MDMP"))
        return QStringLiteral("it does not start with the signature \"MDMP\"");
    return QString();
}
