#pragma once

#include "foundation/core/GBufferedInStreamDecorator.h"
#include "foundation/services/GDictReading.h"

class GEncoding;

// Reads an enveloped document: a begin marker, quoted section names each followed
// by a dictionary, and an end marker (or the end of the data). Malformed input
// never throws: the sections read before the fault stay in the target.
template <class SK, class DK, class V>
class GDictListReader {
public:
    using Dictionary = GHashTable<DK, V>;
    using Sections = GHashTable<SK, Dictionary>;

    GDictListReader(Sections& outTarget, const GString& inBegin, const GString& inEnd)
        : mTarget(&outTarget), mBegin(inBegin), mEnd(inEnd)
    {}
    GDictListReader(const GDictListReader&) = delete;
    GDictListReader& operator=(const GDictListReader&) = delete;
    virtual ~GDictListReader() = default;

    virtual SK ParseKey(const GString& inText) = 0;
    virtual bool IsBegin(const GString& inWord) { return inWord == mBegin; }
    virtual bool IsEnd(const GString& inWord) { return inWord == mEnd; }

    // Null detects the encoding from a byte-order mark.
    bool Read(GInStream& ioSource, GEncoding* inEncoding)
    {
        mTarget->RemoveAll();
        GBufferedInStreamDecorator buffered(ioSource, kBlockSize);
        GBin2TextStream text(buffered, inEncoding);
        GString word;
        if (!text.ReadWord(word) || !IsBegin(word))
            return false;
        for (;;) {
            text.SkipWhiteSpace(true);
            GString name;
            if (!text.ReadQuotedString(name))
                break;
            SK key = ParseKey(name);
            mTarget->Insert(key, Dictionary(kExpectedCount));
            if (!ReadDictionary(text, *mTarget->Lookup(key))) {
                mTarget->Remove(key);
                return true;
            }
        }
        if (!text.ReadWord(word))
            return true;
        return IsEnd(word);
    }

private:
    static constexpr int32 kBlockSize = 1024;
    static constexpr int32 kExpectedCount = 5;

    Sections* mTarget;
    GString mBegin;
    GString mEnd;
};

// Section names are ASCII bytes.
template <class DK, class V>
class GDictBufferReader : public GDictListReader<GBuffer, DK, V> {
public:
    using Base = GDictListReader<GBuffer, DK, V>;
    using Base::Base;

    GBuffer ParseKey(const GString& inText) override
    {
        GBuffer key;
        ConvertDictKey(inText, key);
        return key;
    }
};
