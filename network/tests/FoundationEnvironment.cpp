// Starts the foundation encodings for the whole network test program the way library start-up
// does, and removes them the way shut-down does.
#include "foundation/core/platform/PMacPlatformEncodingFactory.h"
#include "foundation/services/GBasicFrameworkSteps.h"

#include <gtest/gtest.h>

namespace {

class FoundationEnvironment : public ::testing::Environment {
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

::testing::Environment* const sEnvironment = ::testing::AddGlobalTestEnvironment(new FoundationEnvironment);

}  // namespace
