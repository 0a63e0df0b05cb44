#include "foundation/services/PMacPlatform.h"

namespace {

GBuffer& BundleIdentifier()
{
    static GBuffer identifier;
    return identifier;
}

}  // namespace

void PMacSetBundleIdentifier(const GBuffer& inIdentifier)
{
    BundleIdentifier() = inIdentifier;
}

void PMacGetBundleIdentifier(GBuffer& outIdentifier)
{
    outIdentifier = BundleIdentifier();
}
