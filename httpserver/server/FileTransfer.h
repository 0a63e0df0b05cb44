#pragma once

#include "httpserver/engine/HeaderMap.h"
#include "httpserver/engine/Response.h"

#include <boost/asio/streambuf.hpp>
#include <boost/system/error_code.hpp>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

// Sending a local file as a reply body, one piece at a time through the response's send queue.

constexpr qint64 kFilePieceSize = 1024 * 1024;

// Told the number of bytes sent when a whole file has gone out.
class FileTransferListener {
public:
    virtual ~FileTransferListener() = default;
    virtual void FileSent(qint64 size) = 0;
};

// Called once at the end of a transfer: true when the whole file was sent.
using FileTransferCompletion = std::function<void(bool)>;

// A file read in pieces of at most kFilePieceSize into one buffer, never beyond the size it had when
// it was opened: a file that grows meanwhile never sends more than the length announced for it.
class FilePieceReader {
public:
    explicit FilePieceReader(const QString& path);

    // False when the file cannot be opened for reading.
    bool Open();
    void Close() { mFile.close(); }
    const QFile& File() const { return mFile; }
    qint64 Size() const { return mSize; }
    bool AtEnd() const { return mRemaining == 0; }
    // Reads the next piece into Data(); 0 when the file ended before its size or cannot be read.
    qint64 ReadNext();
    const char* Data() const { return mBuffer.constData(); }

private:
    QFile mFile;
    QByteArray mBuffer;
    qint64 mSize = 0;
    qint64 mRemaining = 0;
};

// The "Content-Disposition" value offering fileName: a quoted plain-ASCII form for old clients and
// the UTF-8 form of RFC 6266, so that no quote, line break or other byte of the name escapes it.
std::string ContentDisposition(const QString& fileName);

// Dates (ISO 8601, UTC; "Created" empty when the file system does not know it), media type by the
// file's own extension, disposition and length.
SimpleWeb::HeaderMap FileReplyFields(const QFile& file, const QString& fileName, qint64 size);

template <class Socket>
struct TransferState {
    TransferState(const QString& path, std::shared_ptr<SimpleWeb::Response<Socket>> response,
                  std::shared_ptr<FileTransferListener> listener, FileTransferCompletion completion)
        : file(path),
          response(std::move(response)),
          listener(std::move(listener)),
          completion(std::move(completion))
    {}

    void Finish(bool sent)
    {
        if (sent && listener)
            listener->FileSent(file.Size());
        file.Close();
        // The head announced the whole length: only the end of the connection can tell the client
        // that the body broke off.
        if (!sent)
            response->close_after_send = true;
        if (completion)
            completion(sent);
    }

    FilePieceReader file;
    std::shared_ptr<SimpleWeb::Response<Socket>> response;
    std::shared_ptr<FileTransferListener> listener;
    FileTransferCompletion completion;
};

// Sends the next piece, or ends the transfer. One piece is in flight at a time: the next is read in
// the completion of the previous one's send.
template <class Socket>
void TransferNextBuffer(const std::shared_ptr<TransferState<Socket>>& state)
{
    if (state->file.AtEnd()) {
        state->Finish(true);
        return;
    }
    const qint64 size = state->file.ReadNext();
    if (size <= 0) {
        state->Finish(false);
        return;
    }
    std::ostream& body = *state->response;
    // Room for the whole piece at once rather than growing the stream buffer step by step.
    if (auto* buffer = dynamic_cast<boost::asio::streambuf*>(body.rdbuf()))
        buffer->prepare(static_cast<std::size_t>(size));
    body.write(state->file.Data(), size);
    state->response->send([state](const boost::system::error_code& ec) {
        if (ec)
            state->Finish(false);
        else
            TransferNextBuffer(state);
    });
}
