/*
 * Always throws a GNException (kInternal) whose text names inWhat; the function never returns.
 */
#include "network/ipworks/GNIPWorksUnavailable.h"

#include "foundation/core/GString.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"

void GNIPWorksThrowUnavailable(const char* inWhat)
{
    throw GNException(GNErrorID::kInternal, GString(inWhat) + GString(" is not available in this build"),
                      GString());
}
