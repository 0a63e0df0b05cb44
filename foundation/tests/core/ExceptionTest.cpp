/*
 * Tests the ID that each exception kind reports and the types it can be caught as.
 * GSimpleException keeps any ID it is given, 0 and -1 included, and a default GException is
 * kGeneral. GMemoryException is also a std::bad_alloc with kOutOfMemory, and GAbortException
 * reports kCanceled.
 */
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"

#include <gtest/gtest.h>

namespace {

TEST(ExceptionKinds, SimpleExceptionKeepsItsID)
{
    for (int32 theID :
         {GErrorID::kBufferTooLong, GErrorID::kPathNotRelative, GErrorID::kMutexLockFailed, 0, -1}) {
        try {
            throw GSimpleException(theID);
        } catch (const GException& theError) {
            EXPECT_EQ(theError.GetID(), theID);
        }
    }
}

TEST(ExceptionKinds, PlainExceptionDefaultsToGeneralID)
{
    EXPECT_EQ(GException().GetID(), GErrorID::kGeneral);
    EXPECT_EQ(GException(GErrorID::kNotFound).GetID(), GErrorID::kNotFound);
}

TEST(ExceptionKinds, MemoryExceptionIsBadAlloc)
{
    try {
        throw GMemoryException();
    } catch (const std::bad_alloc& theError) {
        // The cast from the bad_alloc base to GException succeeds only because GMemoryException
        // derives from both.
        const auto* theFoundationError = dynamic_cast<const GException*>(&theError);
        ASSERT_NE(theFoundationError, nullptr);
        EXPECT_EQ(theFoundationError->GetID(), GErrorID::kOutOfMemory);
    }
    try {
        throw GMemoryException();
    } catch (const GException& theError) {
        EXPECT_EQ(theError.GetID(), GErrorID::kOutOfMemory);
    }
}

TEST(ExceptionKinds, AbortExceptionReportsCanceled)
{
    try {
        throw GAbortException();
    } catch (const GException& theError) {
        EXPECT_EQ(theError.GetID(), GErrorID::kCanceled);
    }
}

TEST(ExceptionKinds, CopyKeepsTheKindThroughRethrow)
{
    try {
        try {
            throw GAbortException();
        } catch (const GException&) {
            // A bare throw rethrows the same object, so the outer handler can still catch it as a
            // GAbortException.
            throw;
        }
    } catch (const GAbortException& theError) {
        EXPECT_EQ(theError.GetID(), GErrorID::kCanceled);
    }
}

}  // namespace
