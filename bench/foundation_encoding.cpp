// 10 MiB of mixed text through our conversions and through iconv in the same run:
// UTF-8 -> UTF-16 -> UTF-8, and WinAnsi -> UTF-16.
#include "foundation/core/GBuffer.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/GWinAnsiEncoding.h"
#include "foundation/core/PMacPlatformEncodingFactory.h"
#include "foundation/services/GBasicFrameworkSteps.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <stdexcept>
#include <string>

namespace {

constexpr size_t kTextSize = 10 * 1024 * 1024;

// Latin text with accents, Greek, Japanese and an emoji now and then.
const std::string& MixedUTF8()
{
    static const std::string text = [] {
        const std::string pieces[] = {"The quick brown fox ",
                                      "jumps over ",
                                      "d\xC3\xA9j\xC3\xA0 vu, ",
                                      "\xCE\xB1\xCE\xB2\xCE\xB3 ",
                                      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ",
                                      "\xF0\x9F\x98\x80 ",
                                      "Stra\xC3\x9F"
                                      "e\n"};
        std::string out;
        for (size_t i = 0; out.size() < kTextSize; ++i)
            out += pieces[(i * 7 + i / 3) % 7];
        return out;
    }();
    return text;
}

// Every WinAnsi byte that has a character in both our table and iconv's CP1252.
const std::string& WinAnsiText()
{
    static const std::string text = [] {
        std::string out;
        out.reserve(kTextSize);
        for (size_t i = 0; out.size() < kTextSize; ++i) {
            const unsigned byte = 0x20 + (i * 37) % 0xE0;
            if (byte != 0x7F && byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D)
                out += static_cast<char>(byte);
        }
        return out;
    }();
    return text;
}

GBuffer Borrowed(const std::string& inText)
{
    GBuffer buffer;
    buffer.Borrow(const_cast<char*>(inText.data()), static_cast<int32>(inText.size()),
                  static_cast<int32>(inText.size()));
    return buffer;
}

class Iconv {
public:
    Iconv(const char* inTo, const char* inFrom) : mHandle(iconv_open(inTo, inFrom))
    {
        if (mHandle == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv_open failed");
    }
    ~Iconv() { iconv_close(mHandle); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts all of inText into outText (sized generously beforehand).
    void Convert(const std::string& inText, std::string& outText)
    {
        char* in = const_cast<char*>(inText.data());
        size_t inLeft = inText.size();
        char* out = outText.data();
        size_t outLeft = outText.size();
        if (iconv(mHandle, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
            throw std::runtime_error("iconv failed");
        outText.resize(outText.size() - outLeft);
    }

private:
    iconv_t mHandle;
};

void OursUTF8RoundTrip(benchmark::State& ioState)
{
    const GBuffer utf8 = Borrowed(MixedUTF8());
    GBuffer utf16;
    GBuffer back;
    for (auto _ : ioState) {
        GUnicodeEncoding::GetDefault()->ConvertFrom(utf8, GUTF8Encoding::GetDefault(), utf16);
        GUTF8Encoding::GetDefault()->ConvertFrom(utf16, GUnicodeEncoding::GetDefault(), back);
        benchmark::DoNotOptimize(back.GetData());
    }
    if (back.GetLength() != utf8.GetLength())
        ioState.SkipWithError("round trip changed the text");
    ioState.SetBytesProcessed(int64_t(ioState.iterations()) * int64_t(utf8.GetLength()));
}

void IconvUTF8RoundTrip(benchmark::State& ioState)
{
    const std::string& utf8 = MixedUTF8();
    Iconv toUTF16("UTF-16LE", "UTF-8");
    Iconv toUTF8("UTF-8", "UTF-16LE");
    std::string utf16;
    std::string back;
    for (auto _ : ioState) {
        utf16.assign(2 * utf8.size() + 16, '\0');
        toUTF16.Convert(utf8, utf16);
        back.assign(2 * utf16.size() + 16, '\0');
        toUTF8.Convert(utf16, back);
        benchmark::DoNotOptimize(back.data());
    }
    if (back != utf8)
        ioState.SkipWithError("round trip changed the text");
    ioState.SetBytesProcessed(int64_t(ioState.iterations()) * int64_t(utf8.size()));
}

void OursWinAnsiToUTF16(benchmark::State& ioState)
{
    const GBuffer winAnsi = Borrowed(WinAnsiText());
    GBuffer utf16;
    for (auto _ : ioState) {
        GUnicodeEncoding::GetDefault()->ConvertFrom(winAnsi, GWinAnsiEncoding::GetDefault(), utf16);
        benchmark::DoNotOptimize(utf16.GetData());
    }
    ioState.SetBytesProcessed(int64_t(ioState.iterations()) * int64_t(winAnsi.GetLength()));
}

void IconvWinAnsiToUTF16(benchmark::State& ioState)
{
    const std::string& winAnsi = WinAnsiText();
    Iconv toUTF16("UTF-16LE", "CP1252");
    std::string utf16;
    for (auto _ : ioState) {
        utf16.assign(2 * winAnsi.size() + 16, '\0');
        toUTF16.Convert(winAnsi, utf16);
        benchmark::DoNotOptimize(utf16.data());
    }
    ioState.SetBytesProcessed(int64_t(ioState.iterations()) * int64_t(winAnsi.size()));
}

BENCHMARK(OursUTF8RoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(IconvUTF8RoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(OursWinAnsiToUTF16)->Unit(benchmark::kMillisecond);
BENCHMARK(IconvWinAnsiToUTF16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    GPlatformEncodingFactory::SetFactory(new PMacPlatformEncodingFactory);
    GBasicFrameworkSteps::InstallEncodings();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    GBasicFrameworkSteps::RemoveEncodings();
    GPlatformEncodingFactory::SetFactory(nullptr);
    return 0;
}
