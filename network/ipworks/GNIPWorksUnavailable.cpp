#include "network/ipworks/GNIPWorksUnavailable.h"

#include "foundation/core/GString.h"
#include "network/GNException.h"

void GNIPWorksThrowUnavailable(const char* inWhat)
{
    throw GNException(GNException::kInternalID, GString(inWhat) + GString(" is not available in this build"),
                      GString());
}
