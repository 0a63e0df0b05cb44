#include "foundation/services/GPrefsState.h"

#include "foundation/core/GEncoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/services/GPrefModule.h"
#include "foundation/services/GPrefPathResolver.h"
#include "foundation/services/GPrefs.h"

namespace {

struct State {
    GTable<GPrefsState::Entry> mModules;
    GTable<GPrefPathResolver*> mResolvers;
    GEncoding* mEncoding = nullptr;

    // Stores still installed at exit are neither flushed nor deleted.
    ~State()
    {
        if (mEncoding != nullptr)
            mEncoding->Release();
    }
};

State& TheState()
{
    static State state;
    return state;
}

}  // namespace

GTable<GPrefsState::Entry>& GPrefsState::Modules()
{
    return TheState().mModules;
}

GTable<GPrefPathResolver*>& GPrefsState::Resolvers()
{
    return TheState().mResolvers;
}

GEncoding*& GPrefsState::Encoding()
{
    return TheState().mEncoding;
}

void GPrefs::InitEncoding()
{
    SetEncoding(GUnicodeEncoding::GetDefault());
}

void GPrefs::SetEncoding(GEncoding* inEncoding)
{
    if (inEncoding != nullptr)
        inEncoding->AddRef();
    GEncoding*& encoding = GPrefsState::Encoding();
    if (encoding != nullptr)
        encoding->Release();
    encoding = inEncoding;
    GTable<GPrefsState::Entry>& modules = GPrefsState::Modules();
    for (int32 i = modules.GetCount() - 1; i >= 0; --i)
        modules[i].mModule->SetEncoding(inEncoding);
}

GEncoding* GPrefs::GetEncoding()
{
    return GPrefsState::Encoding();
}

void GPrefs::AddModule(int32 inLevel, GPrefModule* inModule, bool inOwned)
{
    GTable<GPrefsState::Entry>& modules = GPrefsState::Modules();
    int32 index = 0;
    while (index < modules.GetCount() && modules[index].mLevel > inLevel)
        ++index;
    if (index < modules.GetCount() && modules[index].mLevel == inLevel) {
        GPrefsState::Entry& entry = modules[index];
        if (entry.mOwned && entry.mModule != inModule)
            delete entry.mModule;
        entry.mModule = inModule;
        entry.mOwned = inOwned;
        return;
    }
    modules.Insert(index, GPrefsState::Entry{inLevel, inModule, inOwned});
}

GPrefModule* GPrefs::GetModule(int32 inLevel)
{
    for (const GPrefsState::Entry& entry : GPrefsState::Modules()) {
        if (entry.mLevel == inLevel)
            return entry.mModule;
    }
    return nullptr;
}

void GPrefs::RemoveModule(int32 inLevel)
{
    GTable<GPrefsState::Entry>& modules = GPrefsState::Modules();
    for (int32 i = 0; i < modules.GetCount(); ++i) {
        if (modules[i].mLevel != inLevel)
            continue;
        if (modules[i].mOwned)
            delete modules[i].mModule;
        modules.RemoveAt(i);
        return;
    }
}

int32 GPrefs::GetModuleCount()
{
    return GPrefsState::Modules().GetCount();
}

void GPrefs::BeginTransaction()
{
    for (GPrefsState::Entry& entry : GPrefsState::Modules())
        entry.mModule->BeginTransaction();
}

void GPrefs::EndTransaction(bool inKeep)
{
    for (GPrefsState::Entry& entry : GPrefsState::Modules())
        entry.mModule->EndTransaction(inKeep);
}

bool GPrefs::IsDirty()
{
    for (GPrefsState::Entry& entry : GPrefsState::Modules()) {
        if (entry.mModule->IsDirty())
            return true;
    }
    return false;
}

void GPrefs::FlushAll()
{
    for (GPrefsState::Entry& entry : GPrefsState::Modules())
        entry.mModule->Flush();
}

void GPrefs::ReloadAll()
{
    for (GPrefsState::Entry& entry : GPrefsState::Modules())
        entry.mModule->Reload();
    UpdateSharing();
}

void GPrefs::MergeModules(const GTable<LevelModule>& inModules)
{
    for (const LevelModule& pair : inModules) {
        if (GPrefModule* installed = GetModule(pair.mLevel))
            installed->MergeFrom(*pair.mModule);
    }
}

void GPrefs::Shutdown()
{
    GTable<GPrefsState::Entry>& modules = GPrefsState::Modules();
    auto release = [&modules] {
        for (GPrefsState::Entry& entry : modules) {
            if (entry.mOwned)
                delete entry.mModule;
        }
        modules.RemoveAll();
        GEncoding*& encoding = GPrefsState::Encoding();
        if (encoding != nullptr)
            encoding->Release();
        encoding = nullptr;
    };
    try {
        FlushAll();
    } catch (...) {
        release();
        throw;
    }
    release();
    GTable<GPrefPathResolver*>& resolvers = GPrefsState::Resolvers();
    for (int32 i = resolvers.GetCount() - 1; i >= 0; --i) {
        resolvers[i]->Release();
        resolvers.RemoveAt(i);
    }
}
