#pragma once

#include "foundation/core/GPathName.h"
#include "foundation/services/GPrefModule.h"

// A store kept in a "#BEGINPREFS" text file, written in the module's encoding.
class GPrefFileModule : public GPrefModule {
public:
    // Loads the file at once; a load error leaves the store empty or partly read.
    GPrefFileModule(const GPathName& inFile, GEncoding* inEncoding);
    ~GPrefFileModule() override;

    void Load() override;
    void Save() override;
    // Moves the store: the whole store is written to the new file at once.
    virtual void SetPath(const GPathName& inFile);
    const GPathName& GetPath() const { return mPath; }

private:
    GPathName mPath;
};

// Reads a "#BEGINPREFS" file into the sections; a missing file leaves them empty.
void ReadPrefFile(const GPathName& inFile, GEncoding* inEncoding, GPrefSections& outSections);
// Renders the sections as a document in the encoding.
GBuffer RenderPrefDocument(GPrefSections& ioSections, GEncoding* inEncoding);
