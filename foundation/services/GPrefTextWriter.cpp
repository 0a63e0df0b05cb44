#include "foundation/services/GPrefTextWriter.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GUnicodeEncoding.h"

namespace {

void AppendUnit(GBuffer& ioUnits, uint16 inUnit)
{
    ioUnits.Append(&inUnit, int32(sizeof inUnit));
}

void AppendEscape(GBuffer& ioUnits, char inLetter)
{
    AppendUnit(ioUnits, '\\');
    AppendUnit(ioUnits, uint16(inLetter));
}

}  // namespace

GString EscapePrefText(const GString& inText)
{
    GUnicodeEncoding* unicode = GUnicodeEncoding::GetDefault();
    GBuffer source = inText.ToBuffer(unicode);
    const auto* units = reinterpret_cast<const uint16*>(source.GetData());
    int32 count = source.GetLength() / 2;
    GBuffer escaped;
    for (int32 i = 0; i < count; ++i) {
        uint16 unit = units[i];
        if (unit == '"' || unit == '\\') {
            AppendEscape(escaped, char(unit));
        } else if (unit == '\t') {
            AppendEscape(escaped, 't');
        } else if (unit == '\n' || unit == '\r') {
            AppendEscape(escaped, 'n');
            uint16 partner = unit == '\n' ? '\r' : '\n';
            if (i + 1 < count && units[i + 1] == partner)
                ++i;
        } else {
            AppendUnit(escaped, unit);
        }
    }
    return GString(escaped, unicode, GString::kToUnicode);
}

GString PrefKeyText(const GBuffer& inKey)
{
    return GString(inKey, GASCIIEncoding::GetDefault(), GString::kKeepEncoding);
}

void WritePrefQuoted(GText2BinStream& ioWriter, const GString& inText)
{
    ioWriter.WriteString(GString("\""));
    ioWriter.WriteString(EscapePrefText(inText));
    ioWriter.WriteString(GString("\""));
}

void WritePrefDocument(GPrefSections& ioSections, GText2BinStream& ioWriter)
{
    GPrefWalk<GPrefSections> walk(ioSections);
    ioWriter.WriteString(GString("#BEGINPREFS"));
    ioWriter.WriteLineEnd();
    for (int32 slot = 0; slot < ioSections.GetCapacity(); ++slot) {
        if (!ioSections.IsOccupied(slot) || ioSections.GetValue(slot).GetCount() == 0)
            continue;
        ioWriter.WriteLineEnd();
        WritePrefQuoted(ioWriter, PrefKeyText(ioSections.GetKey(slot)));
        ioWriter.WriteLineEnd();
        WriteDictionary(ioSections.GetValue(slot), ioWriter);
    }
    ioWriter.WriteLineEnd();
    ioWriter.WriteString(GString("#ENDPREFS"));
    ioWriter.WriteLineEnd();
}
