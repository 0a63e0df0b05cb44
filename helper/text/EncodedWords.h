#pragma once

#include <QByteArray>
#include <QString>

// Encoded words of mail and MIME headers ("=?" charset "?" Q or B "?" text "?=").

// Decodes every encoded word in the bytes; whitespace-only stretches between them are dropped. Bytes
// without encoded words come back read as UTF-8 (or in the local 8-bit encoding with the flag). When
// any word is malformed, the whole input comes back read as UTF-8, undecoded.
QString DecodeEncodedWords(const QByteArray& inBytes, bool inLocal8Bit);
// Finds encoded words in a text and decodes each; the text between them is kept unless it is only spaces.
QString DecodeEncodedWordsInText(const QString& inText);
// The text as B-encoded words in the charset, each holding at most 40 bytes and never splitting the
// bytes of one UTF-16 unit, joined by CR LF and a space (one folded header value).
QByteArray EncodeEncodedWords(const QString& inText, const QByteArray& inCharset);
