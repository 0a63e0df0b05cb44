// Starts the foundation encodings for the whole network test program the way library start-up
// does, and removes them the way shut-down does.
#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/platform/PMacPlatformEncodingFactory.h"

#include <gtest/gtest.h>

namespace {

class FoundationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        GPlatformEncodingFactory::SetFactory(new PMacPlatformEncodingFactory);
        GUnicodeEncoding::InitializeTables();
        GASCIIEncoding::SetDefault(new GASCIIEncoding);
        GUnicodeEncoding::SetDefault(new GUnicodeEncoding);
        GUTF8Encoding::SetDefault(new GUTF8Encoding);
    }

    void TearDown() override {
        GUnicodeEncoding::ReleaseTables();
        GUTF8Encoding::SetDefault(nullptr);
        GUnicodeEncoding::SetDefault(nullptr);
        GASCIIEncoding::SetDefault(nullptr);
        GPlatformEncodingFactory::SetFactory(nullptr);
    }
};

::testing::Environment* const sEnvironment = ::testing::AddGlobalTestEnvironment(new FoundationEnvironment);

}  // namespace
