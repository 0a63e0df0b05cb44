#pragma once

#include "foundation/core/GTypes.h"

class GBuffer;

// Hex digits are 0-9, a-f and A-F; the functions here write lowercase.
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

bool IsHexDigit(uint8 byte);
// value(high) * 16 + value(low); a character that is not a hex digit counts as 0.
uint8 HexDigitsToByte(uint8 high, uint8 low);
// Appends two lowercase digits per byte to out; returns the number of bytes encoded.
int32 EncodeHexBuffer(const GBuffer& bytes, GBuffer& out);
// Appends the decoded bytes to out. White space is skipped and '>' ends the data, a
// pending odd digit then being padded with 0; an odd last digit without '>' is
// dropped. Any other character throws GSimpleException 2452.
void DecodeHexBuffer(const GBuffer& hex, GBuffer& out);
// Decodes the hex texts of the built-in string tables: each pair of digits gives a
// byte, and an escape character followed by 't' or 'n' becomes TAB or the
// process-wide line end. A lone last digit is ignored.
void DecodeHexWithEscapes(const char* bytes, int32 length, GBuffer& out);
