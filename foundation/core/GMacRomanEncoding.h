#pragma once

#include "foundation/core/GSimpleEncoding.h"

// Mac OS Roman as PDF knows it.
class GMacRomanEncoding : public GSimpleEncoding {
public:
    GMacRomanEncoding();
    ~GMacRomanEncoding() override;

    static GMacRomanEncoding* GetDefault();
    static void SetDefault(GMacRomanEncoding* inEncoding);
};
