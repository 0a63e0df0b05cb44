#pragma once

#include "foundation/core/GSimpleEncoding.h"

// The expert character set (small capitals, old-style figures, fractions);
// characters come from the glyph list.
class GMacExpertEncoding : public GSimpleEncoding {
public:
    GMacExpertEncoding();
    ~GMacExpertEncoding() override;

    static GMacExpertEncoding* GetDefault();
    static void SetDefault(GMacExpertEncoding* inEncoding);
};
