#include "foundation/core/GStringFileReader.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GBin2TextStream.h"
#include "foundation/core/GBufferedInStreamDecorator.h"
#include "foundation/core/GEncodingByName.h"
#include "foundation/core/GFileInStream.h"

namespace {

constexpr int32 kBlockSize = 524288;

bool IsWord(const GString& inWord, const char* inText)
{
    return inWord == GString(inText);
}

// The leading decimal integer of the word: blanks, a sign, digits; 0 without one.
int32 LeadingInteger(const GString& inWord)
{
    const GBuffer ascii = inWord.ToBuffer(GASCIIEncoding::GetDefault());
    const char* text = reinterpret_cast<const char*>(ascii.GetData());
    const int32 length = ascii.GetLength();
    int32 i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64 value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64(1) << 32)
            break;
    }
    return int32(uint32(uint64(negative ? -value : value)));
}

}  // namespace

GStringFileReaderBase::GStringFileReaderBase(const GPathName& inFile) : mFile(inFile) {}

GStringFileReaderBase::~GStringFileReaderBase() = default;

void GStringFileReaderBase::Parse()
{
    BeginFile();
    AddPlatformSymbols();
    GBin2TextStream stream(new GBufferedInStreamDecorator(new GFileInStream(mFile), kBlockSize), nullptr);
    GString word;
    while (stream.ReadWord(word)) {
        if (!IsWord(word, "StringTable"))
            continue;
        ReadHeader(stream);
        if (!ReadTable(stream))
            break;
    }
    EndFile();
}

void GStringFileReaderBase::ReadHeader(GBin2TextStream& ioStream)
{
    ioStream.ReadWord(mLanguage);
    NormalizeLanguage();
    GString encodingWord;
    ioStream.ReadWord(encodingWord);
    mEncoding = EncodingByName(encodingWord.ToBuffer(GASCIIEncoding::GetDefault()));
    ioStream.SetEncoding(mEncoding);
    GString rest;
    ioStream.ReadLine(rest);
    BeginTable();
}

bool GStringFileReaderBase::ReadTable(GBin2TextStream& ioStream)
{
    int32 id = 0;
    GString word;
    while (ioStream.ReadWord(word)) {
        if (!IsWord(word, "String")) {
            if (!SkipComment(word, ioStream))
                return true;
            continue;
        }
        GString idWord;
        ioStream.ReadWord(idWord);
        id = IsWord(idWord, "Next,") ? id + 1 : LeadingInteger(idWord);
        AddString(id, ReadEntryText(ioStream));
    }
    return false;
}

GString GStringFileReaderBase::ReadEntryText(GBin2TextStream& ioStream)
{
    GString text;
    GString piece;
    GString rest;
    while (true) {
        ioStream.SkipWhiteSpace(false);
        if (!ioStream.ReadQuotedString(piece))
            return text;
        text.Append(piece);
        ioStream.ReadLine(rest);
    }
}

void GStringFileReaderBase::BeginFile() {}

void GStringFileReaderBase::EndFile() {}

void GStringFileReaderBase::BeginTable() {}
