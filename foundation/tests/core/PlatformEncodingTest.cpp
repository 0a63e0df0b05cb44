/*
 * Checks the Mac platform encodings handed out by the installed encoding factory. Each
 * CFStringEncoding number should map to one shared, named instance, even when it is first
 * requested from several threads. Converting to and from UTF-16, normalising, and mapping glyph
 * names should give the expected units, bytes and status codes.
 */
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/PMacPlatformEncodingFactory.h"

#include "foundation/tests/TestBytes.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using foundationtest::Bytes;
using foundationtest::ByteValues;
using foundationtest::Text;
using foundationtest::UnitBuffer;
using foundationtest::UnitValues;

namespace {

PMacPlatformEncodingFactory* Factory()
{
    // The tests rely on the installed global factory being a PMacPlatformEncodingFactory, because
    // its Mac-specific GetEncoding is reached through this cast.
    return static_cast<PMacPlatformEncodingFactory*>(GPlatformEncodingFactory::GetFactory());
}

}  // namespace

TEST(PlatformEncoding, NamesCarryTheEncodingNumber)
{
    struct Case {
        CFStringEncoding number;
        const char* name;
    };
    // A name is the fixed prefix followed by the encoding number as a signed decimal, so
    // 0x80000001 appears as -2147483647.
    const Case cases[] = {
        {kCFStringEncodingMacRoman, "MacPlatformEncoding_TextEncoding0"},
        {kCFStringEncodingMacJapanese, "MacPlatformEncoding_TextEncoding1"},
        {kCFStringEncodingUTF8, "MacPlatformEncoding_TextEncoding134217984"},
        {0x80000001, "MacPlatformEncoding_TextEncoding-2147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(Factory()->GetEncoding(c.number)->GetName()), c.name);
    EXPECT_EQ(Text(GetSystemEncoding()->GetName()), "MacPlatformEncoding_TextEncoding134217984");
    EXPECT_EQ(Text(GetShiftJISEncoding()->GetName()), "MacPlatformEncoding_TextEncoding1");
}

TEST(PlatformEncoding, OneSharedInstancePerNumber)
{
    EXPECT_EQ(GetSystemEncoding(), GetSystemEncoding());
    // The system encoding is the UTF-8 instance and the Shift-JIS one is the MacJapanese instance:
    // the same pointers the factory returns for those numbers.
    EXPECT_EQ(GetSystemEncoding(), Factory()->GetEncoding(kCFStringEncodingUTF8));
    EXPECT_EQ(GetShiftJISEncoding(), Factory()->GetEncoding(kCFStringEncodingMacJapanese));
    EXPECT_EQ(Factory()->GetEncoding(0x0500), Factory()->GetEncoding(0x0500));
}

TEST(PlatformEncoding, ConcurrentFirstRequestsShareOneInstance)
{
    // A fresh factory has created no encoding yet, so every thread's request is a first request.
    auto* factory = new PMacPlatformEncodingFactory;
    std::vector<GPlatformEncoding*> seen(8);
    std::vector<std::thread> threads;
    // Odd threads ask for the system encoding and even ones for 0x0201, so two instances are raced
    // for at once.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back(
            [&, i] { seen[i] = i % 2 ? factory->GetSystemEncoding() : factory->GetEncoding(0x0201); });
    for (std::thread& thread : threads)
        thread.join();
    // Every later slot must equal the first slot of the same parity: seen[0] for even indexes and
    // seen[1] for odd ones.
    for (size_t i = 2; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], seen[i % 2]);
    delete factory;
}

TEST(PlatformEncoding, ConversionsStopAtTheFirstUnmappableCharacter)
{
    struct Case {
        const char* what;
        CFStringEncoding number;
        GBuffer utf16;
        std::vector<int> bytes;
        int32 status;
    };
    // The table expects status 1 when all input converted, 2 when output stopped after some
    // characters were written, and 4 when nothing could be written, which includes an unknown
    // encoding number.
    const Case cases[] = {
        {"empty", kCFStringEncodingMacRoman, UnitBuffer({}), {}, 1},
        {"A then hiragana", kCFStringEncodingMacRoman, UnitBuffer({0x41, 0x3042}), {0x41}, 2},
        {"hiragana alone", kCFStringEncodingMacRoman, UnitBuffer({0x3042}), {}, 4},
        {"stops, does not skip", kCFStringEncodingMacRoman, UnitBuffer({0x41, 0x3042, 0x42}), {0x41}, 2},
        {"mac roman e acute", kCFStringEncodingMacRoman, UnitBuffer({0xE9}), {0x8E}, 1},
        {"shift-jis hiragana", kCFStringEncodingMacJapanese, UnitBuffer({0x3042}), {0x82, 0xA0}, 1},
        {"utf-8 pair", kCFStringEncodingUTF8, UnitBuffer({0xD83D, 0xDE00}), {0xF0, 0x9F, 0x98, 0x80}, 1},
        {"utf-8 lone surrogate", kCFStringEncodingUTF8, UnitBuffer({0x41, 0xD800}), {0x41}, 2},
        {"unknown number", 0x7777, UnitBuffer({0x41}), {}, 4},
    };
    for (const Case& c : cases) {
        // Starting from "stale" shows that the output buffer is replaced rather than appended to,
        // even when nothing converts.
        GBuffer out("stale");
        EXPECT_EQ(Factory()->GetEncoding(c.number)->FromUnicode(c.utf16, out), c.status) << c.what;
        EXPECT_EQ(ByteValues(out), c.bytes) << c.what;
    }
}

