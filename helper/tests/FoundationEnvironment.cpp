// The foundation library runs for the whole helper test program, as it does in the helper itself;
// the file operations' own starts then only count.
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
