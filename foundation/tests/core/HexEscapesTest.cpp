/*
 * Checks DecodeHexWithEscapes, which turns hex text into bytes and expands backslash escapes,
 * writing a newline escape as the current process line end. Each case is encoded to hex with
 * EncodeHexBuffer and decoded back. A LineEndScope sets the line end for that case only.
 */
#include "foundation/tests/core/StreamTestSupport.h"

#include "foundation/core/GBufferUtilities.h"
#include "foundation/core/GHexBuffer.h"

#include <gtest/gtest.h>

#include <string>

using streamtest::Bytes;
using streamtest::Text;

namespace {

std::string HexOf(const std::string& bytes)
{
    GBuffer hex;
    EncodeHexBuffer(Bytes(bytes), hex);
    return Text(hex);
}

std::string Decode(const std::string& hex)
{
    // The output starts with stale bytes, and the results hold only the decoded text, so this
    // decoder replaces its output rather than appending.
    GBuffer out = Bytes("stale");
    DecodeHexWithEscapes(hex.data(), static_cast<int32>(hex.size()), out);
    return Text(out);
}

// Sets the process-wide line end for one test and puts the old one back.
class LineEndScope {
public:
    // Learns the current line end by converting a single newline with GConvertLineEndsBytes and
    // noting whether CR and LF appear, then installs the requested one; the destructor restores
    // the recorded pair.
    LineEndScope(bool cr, bool lf)
    {
        GBuffer current("\n");
        GConvertLineEndsBytes(current);
        const std::string text = Text(current);
        mCR = text.find('\r') != std::string::npos;
        mLF = text.find('\n') != std::string::npos;
        GSetLineEnd(cr, lf);
    }
    ~LineEndScope() { GSetLineEnd(mCR, mLF); }

private:
    bool mCR;
    bool mLF;
};

}  // namespace

TEST(HexEscapes, EscapesUnderEachLineEnd)
{
    struct Case {
        bool cr;
        bool lf;
        std::string text;
        std::string decoded;
    };
    // Each case is the CR and LF setting, the raw text and the expected result. An escaped n
    // becomes the configured line end, which is empty when neither is set. A trailing or unknown
    // escape stays as written.
    const Case cases[] = {
        {true, false, "a\\n", "a\r"},
        {true, false, "a\\t", "a\t"},
        {true, false, "\\\\n", "\\\r"},
        {true, false, "\\tn", "\tn"},
        {true, false, "\x80t\xa5n", "\t\r"},
        {true, false, "\\x\\", "\\x\\"},
        {true, false, "n\\", "n\\"},
        {true, true, "a\\nb", "a\r\nb"},
        {false, true, "a\\nb", "a\nb"},
        {false, false, "a\\nb", "ab"},
        {true, false, "", ""},
    };
    for (const Case& c : cases) {
        LineEndScope lineEnd(c.cr, c.lf);
        EXPECT_EQ(Decode(HexOf(c.text)), c.decoded) << HexOf(c.text);
    }
}

TEST(HexEscapes, NonHexDigitsAndOddLength)
{
    EXPECT_EQ(Decode("4G"), "\xff");
    EXPECT_EQ(Decode("G4"), "\xf4");
    // An odd final digit is dropped, and upper- and lower-case digits decode alike.
    EXPECT_EQ(Decode("41424"), "AB");
    EXPECT_EQ(Decode("4A4a"), "JJ");
}
