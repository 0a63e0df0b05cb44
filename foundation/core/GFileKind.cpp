#include "foundation/core/GFileKind.h"

namespace {

GBuffer FourBytes(const GBuffer& inCode)
{
    GBuffer code(inCode);
    code.SetLength(4);
    return code;
}

bool EqualsIgnoreCase(const GString& inA, const GString& inB)
{
    GString a(inA);
    GString b(inB);
    a.MakeLower();
    b.MakeLower();
    return a == b;
}

}  // namespace

GFileKind::GFileKind(int32 inNameID, const GString& inExtension, const GBuffer& inCreator,
                     const GBuffer& inType, int32 inKind)
    : mNameID(inNameID),
      mExtension(inExtension),
      mCreator(FourBytes(inCreator)),
      mType(FourBytes(inType)),
      mKind(inKind)
{}

GFileKind::GFileKind(const GString& inName, const GString& inExtension, const GBuffer& inCreator,
                     const GBuffer& inType, int32 inKind)
    : mNameID(kNoNameID),
      mName(inName),
      mExtension(inExtension),
      mCreator(FourBytes(inCreator)),
      mType(FourBytes(inType)),
      mKind(inKind)
{}

GFileKind::GFileKind(const GString& inExtension)
    : mNameID(kNoNameID), mExtension(inExtension), mCreator(Wildcard()), mType(Wildcard()), mKind(0)
{
    if (GFileKindNameResolver* resolver = GetResolver())
        resolver->GetNameForExtension(inExtension, mName);
}

GFileKind::GFileKind(const GBuffer& inCreator, const GBuffer& inType, const GString& inExtension)
    : mNameID(kNoNameID),
      mExtension(inExtension),
      mCreator(FourBytes(inCreator)),
      mType(FourBytes(inType)),
      mKind(0)
{
    if (GFileKindNameResolver* resolver = GetResolver())
        resolver->GetNameForCodes(GetCreatorCode(), GetTypeCode(), mName);
}

GFileKind::~GFileKind() = default;

bool GFileKind::operator==(const GFileKind& inOther) const
{
    return mNameID == inOther.mNameID && mName == inOther.mName
           && EqualsIgnoreCase(mExtension, inOther.mExtension) && mCreator == inOther.mCreator
           && mType == inOther.mType && mKind == inOther.mKind;
}

uint32 GFileKind::CodeToNumber(const GBuffer& inCode)
{
    uint32 number = 0;
    for (int32 i = 0; i < 4; ++i)
        number = (number << 8) | (i < inCode.GetLength() ? inCode.GetData()[i] : 0u);
    return number;
}

GBuffer GFileKind::NumberToCode(uint32 inCode)
{
    const char bytes[4] = {char(inCode >> 24), char(inCode >> 16), char(inCode >> 8), char(inCode)};
    return GBuffer(bytes, 4);
}

const GBuffer& GFileKind::Wildcard()
{
    static const GBuffer sWildcard("????");
    return sWildcard;
}
