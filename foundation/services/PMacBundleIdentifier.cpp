#include "foundation/services/PMacBundleIdentifier.h"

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
