// Context guards around file work (the common case: nothing is thrown), building
// exceptions with and without a context, path normalisation and element access,
// and rendering a message with arguments.

#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GMessageText.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GStringTables.h"
#include "foundation/core/PMacPlatformEncodingFactory.h"
#include "foundation/services/GBasicFrameworkSteps.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ContextGuardPushPop(benchmark::State& state)
{
    GPathName path("/Users/someone/Documents/report.pdf");
    for (auto _ : state) {
        GExceptionContextGuard guard(path);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ContextGuardPushPop);

void BM_ExceptionWithoutContext(benchmark::State& state)
{
    for (auto _ : state) {
        GSimpleException error(40010);
        benchmark::DoNotOptimize(error.GetID());
    }
}
BENCHMARK(BM_ExceptionWithoutContext);

void BM_ExceptionWithPathContext(benchmark::State& state)
{
    GPathName path("/Users/someone/Documents/report.pdf");
    GExceptionContextGuard guard(path);
    for (auto _ : state) {
        GSimpleException error(40010);
        benchmark::DoNotOptimize(error.GetID());
    }
}
BENCHMARK(BM_ExceptionWithPathContext);

void BM_FullMessageText(benchmark::State& state)
{
    GPathName first("/a/x");
    GPathName second("/b");
    GExceptionContextGuard guard(40075, first, second);
    GSimpleException error(40010);
    for (auto _ : state)
        benchmark::DoNotOptimize(error.GetFullMessageString());
}
BENCHMARK(BM_FullMessageText);

void BM_PathNormalisation(benchmark::State& state)
{
    GString text("/Users/someone/./Documents/old/../reports/2024/report.pdf/");
    for (auto _ : state) {
        GPathName path(text);
        benchmark::DoNotOptimize(path.GetText());
    }
}
BENCHMARK(BM_PathNormalisation);

void BM_PathNameAndExtension(benchmark::State& state)
{
    GPathName path("/Users/someone/Documents/reports/2024/report.pdf");
    for (auto _ : state) {
        benchmark::DoNotOptimize(path.GetName());
        benchmark::DoNotOptimize(path.GetExtension());
    }
}
BENCHMARK(BM_PathNameAndExtension);

}  // namespace

int main(int argc, char** argv)
{
    GPlatformEncodingFactory::SetFactory(new PMacPlatformEncodingFactory);
    GBasicFrameworkSteps::InstallEncodings();
    InitStringTables();
    GException::RegisterStrings();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeStringTables();
    GBasicFrameworkSteps::RemoveEncodings();
    GPlatformEncodingFactory::SetFactory(nullptr);
    return 0;
}
