/*
 * Tests the POSIX mutex wrapper and its scoped locker, the thread-safe reference count, thread
 * start-up, and the ids and English texts of lock and thread failures. Mutex ownership is probed
 * from a second thread, because the mutex is recursive and a try from the owning thread succeeds.
 * Error ids are read through ErrorID. The test that forbids new threads runs in a child process,
 * so its limit stays out of the test runner.
 */
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GThreadSafeRefCount.h"
#include "foundation/core/PUNIXMutexImp.h"
#include "foundation/core/PUNIXThreadImp.h"

#include "foundation/tests/ProcessLimits.h"
#include "foundation/tests/TestStrings.h"
#include "foundation/tests/core/StringTablesFixture.h"
#include "testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using foundationtest::UTF8;

namespace {

// Runs TryLock on a new thread through std::async with launch::async, so the answer shows whether
// another thread holds the mutex. A successful try is undone at once, and get() waits for that
// thread to finish.
bool TryLockFromOtherThread(PUNIXMutexImp& inMutex)
{
    return std::async(std::launch::async,
                      [&inMutex] {
                          const bool theLocked = inMutex.TryLock();
                          if (theLocked)
                              inMutex.Unlock();
                          return theLocked;
                      })
        .get();
}

// Returns the id of a GException thrown by the action, or 0 if nothing is thrown; other exception
// types pass through to the caller.
int32 ErrorID(const std::function<void()>& inAction)
{
    try {
        inAction();
    } catch (const GException& theError) {
        return theError.GetID();
    }
    return 0;
}

TEST(Mutex, IsRecursiveAndFreedAfterAsManyUnlocks)
{
    PUNIXMutexImp theMutex;
    // Three acquisitions here (two Lock calls and the TryLock) need three Unlock calls: after two
    // the other thread is still refused, and after the third it succeeds.
    theMutex.Lock();
    theMutex.Lock();
    EXPECT_TRUE(theMutex.TryLock());
    EXPECT_FALSE(TryLockFromOtherThread(theMutex));
    theMutex.Unlock();
    theMutex.Unlock();
    EXPECT_FALSE(TryLockFromOtherThread(theMutex));
    theMutex.Unlock();
    EXPECT_TRUE(TryLockFromOtherThread(theMutex));
}

TEST(Mutex, UnlockingAMutexNotHeldThrows40203)
{
    if (travok::testing::UnderThreadSanitizer())
        GTEST_SKIP() << "the thread sanitizer stops on the misuse this test makes";
    PUNIXMutexImp theMutex;
    // Unlocking a mutex that was never locked must throw kMutexUnlockFailed, and so must unlocking
    // from another thread a mutex the main thread holds. The main thread still owns it afterwards
    // and releases it.
    EXPECT_EQ(ErrorID([&] { theMutex.Unlock(); }), GErrorID::kMutexUnlockFailed);

    theMutex.Lock();
    std::thread([&] { EXPECT_EQ(ErrorID([&] { theMutex.Unlock(); }), GErrorID::kMutexUnlockFailed); }).join();
    theMutex.Unlock();
}

TEST(Mutex, LockerUnlocksWhenAnExceptionLeavesTheScope)
{
    PUNIXMutexImp theMutex;
    EXPECT_EQ(ErrorID([&] {
                  // The thrown id 7 comes back through ErrorID, and the probe after it shows that
                  // the locker's destructor released the mutex during unwinding.
                  PUNIXMutexLocker theLocker(theMutex);
                  throw GSimpleException(7);
              }),
              7);
    EXPECT_TRUE(TryLockFromOtherThread(theMutex));
}

// Counts its own destruction into the caller's atomic, which must outlive the object.
class Counted : public GThreadSafeRefCount {
public:
    explicit Counted(std::atomic<int>& outDeletions) : mDeletions(outDeletions) {}
    ~Counted() override { ++mDeletions; }

private:
    std::atomic<int>& mDeletions;
};

TEST(ThreadSafeRefCount, FirstReleaseOfSingleReferenceDeletes)
{
    std::atomic<int> theDeletions{0};
    // A new object starts at a count of 0, so one AddRef and one Release bring it back to 0 and
    // delete it. The object is not touched after that Release.
    auto* theObject = new Counted(theDeletions);
    EXPECT_EQ(theObject->GetRefCount(), 0);
    theObject->AddRef();
    EXPECT_EQ(theObject->GetRefCount(), 1);
    theObject->Release();
    EXPECT_EQ(theDeletions, 1);
}

TEST(ThreadSafeRefCount, ConcurrentReferencesDeleteExactlyOnce)
{
    std::atomic<int> theDeletions{0};
    auto* theObject = new Counted(theDeletions);
    // This reference keeps the count at 1 or more while 6 threads each do 20000 AddRef/Release
    // pairs, so no Release in between reaches 0. The last Release deletes the object exactly once.
    theObject->AddRef();
    std::vector<std::thread> theThreads;
    for (int theThread = 0; theThread < 6; ++theThread)
        theThreads.emplace_back([theObject] {
            for (int theStep = 0; theStep < 20000; ++theStep) {
                theObject->AddRef();
                theObject->Release();
            }
        });
    for (auto& theThread : theThreads)
        theThread.join();
    EXPECT_EQ(theDeletions, 0);
    EXPECT_EQ(theObject->GetRefCount(), 1);
    theObject->Release();
    EXPECT_EQ(theDeletions, 1);
}

TEST(Thread, StartThreadRunsTheFunctionOnAnotherThread)
{
    std::promise<pthread_t> theRanOn;
    // The promise travels through the void* argument, and get() waits for the new thread to store
    // its id. pthread_equal compares the opaque pthread_t values.
    PUNIXThreadImp::StartThread(
        [](void* inPromise) {
            static_cast<std::promise<pthread_t>*>(inPromise)->set_value(PUNIXThreadImp::GetCurrentThreadID());
        },
        &theRanOn);
    const pthread_t theThread = theRanOn.get_future().get();
    EXPECT_FALSE(pthread_equal(theThread, PUNIXThreadImp::GetCurrentThreadID()));
    EXPECT_TRUE(pthread_equal(pthread_self(), PUNIXThreadImp::GetCurrentThreadID()));
}

TEST(Thread, StartThreadWithoutResourcesThrows40253AndRunsNothing)
{
    // A process limit, not an address-space one: glibc reuses cached stacks of ended threads.
    const int theResult = travok::testing::RunInChild([] {
        // sRan is static so the captureless thread function can reach it. The child returns 2, 3
        // or 4 to name the check that failed.
        static std::atomic<bool> sRan{false};
        if (!travok::testing::ForbidNewThreads())
            return 2;
        const int32 theID = ErrorID([] { PUNIXThreadImp::StartThread([](void*) { sRan = true; }, nullptr); });
        if (theID != GErrorID::kThreadResourcesExhausted)
            return 3;
        // Gives a thread that was started despite the error time to set sRan.
        usleep(50000);
        return sRan ? 4 : 0;
    });
    EXPECT_EQ(theResult, 0);
}

using LockFailureTexts = StringTablesFixture;

TEST_F(LockFailureTexts, EachFailureHasItsIDAndEnglishText)
{
    struct Case {
        int32 id;
        int32 number;
        std::string text;
    };
    const std::string kSystemError = "System error, contact your System Administrator: ";
    const Case cases[] = {
        {GErrorID::kMutexCreateFailed, 40204, "Could not create the mutex (common resources lock)"},
        {GErrorID::kMutexLockFailed, 40202, "Could not lock the mutex"},
        {GErrorID::kMutexUnlockFailed, 40203, "Could not unlock the mutex"},
        {GErrorID::kThreadInvalidAttributes, 40254,
         kSystemError + "\"Error creating thread: the value specified by attr is invalid.\""},
        {GErrorID::kThreadResourcesExhausted, 40253,
         kSystemError
             + "\"The system lacked the necessary resources to create another thread, or the system-imposed "
               "limit on the total number of threads in a process would be exceeded.\""},
        {GErrorID::kThreadCreateFailed, 40256, kSystemError + "\"Error creating thread\""},
    };
    for (const Case& c : cases) {
        // Each id constant must equal its number and render exactly the English text; streaming
        // the number labels a failing case.
        EXPECT_EQ(c.id, c.number);
        EXPECT_EQ(UTF8(GSimpleException(c.id).GetMessageString()), c.text) << c.number;
    }
}

}  // namespace
