#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

class GEncoding;

// Text helpers over byte buffers. Most come twice: for byte text and for
// UTF-16 text held as 16-bit units in machine byte order.

// The line end that line-end conversion and unescaping of \n produce.
void GSetLineEnd(bool withCR, bool withLF);
// That line end as bytes.
GBuffer GLineEndBytes();

bool GIsEscapeLead(unsigned char value);
void GEscapeBytes(GBuffer& text);
void GEscapeUnits(GBuffer& text);
void GUnescapeBytes(GBuffer& text);
void GUnescapeUnits(GBuffer& text);

void GConvertLineEndsBytes(GBuffer& text);
void GConvertLineEndsUnits(GBuffer& text);
void GReplaceLineEndsUnits(GBuffer& text);
void GRemoveEscapeSequence(GBuffer& text);

void GSwapUnits(GBuffer& text);
void GSwapUnitsInPlace(GBuffer& text);

GBuffer& GTrimLeft(GBuffer& text);
GBuffer& GTrimRight(GBuffer& text);
GBuffer& GTrimTrailingZeros(GBuffer& text, bool wide);

void GSplitBuffer(const GBuffer& text, const GTable<char>& separators, GTable<GBuffer>& out, bool keepEmpty);
void GJoinBuffers(const GTable<GBuffer>& parts, const GBuffer& separator, GBuffer& out);
void GJoinEscaped(const GTable<GBuffer>& parts, GBuffer& out);
void GSplitEscaped(const GBuffer& text, GTable<GBuffer>& out);

const char* GMakeLengthPrefixed(GBuffer& text);

void GMakeRealFormat(int decimals, GBuffer& out);
void GFormatRealNumber(GBuffer& out, bool trailingSpace, double value);
GBuffer GRomanNumeralLower(int value);
GBuffer GRomanNumeralUpper(int value);
void GCopyBits(const GBuffer& source, int32 sourceBit, int32 count, GBuffer& destination,
               int32 destinationBit);

GBuffer GToUnicodeBuffer(const char* text, GEncoding* encoding);
GBuffer GToUnicodeBuffer(const GBuffer& bytes, GEncoding* encoding);

bool GIsRealNumber(const GBuffer& text);
