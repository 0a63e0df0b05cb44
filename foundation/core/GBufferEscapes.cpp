/*
 * Rewrites the text of a GBuffer, read as bytes or as 16-bit units, for escapes and line ends.
 * Each public function widens the contents through GBufferValues into a vector of unsigned values,
 * runs one local pass over it, and narrows the result back into the same buffer, so one pass
 * serves both widths. The line end these passes write comes from two process-wide flags set by
 * GSetLineEnd. Until it is called both flags are false, so a converted line end or a \n escape
 * yields nothing.
 */
#include "foundation/core/GBufferUtilities.h"

#include "foundation/core/GBufferValues.h"
#include "foundation/core/GEncoding.h"

#include <atomic>

namespace {

constexpr unsigned kTab = 9;
constexpr unsigned kLineFeed = 10;
constexpr unsigned kReturn = 13;
constexpr unsigned kQuote = '"';
constexpr unsigned kApostrophe = '\'';
constexpr unsigned kBackslash = '\\';
constexpr unsigned kEscapeCharacter = 27;

// Set once at start-up, read from any thread afterwards.
std::atomic<bool> gLineEndHasCR{false};
std::atomic<bool> gLineEndHasLF{false};

bool IsLead(unsigned value)
{
    // Backslash and two further values start an escape when unescaping; escaping itself only ever
    // writes backslash.
    return value == kBackslash || value == 128 || value == 165;
}

bool IsLineEnd(unsigned value)
{
    return value == kReturn || value == kLineFeed;
}

// Length of the line end starting at i: CR LF and LF CR count as one.
size_t LineEndLength(const std::vector<unsigned>& text, size_t i)
{
    // Example: CR LF or LF CR is one line end of length 2, while CR CR is two line ends of length
    // 1.
    if (i + 1 < text.size() && IsLineEnd(text[i + 1]) && text[i + 1] != text[i])
        return 2;
    return 1;
}

template <typename Value>
std::vector<unsigned> Widen(const GBuffer& buffer)
{
    const std::vector<Value> values = GBufferValues::Read<Value>(buffer);
    // Each value keeps its number, so the passes compare against the same constants for both
    // widths.
    return std::vector<unsigned>(values.begin(), values.end());
}

template <typename Value>
void Narrow(GBuffer& buffer, const std::vector<unsigned>& text)
{
    GBufferValues::Write(buffer, std::vector<Value>(text.begin(), text.end()));
}

std::vector<unsigned> Escape(const std::vector<unsigned>& text)
{
    std::vector<unsigned> out;
    // The extra eighth is room for a few escapes; the vector grows if more are needed.
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned value = text[i];
        if (value == kTab) {
            out.insert(out.end(), {kBackslash, 't'});
        } else if (IsLineEnd(value)) {
            out.insert(out.end(), {kBackslash, 'n'});
            // Skips the second value of a two-value line end, so CR LF becomes a single \n.
            i += LineEndLength(text, i) - 1;
        } else if (value == kQuote || value == kBackslash) {
            out.insert(out.end(), {kBackslash, value});
        } else {
            out.push_back(value);
        }
    }
    return out;
}

void AppendLineEnd(std::vector<unsigned>& out)
{
    if (gLineEndHasCR)
        out.push_back(kReturn);
    if (gLineEndHasLF)
        out.push_back(kLineFeed);
}

std::vector<unsigned> Unescape(const std::vector<unsigned>& text)
{
    std::vector<unsigned> out;
    out.reserve(text.size());
    size_t i = 0;
    // Stops one short of the end so a lead always has a following value; a final lone value is
    // copied after the loop.
    for (; i + 1 < text.size(); ++i) {
        const unsigned value = text[i];
        if (!IsLead(value)) {
            out.push_back(value);
            continue;
        }
        const unsigned next = text[++i];
        if (next == kQuote || next == kApostrophe || next == kBackslash)
            out.push_back(next);
        else if (next == 'n')
            AppendLineEnd(out);
        else if (next == 't')
            out.push_back(kTab);
        else
            out.insert(out.end(), {value, next});
    }
    if (i < text.size())
        out.push_back(text[i]);
    return out;
}

std::vector<unsigned> ConvertLineEnds(const std::vector<unsigned>& text)
{
    std::vector<unsigned> out;
    // Each line end can become two values.
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned value = text[i];
        if (!IsLineEnd(value)) {
            out.push_back(value);
            continue;
        }
        // Only a CR swallows the LF after it; LF CR stays two line ends.
        if (value == kReturn && i + 1 < text.size() && text[i + 1] == kLineFeed)
            ++i;
        AppendLineEnd(out);
    }
    return out;
}

std::vector<unsigned> ReplaceLineEnds(const std::vector<unsigned>& text)
{
    // The replacement is taken as a 16-bit value through a signed cast, matching the units this
    // pass is used on.
    const unsigned replacement =
        static_cast<uint16>(static_cast<int16>(GEncoding::GetReplacementCharacter()));
    std::vector<unsigned> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsLineEnd(text[i])) {
            out.push_back(replacement);
            i += LineEndLength(text, i) - 1;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

void GSetLineEnd(bool withCR, bool withLF)
{
    gLineEndHasCR = withCR;
    gLineEndHasLF = withLF;
}

bool GIsEscapeLead(unsigned char value)
{
    return IsLead(value);
}

void GEscapeBytes(GBuffer& text)
{
    Narrow<uint8>(text, Escape(Widen<uint8>(text)));
}

void GEscapeUnits(GBuffer& text)
{
    Narrow<uint16>(text, Escape(Widen<uint16>(text)));
}

void GUnescapeBytes(GBuffer& text)
{
    Narrow<uint8>(text, Unescape(Widen<uint8>(text)));
}

void GUnescapeUnits(GBuffer& text)
{
    Narrow<uint16>(text, Unescape(Widen<uint16>(text)));
}

void GConvertLineEndsBytes(GBuffer& text)
{
    Narrow<uint8>(text, ConvertLineEnds(Widen<uint8>(text)));
}

GBuffer GLineEndBytes()
{
    // Converting a single LF yields the configured line end bytes: CR, LF, both or none.
    GBuffer lineEnd("\n");
    GConvertLineEndsBytes(lineEnd);
    return lineEnd;
}

void GConvertLineEndsUnits(GBuffer& text)
{
    Narrow<uint16>(text, ConvertLineEnds(Widen<uint16>(text)));
}

void GReplaceLineEndsUnits(GBuffer& text)
{
    Narrow<uint16>(text, ReplaceLineEnds(Widen<uint16>(text)));
}

void GRemoveEscapeSequence(GBuffer& text)
{
    const std::vector<uint16> units = GBufferValues::Read<uint16>(text);
    // Only the first escape character counts, and its sequence reaches the next one, both
    // included. Example: units A ESC B C ESC D give first 1 and second 4, so 8 bytes from byte 2
    // are removed, leaving A D.
    for (size_t first = 0; first < units.size(); ++first) {
        if (units[first] != kEscapeCharacter)
            continue;
        for (size_t second = first + 1; second < units.size(); ++second) {
            if (units[second] == kEscapeCharacter) {
                text.Remove(static_cast<int>(first * 2), static_cast<int>((second - first + 1) * 2));
                return;
            }
        }
        // Without a closing escape character nothing is removed.
        return;
    }
}
