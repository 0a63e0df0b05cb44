#include "foundation/core/GStringFileReader.h"

#include "foundation/core/GStringTable.h"
#include "foundation/core/GStringTables.h"

GStringFileReader::GStringFileReader(const GPathName& inFile) : GStringFileReaderBase(inFile) {}

GStringFileReader::~GStringFileReader() = default;

void GStringFileReader::BeginTable()
{
    mTable = FindOrCreateLanguageTable(mLanguage);
}

void GStringFileReader::AddString(int32 inID, const GString& inText)
{
    if (mTable != nullptr)
        mTable->Set(inID, GStringTableEntry{inText, mEncoding});
}
