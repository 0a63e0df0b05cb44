#include "foundation/services/GPrefPathResolver.h"
#include "foundation/services/GPrefs.h"
#include "foundation/services/GPrefsState.h"

void GPrefs::AddPathResolver(GPrefPathResolverRecord& ioRecord)
{
    ioRecord.mPending = false;
    GPrefsState::Resolvers().Append(ioRecord.mResolver);
}

bool GPrefs::AnyPathResolver(int inKind)
{
    for (GPrefPathResolver* resolver : GPrefsState::Resolvers()) {
        if (resolver->Handles(inKind))
            return true;
    }
    return false;
}

void GPrefs::ExpandPath(int inKind, GString& ioText)
{
    for (GPrefPathResolver* resolver : GPrefsState::Resolvers()) {
        if (resolver->Handles(inKind))
            resolver->Expand(ioText);
    }
}

void GPrefs::CollapsePath(int inKind, GString& ioText)
{
    for (GPrefPathResolver* resolver : GPrefsState::Resolvers()) {
        if (resolver->Handles(inKind))
            resolver->Collapse(ioText);
    }
}
