#pragma once

#include "foundation/services/GPrefModule.h"

// A store kept in memory: saving copies the sections into a stored table, loading
// copies them back.
class GPrefMemoryModule : public GPrefModule {
public:
    GPrefMemoryModule();
    // Reads a "#BEGINPREFS" document held in the text, in the text's own encoding.
    explicit GPrefMemoryModule(const GString& inText);
    ~GPrefMemoryModule() override;

    void Load() override;
    void Save() override;
    // The current sections as a UTF-16 document (beginning with U+FEFF).
    void GetText(GString& outText);

private:
    GPrefSections mStored;
};
