// Starts the foundation library for the whole test program and ends it afterwards, as the programs
// themselves do: the starts and ends made by the code under test then only add to its count.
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
