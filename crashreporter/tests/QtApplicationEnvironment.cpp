// One QApplication for the whole test program (offscreen, see TestMain), as the reporter has.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        mApplication = std::make_unique<QApplication>(mArgc, mArgv);
        // Tests close and delete windows at will; only an explicit exit ends an event loop.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void TearDown() override { mApplication.reset(); }

private:
    int mArgc = 1;
    char mName[32] = "crashreporter_tests";
    char* mArgv[2] = {mName, nullptr};
    std::unique_ptr<QApplication> mApplication;
};

::testing::Environment* const sEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
