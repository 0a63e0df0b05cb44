/*
 * Reads a local file for a reply body in pieces of at most kFilePieceSize into one reused buffer,
 * and builds the header fields that go with it. Open fixes the size once and sets the remaining
 * count, and ReadNext counts that down, so later reads never go past the opened size.
 * FileReplyFields puts the file's dates, media type, disposition and length into one map, and
 * ContentDisposition gives both a quoted ASCII name and a percent-encoded UTF-8 one.
 */
#include "httpserver/server/FileTransfer.h"

#include "httpserver/server/MimeTypes.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace {

std::string IsoUtc(const QDateTime& time)
{
    // An invalid time, such as a birth time the file system does not keep, gives an empty value
    // rather than a made-up date.
    return time.isValid() ? time.toUTC().toString(Qt::ISODate).toStdString() : std::string();
}

}  // namespace

FilePieceReader::FilePieceReader(const QString& path) : mFile(path) {}

bool FilePieceReader::Open()
{
    if (!mFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    mSize = mRemaining = mFile.size();
    // The buffer is the smaller of the file size and one piece: a 300 KiB file gets 300 KiB, a 5
    // MiB file gets 1 MiB. An empty file gets an empty buffer and is at its end at once.
    mBuffer = QByteArray(static_cast<int>(std::min(mSize, kFilePieceSize)), '\0');
    return true;
}

qint64 FilePieceReader::ReadNext()
{
    const qint64 size = mFile.read(mBuffer.data(), std::min(mRemaining, kFilePieceSize));
    // Both an error (-1) and a file that shrank since Open (0) come back as 0.
    if (size <= 0)
        return 0;
    mRemaining -= size;
    return size;
}

std::string ContentDisposition(const QString& fileName)
{
    std::string fallback;
    // Each code point, not each UTF-16 unit, becomes one character, so "Größe.pdf" gives
    // "Gr__e.pdf".
    for (const uint codePoint : fileName.toUcs4()) {
        // '%' too: some clients decode percent escapes in the plain form.
        const bool plain = codePoint >= 0x20 && codePoint < 0x7f && codePoint != '"' && codePoint != '\\'
                           && codePoint != '%';
        fallback += plain ? static_cast<char>(codePoint) : '_';
    }
    // RFC 5987 attr-char: letters, digits and !#$&+-.^_`|~ stay, every other byte is escaped.
    const QByteArray encoded = fileName.toUtf8().toPercentEncoding("!#$&+^`|");
    return "inline; filename=\"" + fallback + "\"; filename*=UTF-8''" + encoded.toStdString();
}

SimpleWeb::HeaderMap FileReplyFields(const QFile& file, const QString& fileName, qint64 size)
{
    const QFileInfo info(file);
    return {{"Last-Modified", IsoUtc(info.lastModified())},
            {"Content-Type", GetMimeType(info.suffix(), "application/octet-stream").toStdString()},
            {"Created", IsoUtc(info.birthTime())},
            {"Content-Disposition", ContentDisposition(fileName)},
            {"Content-Length", std::to_string(size)}};
}
