#pragma once

// White space wherever the library trims or skips it: backspace, tab, line feed,
// vertical tab, carriage return and space. Form feed is not white space.
inline bool IsWhiteSpace(unsigned short unit)
{
    return (unit >= 8 && unit <= 11) || unit == 13 || unit == 32;
}

inline bool IsWhiteSpace(char c)
{
    return IsWhiteSpace(static_cast<unsigned short>(static_cast<unsigned char>(c)));
}
