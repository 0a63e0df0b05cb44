#include "foundation/core/GPDFDocEncoding.h"

#include "foundation/core/GDefaultEncoding.h"
#include "foundation/core/data/GCharacterData.h"

GPDFDocEncoding::GPDFDocEncoding() : GSimpleEncoding(GBuffer("PDFDocEncoding"))
{
    for (const GCharacterData::LatinCharacter& row : GCharacterData::kLatinCharacters) {
        if (row.mPDFDoc != 0)
            SetEntry(row.mPDFDoc, GBuffer(row.mName));
    }
    SetCodeTable(GCharacterData::kPDFDocCodeTable);
}

GPDFDocEncoding::~GPDFDocEncoding() = default;

GPDFDocEncoding* GPDFDocEncoding::GetDefault()
{
    return GDefaultEncoding<GPDFDocEncoding>::Get();
}

void GPDFDocEncoding::SetDefault(GPDFDocEncoding* inEncoding)
{
    GDefaultEncoding<GPDFDocEncoding>::Set(inEncoding);
}
