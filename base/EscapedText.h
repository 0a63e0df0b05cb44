#pragma once

// Bytes from elsewhere (a file's name, a server's text) as a message or a log line shows them: what is
// no UTF-8 text and the control characters that a terminal or a log reader would act on as \xNN per
// byte. Header-only over the C library, so that the foundation and the networking kit escape alike.

#include <cstddef>
#include <cstdio>
#include <string>

namespace travok::text {

// The length of the UTF-8 sequence at the position, or 0 when none starts there. The bounds of the
// second byte rule out overlong forms, surrogates and values beyond U+10FFFF.
inline std::size_t Utf8SequenceLength(const std::string& inBytes, std::size_t inAt)
{
    const auto byte = [&](std::size_t inOffset) {
        return static_cast<unsigned char>(inBytes[inAt + inOffset]);
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (inAt + length > inBytes.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// Whether the UTF-8 sequence of that length at the position is a character that a terminal or a log
// reader acts on: C0 controls and DEL, C1 controls (U+0080..U+009F: U+009B starts a control sequence,
// U+0085 breaks the line), the line and paragraph separators (U+2028, U+2029), the bidirectional
// controls, which reorder the text around them (U+061C, U+200E, U+200F, U+202A..U+202E,
// U+2066..U+2069: after U+202E the rest of a line stands reversed), and U+FEFF, which shows nothing.
inline bool IsControlCharacter(const std::string& inBytes, std::size_t inAt, std::size_t inLength)
{
    const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(inBytes[inAt + offset]); };
    if (inLength == 1)
        return byte(0) < 0x20 || byte(0) == 0x7F;
    if (inLength == 2)
        return (byte(0) == 0xC2 && byte(1) <= 0x9F) || (byte(0) == 0xD8 && byte(1) == 0x9C);
    if (inLength != 3)
        return false;
    const unsigned code = (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    return code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E)
           || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

// Appends the character at the position as EscapedText shows it; returns the position after it.
inline std::size_t AppendEscapedCharacter(std::string& ioEscaped, const std::string& inBytes,
                                          std::size_t inAt)
{
    const std::size_t length = Utf8SequenceLength(inBytes, inAt);
    // A control character's bytes each, as bytes that are no UTF-8 text.
    const std::size_t escapedBytes = length == 0 ? 1 : IsControlCharacter(inBytes, inAt, length) ? length : 0;
    for (std::size_t index = 0; index < escapedBytes; ++index) {
        char code[5];
        std::snprintf(code, sizeof(code), "\\x%02X",
                      unsigned(static_cast<unsigned char>(inBytes[inAt + index])));
        ioEscaped += code;
    }
    if (escapedBytes > 0)
        return inAt + escapedBytes;
    ioEscaped += inBytes[inAt] == '\\' ? std::string("\\\\") : inBytes.substr(inAt, length);
    return inAt + length;
}

// The bytes with what is no UTF-8 text and control characters as \xNN per byte, a backslash doubled.
inline std::string EscapedText(const std::string& inBytes)
{
    std::string escaped;
    for (std::size_t at = 0; at < inBytes.size();)
        at = AppendEscapedCharacter(escaped, inBytes, at);
    return escaped;
}

// The length of the escape that EscapedText writes (\xNN, or a doubled backslash) at the position, or 0.
inline std::size_t EscapeLength(const std::string& inText, std::size_t inAt)
{
    const auto isDigit = [&](std::size_t inOffset) {
        const char c = inAt + inOffset < inText.size() ? inText[inAt + inOffset] : '\0';
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    };
    if (inText[inAt] != '\\' || inAt + 1 >= inText.size())
        return 0;
    if (inText[inAt + 1] == '\\')
        return 2;
    return inText[inAt + 1] == 'x' && isDigit(2) && isDigit(3) ? 4 : 0;
}

// As EscapedText, for a text that may hold its escapes already (a library's text that carried a NUL
// through a C string as \x00, the other backslashes doubled): an escape that is there stands as it is,
// so that nothing is escaped twice; any other backslash is doubled.
inline std::string EscapedOnce(const std::string& inText)
{
    std::string escaped;
    for (std::size_t at = 0; at < inText.size();) {
        const std::size_t escape = EscapeLength(inText, at);
        if (escape > 0) {
            escaped += inText.substr(at, escape);
            at += escape;
        } else {
            at = AppendEscapedCharacter(escaped, inText, at);
        }
    }
    return escaped;
}

}  // namespace travok::text
