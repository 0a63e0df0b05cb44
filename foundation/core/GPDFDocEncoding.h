#pragma once

#include "foundation/core/GSimpleEncoding.h"

// PDFDocEncoding, the encoding of PDF text strings.
class GPDFDocEncoding : public GSimpleEncoding {
public:
    GPDFDocEncoding();
    ~GPDFDocEncoding() override;

    static GPDFDocEncoding* GetDefault();
    static void SetDefault(GPDFDocEncoding* inEncoding);
};
