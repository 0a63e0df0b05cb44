#include "foundation/core/GMemoryInStream.h"
#include "foundation/core/GMemoryOutStream.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/services/GDictListReader.h"
#include "foundation/services/GPrefMemoryModule.h"

GPrefMemoryModule::GPrefMemoryModule(const GString& inText)
    : GPrefModule(nullptr), mStored(kPrefSectionExpectedCount)
{
    GMemoryInStream source(inText.GetBuffer());
    GDictBufferReader<GBuffer, GString> reader(mStored, GString("#BEGINPREFS"), GString("#ENDPREFS"));
    reader.Read(source, inText.GetEncoding());
    GPrefMemoryModule::Load();
}

void GPrefMemoryModule::GetText(GString& outText)
{
    GUnicodeEncoding* unicode = GUnicodeEncoding::GetDefault();
    GBuffer bytes;
    GMemoryOutStream target(bytes);
    WriteText(target, unicode);
    outText = GString(bytes, unicode, GString::kToUnicode);
}
