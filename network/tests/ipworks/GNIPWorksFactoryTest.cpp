/*
 * Checks the kit factory and the HTTP creation helper. The factory loads the kit through its
 * loader only when the first object is created, loads it once however many threads create objects,
 * tries again after a failed load, and unloads once when it is destroyed after a load. The helper
 * configures its kit components in a fixed order. The loader here is two free functions over
 * global counters that the fixture resets, and sFailingLoads makes the next loads throw.
 */
#include "network/GNDNSImp.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNHTTPImp.h"
#include "network/GNOAuth2Imp.h"
#include "network/PNMacHTTPConnectionTestImp.h"
#include "network/ipworks/GNIPWorksFactory.h"
#include "network/ipworks/GNIPWorksHTTPCreation.h"
#include "network/tests/NetworkTestFailure.h"
#include "network/tests/NetworkTestText.h"
#include "platform/ipworks/testing/IPWorksRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using IPWorks::Recorder;
using Calls = std::vector<std::string>;

// A kit loader that counts, remembers its folder and can be made to fail.
std::atomic<int> sLoads{0};
std::atomic<int> sUnloads{0};
std::atomic<int> sFailingLoads{0};
std::string sLoadedFolder;

// Counts every attempt, failing ones included. While sFailingLoads is above zero, it uses one up
// and throws; only a load that succeeds records its folder.
void CountLoad(const GPathName& inFolder)
{
    ++sLoads;
    if (sFailingLoads > 0) {
        --sFailingLoads;
        throw GNException(GNErrorID::kCannotLoadIPWorksFramework);
    }
    sLoadedFolder = Utf8(inFolder.GetPlatformPath());
}

void CountUnload()
{
    ++sUnloads;
}

// The loader pairs the load function with the unload function.
const GNIPWorksKitLoader kCountingLoader = {&CountLoad, &CountUnload};

class KitFactory : public ::testing::Test {
protected:
    // The counters and the recorder outlive each test, so they are reset before every test.
    void SetUp() override
    {
        sLoads = 0;
        sUnloads = 0;
        sFailingLoads = 0;
        sLoadedFolder.clear();
        Recorder::Instance().Clear();
    }
};

// 8 threads each create 20 objects, 160 creations in all, with a single load. The unload happens
// only when the factory is destroyed at the end of the block.
TEST_F(KitFactory, LoadsTheKitOnceForCreatorsOnManyThreads)
{
    {
        GNIPWorksFactory factory(GPathName("/opt/kit"), kCountingLoader);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&factory] {
                for (int i = 0; i < 20; ++i)
                    factory.CreateDNS();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(sLoads, 1);
        EXPECT_EQ(sLoadedFolder, "/opt/kit");
        EXPECT_EQ(sUnloads, 0);
    }
    EXPECT_EQ(sUnloads, 1);
}

TEST_F(KitFactory, FactoryThatCreatedNothingDoesNotLoadOrUnload)
{
    {
        GNIPWorksFactory factory(GPathName(), kCountingLoader);
    }
    EXPECT_EQ(sLoads, 0);
    EXPECT_EQ(sUnloads, 0);
}

// The first creator sees the load fail and throws. The next creator loads again, and any creator
// after that loads nothing more, so there are 2 loads and 1 unload.
TEST_F(KitFactory, FailedLoadIsTriedAgainByTheNextCreator)
{
    sFailingLoads = 1;
    {
        GNIPWorksFactory factory(GPathName(), kCountingLoader);
        EXPECT_EQ(GNFailureOf([&] { factory.CreateDNS(); }).first, GNErrorID::kCannotLoadIPWorksFramework);
        EXPECT_NE(factory.CreateDNS(), nullptr);
        EXPECT_NE(factory.CreateDNS(), nullptr);
        EXPECT_EQ(sLoads, 2);
    }
    EXPECT_EQ(sUnloads, 1);
}

using RecordedHTTP = IPWorks::Recording<IPWorks::HTTP>;
using RecordedWebUpload = IPWorks::Recording<IPWorks::WebUpload>;

// The first flag asks for the upload component. The HTTP component is configured first, with its
// configuration recorded as "Do 3". The upload component follows with "Do 5", its int64 set at 56,
// and DontFoldHeaders, which only it gets. Deleting the client destroys both.
TEST_F(KitFactory, MultipartClientConfiguresBothComponentsInOrder)
{
    delete GNIPWorksCreateHTTP<RecordedHTTP, RecordedWebUpload>(true, false);
    EXPECT_EQ(Recorder::Instance().Calls("HTTP"),
              (Calls{"Create", "Do 3 UsePlatformCertVerification=False", "Do 3 InterruptImmediately=False",
                     "Set 55 int64 1", "Do 3 SelectWaitMillis=20", "Destroy"}));
    EXPECT_EQ(
        Recorder::Instance().Calls("WebUpload"),
        (Calls{"Create", "Do 5 UsePlatformCertVerification=False", "Do 5 DontFoldHeaders=True",
               "Do 5 InterruptImmediately=False", "Set 56 int64 1", "Do 5 SelectWaitMillis=20", "Destroy"}));
}

// With the first flag false, no upload component is ever created, while the HTTP component gets
// the same configuration as above.
TEST_F(KitFactory, PlainClientBuildsNoUploadComponent)
{
    delete GNIPWorksCreateHTTP<RecordedHTTP, RecordedWebUpload>(false, true);
    EXPECT_EQ(Recorder::Instance().Calls("HTTP"),
              (Calls{"Create", "Do 3 UsePlatformCertVerification=False", "Do 3 InterruptImmediately=False",
                     "Set 55 int64 1", "Do 3 SelectWaitMillis=20", "Destroy"}));
    EXPECT_TRUE(Recorder::Instance().Calls("WebUpload").empty());
}

// The factory with only a folder uses its own loader. The probe it creates reports no connection
// before any test has run.
TEST_F(KitFactory, HTTPClientAndConnectionTestComeFromTheKit)
{
    GNIPWorksFactory factory{GPathName()};
    std::unique_ptr<GNHTTPImp> http(factory.CreateHTTP(true, false));
    EXPECT_NE(http, nullptr);
    std::unique_ptr<PNMacHTTPConnectionTestImp> probe(factory.CreateHTTPConnectionTest());
    EXPECT_FALSE(probe->WasConnected());
}

}  // namespace
