// Starts the foundation library for the whole network test program and ends it afterwards, so
// that the network library's own start and end in the tests only add to its count.
#include "foundation/services/GBasicFramework.h"

#include <gtest/gtest.h>

namespace {

class FoundationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(BasicFrameworkInit()); }
    void TearDown() override { BasicFrameworkExit(); }
};

::testing::Environment* const sEnvironment = ::testing::AddGlobalTestEnvironment(new FoundationEnvironment);

}  // namespace
