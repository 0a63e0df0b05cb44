#include "StringTablesFixture.h"

#include "foundation/core/GStdString.h"
#include "foundation/core/GUTF8Encoding.h"

std::string Utf8(const GString& inText)
{
    return GStringToStdString(inText, GUTF8Encoding::GetDefault());
}
