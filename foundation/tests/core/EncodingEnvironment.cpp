// Installs the encodings for the whole foundation test program the way library
// start-up does, and removes them the way shut-down does.
#include "foundation/core/PMacPlatformEncodingFactory.h"
#include "foundation/services/GBasicFrameworkSteps.h"

#include <gtest/gtest.h>

namespace {

class EncodingEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        GPlatformEncodingFactory::SetFactory(new PMacPlatformEncodingFactory);
        GBasicFrameworkSteps::InstallEncodings();
    }

    void TearDown() override
    {
        GBasicFrameworkSteps::RemoveEncodings();
        GPlatformEncodingFactory::SetFactory(nullptr);
    }
};

::testing::Environment* const sEnvironment = ::testing::AddGlobalTestEnvironment(new EncodingEnvironment);

}  // namespace
