#pragma once

#include "network/GNNetworkLibrary.h"

#include <gtest/gtest.h>

// Tests that create the library's objects through its factory start the library first.
class StartedNetworkLibrary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GNInitialize()); }
    void TearDown() override { GNTerminate(); }
};
