#include "foundation/core/GFileKind.h"
#include "foundation/core/GHashTable.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GUTF8Encoding.h"

#include <memory>

namespace {

struct Registry {
    GTable<GFileKind*> kinds;
    GHashTable<GBuffer, GFileKind*> byExtension{5};
    std::unique_ptr<GFileKindNameResolver> resolver;
    GFileKind* defaultKind = nullptr;
};

Registry& TheRegistry()
{
    static Registry sRegistry;
    return sRegistry;
}

GBuffer ExtensionKey(const GString& inExtension)
{
    GString lower(inExtension);
    lower.MakeLower();
    return lower.ToBuffer(GUTF8Encoding::GetDefault());
}

bool ExtensionFits(const GString& inGiven, const GFileKind& inKind)
{
    return inGiven.IsEmpty() || inGiven == inKind.GetExtension();
}

bool CodeMatches(const GBuffer& inGiven, const GBuffer& inRecord)
{
    return inGiven == GFileKind::Wildcard() || inRecord == GFileKind::Wildcard() || inGiven == inRecord;
}

}  // namespace

GFileKind* GFileKind::Adopt(GFileKind* inKind)
{
    Registry& registry = TheRegistry();
    registry.kinds.Append(inKind);
    GBuffer key = ExtensionKey(inKind->GetExtension());
    if (registry.byExtension.Lookup(key) == nullptr)
        registry.byExtension.Insert(key, inKind);
    return inKind;
}

GFileKindNameResolver* GFileKind::GetResolver()
{
    return TheRegistry().resolver.get();
}

GFileKind* GFileKind::Register(int32 inNameID, const GString& inExtension, const char* inCreator,
                               const char* inType, int32 inKind)
{
    return Adopt(new GFileKind(inNameID, inExtension, GBuffer(inCreator), GBuffer(inType), inKind));
}

GFileKind* GFileKind::Register(const GString& inName, const GString& inExtension, const char* inCreator,
                               const char* inType, int32 inKind)
{
    return Adopt(new GFileKind(inName, inExtension, GBuffer(inCreator), GBuffer(inType), inKind));
}

GFileKind* GFileKind::GetByExtension(const GString& inExtension)
{
    if (GFileKind** found = TheRegistry().byExtension.Lookup(ExtensionKey(inExtension)))
        return *found;
    return Adopt(new GFileKind(inExtension));
}

GFileKind* GFileKind::GetByCodes(uint32 inCreator, uint32 inType, const GString& inExtension)
{
    return FindOrCreateByCodes(NumberToCode(inCreator), NumberToCode(inType), inExtension);
}

GFileKind* GFileKind::FindOrCreateByCodes(const GBuffer& inCreator, const GBuffer& inType,
                                          const GString& inExtension)
{
    const GTable<GFileKind*>& kinds = TheRegistry().kinds;
    for (GFileKind* kind : kinds) {
        if (kind->mCreator == inCreator && kind->mType == inType && ExtensionFits(inExtension, *kind))
            return kind;
    }
    for (GFileKind* kind : kinds) {
        bool bothWild = kind->mCreator == Wildcard() && kind->mType == Wildcard();
        if (!bothWild && CodeMatches(inCreator, kind->mCreator) && CodeMatches(inType, kind->mType)
            && ExtensionFits(inExtension, *kind))
            return kind;
    }
    return Adopt(new GFileKind(inCreator, inType, inExtension));
}

GFileKind* GFileKind::FindByKind(int32 inKind)
{
    for (GFileKind* kind : TheRegistry().kinds) {
        if (kind->mKind == inKind)
            return kind;
    }
    return nullptr;
}

GFileKind* GFileKind::FindByName(const GString& inName)
{
    for (GFileKind* kind : TheRegistry().kinds) {
        if (kind->GetName() == inName)
            return kind;
    }
    return nullptr;
}

GFileKind* GFileKind::FindByCreator(const GBuffer& inCreator)
{
    for (GFileKind* kind : TheRegistry().kinds) {
        if (kind->mCreator == inCreator)
            return kind;
    }
    return nullptr;
}

GFileKind* GFileKind::FindByType(const GBuffer& inType)
{
    for (GFileKind* kind : TheRegistry().kinds) {
        if (kind->mType == inType)
            return kind;
    }
    return nullptr;
}

void GFileKind::SetDefault(GFileKind* inKind)
{
    TheRegistry().defaultKind = inKind;
}

GFileKind* GFileKind::GetDefault()
{
    Registry& registry = TheRegistry();
    if (registry.defaultKind != nullptr)
        return registry.defaultKind;
    return registry.kinds.IsEmpty() ? nullptr : registry.kinds[0];
}

void GFileKind::SetResolver(GFileKindNameResolver* inResolver)
{
    TheRegistry().resolver.reset(inResolver);
}

int32 GFileKind::GetRegisteredCount()
{
    return TheRegistry().kinds.GetCount();
}

void GFileKind::ReleaseTable()
{
    Registry& registry = TheRegistry();
    registry.byExtension.RemoveAll();
    // The default kind would dangle once its record is gone.
    registry.defaultKind = nullptr;
    while (!registry.kinds.IsEmpty()) {
        int32 last = registry.kinds.GetCount() - 1;
        delete registry.kinds[last];
        registry.kinds.RemoveAt(last);
    }
}
