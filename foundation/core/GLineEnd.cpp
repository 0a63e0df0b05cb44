#include "foundation/core/GEncoding.h"

#include "foundation/core/GString.h"
#include "foundation/core/PMacTextConventions.h"

GString GGetLineEnd()
{
    char text[3] = {};
    int length = 0;
    if (PMacLineEndHasCR())
        text[length++] = '\r';
    if (PMacLineEndHasLF())
        text[length++] = '\n';
    return GString(text);
}
