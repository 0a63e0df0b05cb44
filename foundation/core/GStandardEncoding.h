#pragma once

#include "foundation/core/GSimpleEncoding.h"

// Adobe StandardEncoding; characters come from the glyph list.
class GStandardEncoding : public GSimpleEncoding {
public:
    GStandardEncoding();
    ~GStandardEncoding() override;

    static GStandardEncoding* GetDefault();
    static void SetDefault(GStandardEncoding* inEncoding);
};
