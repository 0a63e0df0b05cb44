// Installs the encodings for the whole foundation test program the way library
// start-up does, and removes them the way shut-down does.
#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GMacExpertEncoding.h"
#include "foundation/core/GMacRomanEncoding.h"
#include "foundation/core/GPDFDocEncoding.h"
#include "foundation/core/GStandardEncoding.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/GWinAnsiEncoding.h"
#include "foundation/core/platform/PMacPlatformEncodingFactory.h"

#include <gtest/gtest.h>

namespace {

class EncodingEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        GPlatformEncodingFactory::SetFactory(new PMacPlatformEncodingFactory);
        GUnicodeEncoding::InitializeTables();
        GASCIIEncoding::SetDefault(new GASCIIEncoding);
        GMacRomanEncoding::SetDefault(new GMacRomanEncoding);
        GPDFDocEncoding::SetDefault(new GPDFDocEncoding);
        GUnicodeEncoding::SetDefault(new GUnicodeEncoding);
        GMacExpertEncoding::SetDefault(new GMacExpertEncoding);
        GStandardEncoding::SetDefault(new GStandardEncoding);
        GUTF8Encoding::SetDefault(new GUTF8Encoding);
        GWinAnsiEncoding::SetDefault(new GWinAnsiEncoding);
    }

    void TearDown() override
    {
        GUnicodeEncoding::ReleaseTables();
        GWinAnsiEncoding::SetDefault(nullptr);
        GUTF8Encoding::SetDefault(nullptr);
        GUnicodeEncoding::SetDefault(nullptr);
        GStandardEncoding::SetDefault(nullptr);
        GPDFDocEncoding::SetDefault(nullptr);
        GMacRomanEncoding::SetDefault(nullptr);
        GMacExpertEncoding::SetDefault(nullptr);
        GASCIIEncoding::SetDefault(nullptr);
        GPlatformEncodingFactory::SetFactory(nullptr);
    }
};

::testing::Environment* const sEnvironment = ::testing::AddGlobalTestEnvironment(new EncodingEnvironment);

}  // namespace
