/*
 * Holds one directory connection's settings and turns them into and out of one line of
 * ';'-separated Base64 items, which it can also keep in a file that only its owner may read.
 * FromText clears the fields first, and ToText always writes all eight items.
 */
#include "network/GNLdapSettings.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kItemsWithoutTLS = 7;
constexpr int kItems = 8;

QByteArray Encode(const QString& inText)
{
    return inText.toUtf8().toBase64();
}

// Characters outside the Base64 alphabet are skipped; the text ends at its first zero byte.
QString Decode(const QString& inItem)
{
    const QByteArray bytes = QByteArray::fromBase64(inItem.toLatin1());
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

uint32_t DecodeNumber(const QString& inItem)
{
    bool ok = false;
    const uint32_t value = Decode(inItem).toUInt(&ok);
    // Anything that is not an unsigned decimal number reads as 0, and so does an empty item.
    return ok ? value : 0;
}

}  // namespace

void GNLdapSettings::FromText(const QString& inText)
{
    const QStringList items = inText.split(QLatin1Char(';'));
    Clear();
    // A text with too few items keeps the cleared defaults, so useDomainPrefix stays true.
    if (items.size() < kItemsWithoutTLS)
        return;
    server = Decode(items[0]);
    port = DecodeNumber(items[1]);
    version = DecodeNumber(items[2]);
    user = Decode(items[3]);
    password = Decode(items[4]);
    baseDN = Decode(items[5]);
    useDomainPrefix = DecodeNumber(items[6]) != 0;
    useTLS = items.size() == kItems && DecodeNumber(items[7]) != 0;
}

QString GNLdapSettings::ToText() const
{
    const QByteArrayList items = {
        Encode(server),
        Encode(QString::number(port)),
        Encode(QString::number(version)),
        Encode(user),
        Encode(password),
        Encode(baseDN),
        Encode(QString::number(useDomainPrefix ? 1 : 0)),
        Encode(QString::number(useTLS ? 1 : 0)),
    };
    // The Base64 alphabet holds no ';', so splitting on it gives back the items exactly.
    return QString::fromLatin1(items.join(';'));
}

// Created with mode 0600 and tightened to it when it existed; a symbolic link is not followed.
bool GNLdapSettings::WriteToFile(const QString& inPath) const
{
    const QByteArray path = QFile::encodeName(inPath);
    // The mode passed to open applies only to a new file, so fchmod below tightens a file that
    // already exists. O_NOFOLLOW makes open fail on a symbolic link.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray text = ToText().toLatin1();
    bool written = ::fchmod(fd, 0600) == 0;
    // A write call may take fewer bytes than asked. The loop goes on from where it stopped and
    // gives up at the first call that writes nothing or fails.
    for (int done = 0; written && done < text.size();) {
        const ssize_t count = ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        written = count > 0;
        done += count > 0 ? static_cast<int>(count) : 0;
    }
    return ::close(fd) == 0 && written;
}

bool GNLdapSettings::ReadFromFile(const QString& inPath)
{
    QFile file(inPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Answers true once the file opens, even when its text is malformed and the settings end up
    // cleared.
    FromText(QString::fromLatin1(file.readAll()).trimmed());
    return true;
}
