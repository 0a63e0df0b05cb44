#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GHashTable.h"
#include "foundation/core/GString.h"
#include "foundation/core/GText2BinStream.h"
#include "foundation/services/GPrefSections.h"
#include "foundation/services/GPrefWalk.h"

// Escapes a text for the quoted strings of preference files: quote, backslash,
// TAB and each line end (CR, LF, CR LF, LF CR) become backslash sequences.
GString EscapePrefText(const GString& inText);

// Section names and ASCII keys are written as ASCII text; text keys as they are.
GString PrefKeyText(const GBuffer& inKey);
inline const GString& PrefKeyText(const GString& inKey)
{
    return inKey;
}

// Writes a double quote, the escaped text and a double quote.
void WritePrefQuoted(GText2BinStream& ioWriter, const GString& inText);

// "#BEGINDICT", one line per pair in slot order, "#ENDDICT".
template <class K>
void WriteDictionary(const GHashTable<K, GString>& inTable, GText2BinStream& ioWriter)
{
    ioWriter.WriteString(GString("#BEGINDICT"));
    ioWriter.WriteLineEnd();
    for (int32 slot = 0; slot < inTable.GetCapacity(); ++slot) {
        if (!inTable.IsOccupied(slot))
            continue;
        WritePrefQuoted(ioWriter, PrefKeyText(inTable.GetKey(slot)));
        ioWriter.WriteString(GString(" "));
        WritePrefQuoted(ioWriter, inTable.GetValue(slot));
        ioWriter.WriteLineEnd();
    }
    ioWriter.WriteString(GString("#ENDDICT"));
    ioWriter.WriteLineEnd();
}

// The whole "#BEGINPREFS" document; sections without keys are left out.
void WritePrefDocument(GPrefSections& ioSections, GText2BinStream& ioWriter);
