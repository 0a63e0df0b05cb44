#pragma once

#include "foundation/core/GSimpleEncoding.h"

// Windows code page 1252 as PDF knows it; its unused codes show bullets.
class GWinAnsiEncoding : public GSimpleEncoding {
public:
    GWinAnsiEncoding();
    ~GWinAnsiEncoding() override;

    static GWinAnsiEncoding* GetDefault();
    static void SetDefault(GWinAnsiEncoding* inEncoding);
};
