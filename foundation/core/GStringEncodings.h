#pragma once

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GUnicodeEncoding.h"

// The default instances a string converts through.
namespace GStringEncodings {

inline GUnicodeEncoding* Unicode()
{
    return GUnicodeEncoding::GetDefault();
}

inline GASCIIEncoding* ASCII()
{
    return GASCIIEncoding::GetDefault();
}

}  // namespace GStringEncodings
