#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// Telling the encoding of byte text and converting between byte text and QString through Qt's codecs.
// Every conversion starts from a fresh converter state; a codec Qt does not have gives an empty result.

bool HasUtf16ByteOrderMark(const QByteArray& inData);
bool HasUtf8ByteOrderMark(const QByteArray& inData);
// The codec exists and decodes every byte without an invalid character or a sequence cut off at the end.
// Codecs Qt takes from ICU are judged by the text: a U+FFFD the data does not spell is a replaced byte.
// Unpaired UTF-16 surrogates, UTF-32 units beyond U+10FFFF or of surrogates, and the bytes the Windows
// code pages 1250 to 1258 leave unassigned are invalid too.
bool IsValidInCodec(const QByteArray& inCodecName, const QByteArray& inData);
bool IsValidUtf8(const QByteArray& inData);
// The Mac Roman reading of the bytes above 0x7F is at least 2 points more plausible than the Windows
// Latin-1 (code page 1252) reading.
bool LooksLikeMacRoman(const QByteArray& inData);
QTextCodec* CodecForName(const char* inName);

// UTF-16 after its byte-order mark, else UTF-8 after its mark, else UTF-8 when valid, else Mac Roman
// when it looks like it, else Latin-1. A negative length reads up to the terminating zero byte.
QString DecodeDetected(const QByteArray& inData);
QString DecodeDetected(const char* inBytes, int inLength);
// UTF-16 when a UTF-16 byte-order mark leads, else UTF-8.
QString DecodeUtf16OrUtf8(const QByteArray& inData);
QString DecodeUtf16OrUtf8(const char* inBytes, int inLength);
QString DecodeMacRoman(const QByteArray& inData);
QString DecodeMacRoman(const char* inBytes, int inLength);
QString DecodeShiftJis(const QByteArray& inData);
QString DecodeShiftJis(const char* inBytes, int inLength);
QString DecodeWithCodec(const QByteArray& inCodecName, const char* inBytes, int inLength);

QByteArray EncodeUtf8(const QString& inText, bool inWithByteOrderMark);
// A byte-order mark, then UTF-16 in the machine's byte order.
QByteArray EncodeUtf16(const QString& inText);
QByteArray EncodeMacRoman(const QString& inText);
QByteArray EncodeShiftJis(const QString& inText);
QByteArray EncodeWithCodec(const QByteArray& inCodecName, const QString& inText);
