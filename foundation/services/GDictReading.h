#pragma once

#include "foundation/core/GBin2TextStream.h"
#include "foundation/core/GBuffer.h"
#include "foundation/core/GHashTable.h"
#include "foundation/core/GString.h"

// Dictionary keys as stored: ASCII bytes for preference stores, text otherwise.
void ConvertDictKey(const GString& inText, GBuffer& outKey);
inline void ConvertDictKey(const GString& inText, GString& outKey)
{
    outKey = inText;
}

// "#ENDDICT" or any other word that starts with the number sign.
bool IsDictionaryEnd(const GString& inWord);

// Reads one "#BEGINDICT" dictionary. False when it is malformed; the pairs read
// before the fault stay in the table.
template <class K>
bool ReadDictionary(GBin2TextStream& ioText, GHashTable<K, GString>& outTable)
{
    outTable.RemoveAll();
    GString word;
    if (!ioText.ReadWord(word) || word != GString("#BEGINDICT"))
        return false;
    ioText.SkipWhiteSpace(true);
    for (;;) {
        ioText.SkipWhiteSpace(false);
        GString keyText;
        if (!ioText.ReadQuotedString(keyText))
            break;
        ioText.SkipWhiteSpace(false);
        GString value;
        if (!ioText.ReadQuotedString(value))
            return false;
        GString restOfLine;
        ioText.ReadLine(restOfLine);
        K key;
        ConvertDictKey(keyText, key);
        outTable.Insert(key, value);
    }
    if (!ioText.ReadWord(word) || !IsDictionaryEnd(word))
        return false;
    GString restOfLine;
    ioText.ReadLine(restOfLine);
    return true;
}
