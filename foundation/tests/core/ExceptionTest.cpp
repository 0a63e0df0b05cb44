#include "foundation/core/GException.h"

#include <gtest/gtest.h>

namespace {

TEST(ExceptionKinds, SimpleExceptionKeepsItsID)
{
    for (int32 theID : {40290, 40066, 40202, 0, -1}) {
        try {
            throw GSimpleException(theID);
        } catch (const GException& theError) {
            EXPECT_EQ(theError.GetID(), theID);
        }
    }
}

TEST(ExceptionKinds, PlainExceptionDefaultsToGeneralID)
{
    EXPECT_EQ(GException().GetID(), 2450);
    EXPECT_EQ(GException(40010).GetID(), 40010);
}

TEST(ExceptionKinds, MemoryExceptionIsBadAlloc)
{
    try {
        throw GMemoryException();
    } catch (const std::bad_alloc& theError) {
        const auto* theFoundationError = dynamic_cast<const GException*>(&theError);
        ASSERT_NE(theFoundationError, nullptr);
        EXPECT_EQ(theFoundationError->GetID(), 2451);
    }
    try {
        throw GMemoryException();
    } catch (const GException& theError) {
        EXPECT_EQ(theError.GetID(), 2451);
    }
}

TEST(ExceptionKinds, AbortExceptionReportsCanceled)
{
    try {
        throw GAbortException();
    } catch (const GException& theError) {
        EXPECT_EQ(theError.GetID(), 2459);
    }
}

TEST(ExceptionKinds, CopyKeepsTheKindThroughRethrow)
{
    try {
        try {
            throw GAbortException();
        } catch (const GException&) {
            throw;
        }
    } catch (const GAbortException& theError) {
        EXPECT_EQ(theError.GetID(), 2459);
    }
}

}  // namespace
