#pragma once

#include <gtest/gtest.h>

// The default encodings are installed for the whole test program.
class StringTest : public ::testing::Test {};