TEST(PlatformEncoding, ReadsBytesOrFails)
{
    struct Case {
        const char* what;
        CFStringEncoding number;
        GBuffer bytes;
        std::vector<int> units;
        int32 status;
    };
    // Unlike FromUnicode, a failed read keeps no partial output: "A" followed by an invalid byte
    // yields no units at all.
    const Case cases[] = {
        {"empty", kCFStringEncodingUTF8, Bytes({}), {}, 1},
        {"utf-8", kCFStringEncodingUTF8, Bytes({0x41, 0xC3, 0xA9}), {0x41, 0xE9}, 1},
        {"invalid utf-8", kCFStringEncodingUTF8, Bytes({0x41, 0xFF}), {}, 4},
        {"truncated utf-8", kCFStringEncodingUTF8, Bytes({0xE2, 0x82}), {}, 4},
        {"mac roman", kCFStringEncodingMacRoman, Bytes({0x8E, 0xDB}), {0xE9, 0x20AC}, 1},
        {"shift-jis", kCFStringEncodingMacJapanese, Bytes({0x82, 0xA0}), {0x3042}, 1},
        {"unknown number", 0x7777, Bytes({0x41}), {}, 4},
    };
    for (const Case& c : cases) {
        GBuffer out("stale");
        EXPECT_EQ(Factory()->GetEncoding(c.number)->ToUnicode(c.bytes, GUnicodeEncoding::GetDefault(), out),
                  c.status)
            << c.what;
        EXPECT_EQ(UnitValues(out), c.units) << c.what;
    }
}

TEST(PlatformEncoding, Normalisation)
{
    struct Case {
        GBuffer text;
        bool compatibility;
        std::vector<int> units;
    };
    // With compatibility off, e plus a combining acute composes to é and katakana ka plus the
    // voiced mark composes to ga, while the fi ligature survives. With compatibility on, the
    // ligature splits into f and i.
    const Case cases[] = {
        {UnitBuffer({}), false, {}},
        {UnitBuffer({0x65, 0x301}), false, {0xE9}},
        {UnitBuffer({0xFB01}), false, {0xFB01}},
        {UnitBuffer({0xFB01}), true, {0x66, 0x69}},
        {UnitBuffer({0x41, 0x30AB, 0x3099}), false, {0x41, 0x30AC}},
        {UnitBuffer({0xE9}), false, {0xE9}},
    };
    for (const Case& c : cases) {
        GBuffer text = c.text;
        // NormalizeUnicode works in place and returns the buffer it was given, which the address
        // check confirms.
        GBuffer& result = GetSystemEncoding()->NormalizeUnicode(text, c.compatibility);
        EXPECT_EQ(&result, &text);
        EXPECT_EQ(UnitValues(text), c.units);
    }
}

TEST(PlatformEncoding, NormaliserStaysWhileAnyPlatformEncodingLives)
{
    // Destroying one platform encoding must not take the normaliser from the others.
    auto* transient = new PMacPlatformEncoding(0x0600);
    // The balanced AddRef and Release is what ends the transient encoding before the shared one is
    // asked to normalise.
    transient->AddRef();
    transient->Release();
    GBuffer text = UnitBuffer({0x65, 0x301});
    GetSystemEncoding()->NormalizeUnicode(text, false);
    EXPECT_EQ(UnitValues(text), std::vector<int>{0xE9});
}

TEST(PlatformEncoding, GlyphNames)
{
    GPlatformEncoding* macRoman = Factory()->GetEncoding(kCFStringEncodingMacRoman);
    GBuffer name("stale");
    EXPECT_TRUE(macRoman->CharCodeToGlyphName(GCharCode(uint8(0x41)), name));
    EXPECT_EQ(Text(name), "A");
    // An empty char code yields false and also clears the name buffer, which was still holding
    // "A".
    EXPECT_FALSE(macRoman->CharCodeToGlyphName(GCharCode(), name));
    EXPECT_EQ(name.GetLength(), 0);
    EXPECT_TRUE(GetSystemEncoding()->CharCodeToGlyphName(GCharCode(Bytes({0xE2, 0x82, 0xAC})), name));
    EXPECT_EQ(Text(name), "Euro");

    struct Case {
        GPlatformEncoding* encoding;
        const char* name;
        std::vector<int> code;
    };
    const Case cases[] = {
        {macRoman, "eacute", {0x8E}},
        {GetSystemEncoding(), "Euro", {0xE2, 0x82, 0xAC}},
        {GetShiftJISEncoding(), "ahiragana", {0x82, 0xA0}},
        {GetShiftJISEncoding(), "Euro", {}},
        {macRoman, "nosuchglyph", {}},
    };
    for (const Case& c : cases) {
        // Each case starts from 0x99, so an empty expected code shows that the lookup cleared it
        // when the name has no code in that encoding.
        GCharCode code(uint8(0x99));
        c.encoding->GlyphNameToCharCode(GBuffer(c.name), code);
        EXPECT_EQ(ByteValues(code), c.code) << c.name;
    }
}
