// The FTP library's tests run with the foundation library started and the network message texts
// registered, as the reporter runs after its start-up.
#include "foundation/services/GBasicFramework.h"
#include "network/GNException.h"

#include <gtest/gtest.h>

namespace {

class FtpTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(BasicFrameworkInit());
        GNException::RegisterMessages();
    }
    void TearDown() override { BasicFrameworkExit(); }
};

::testing::Environment* const sEnvironment = ::testing::AddGlobalTestEnvironment(new FtpTestEnvironment);

}  // namespace
