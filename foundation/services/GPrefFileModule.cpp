#include "foundation/services/GPrefFileModule.h"

#include "foundation/core/GException.h"
#include "foundation/core/GMemoryInStream.h"
#include "foundation/core/GMemoryOutStream.h"
#include "foundation/core/GText2BinStream.h"
#include "foundation/services/GDictListReader.h"
#include "foundation/services/GPrefTextWriter.h"
#include "foundation/services/PUNIXFileContents.h"

void ReadPrefFile(const GPathName& inFile, GEncoding* inEncoding, GPrefSections& outSections)
{
    outSections.RemoveAll();
    GBuffer bytes;
    if (!PUNIXReadFileContents(inFile, bytes, false))
        return;
    GMemoryInStream source(bytes);
    GDictBufferReader<GBuffer, GString> reader(outSections, GString("#BEGINPREFS"), GString("#ENDPREFS"));
    reader.Read(source, inEncoding);
}

GBuffer RenderPrefDocument(GPrefSections& ioSections, GEncoding* inEncoding)
{
    GBuffer bytes;
    GMemoryOutStream target(bytes);
    GText2BinStream writer(target, inEncoding);
    WritePrefDocument(ioSections, writer);
    return bytes;
}

void GPrefModule::WriteText(GOutStream& outStream, GEncoding* inEncoding)
{
    GText2BinStream writer(outStream, inEncoding);
    WritePrefDocument(mSections, writer);
}

GPrefFileModule::GPrefFileModule(const GPathName& inFile, GEncoding* inEncoding)
    : GPrefModule(inEncoding), mPath(inFile)
{
    try {
        GPrefFileModule::Load();
    } catch (const GException&) {
        // An unreadable store starts empty.
    }
}

GPrefFileModule::~GPrefFileModule() = default;

void GPrefFileModule::Load()
{
    MarkClean();
    ClearSections();
    ReadPrefFile(mPath, GetEncoding(), Sections());
}

void GPrefFileModule::Save()
{
    if (!IsDirty())
        return;
    PUNIXReplaceFileContents(mPath, RenderPrefDocument(Sections(), GetEncoding()));
    MarkClean();
}

void GPrefFileModule::SetPath(const GPathName& inFile)
{
    mPath = inFile;
    SetDirty(true);
    Save();
}
