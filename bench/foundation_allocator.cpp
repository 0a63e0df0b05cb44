// GAllocator against malloc/free: batches of blocks of 8..2048 bytes allocated
// and freed, on one thread and on six threads at once.
#include "foundation/core/GAllocator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

namespace {

constexpr int kBatch = 64;

// Sizes spread over the cell and medium classes, the same sequence for both heaps.
const std::array<uint64, kBatch>& BatchSizes()
{
    static const std::array<uint64, kBatch> sSizes = [] {
        std::array<uint64, kBatch> theSizes{};
        uint64 theSize = 8;
        for (uint64& theEntry : theSizes) {
            theEntry = theSize;
            theSize = theSize * 5 / 3 > 2048 ? 8 + theSize % 61 : theSize * 5 / 3;
        }
        return theSizes;
    }();
    return sSizes;
}

template <typename AllocateFunction, typename FreeFunction>
void RunBatches(benchmark::State& ioState, AllocateFunction inAllocate, FreeFunction inFree)
{
    const auto& theSizes = BatchSizes();
    std::array<void*, kBatch> theBlocks{};
    for (auto _ : ioState) {
        for (int theIndex = 0; theIndex < kBatch; ++theIndex) {
            theBlocks[theIndex] = inAllocate(theSizes[theIndex]);
            benchmark::DoNotOptimize(theBlocks[theIndex]);
        }
        for (int theIndex = kBatch - 1; theIndex >= 0; --theIndex)
            inFree(theBlocks[theIndex], theSizes[theIndex]);
    }
    ioState.SetItemsProcessed(ioState.iterations() * kBatch);
}

void BM_GAllocator(benchmark::State& ioState)
{
    GAllocator* theAllocator = GAllocator::Instance();
    RunBatches(
        ioState, [theAllocator](uint64 inSize) { return theAllocator->Allocate(inSize); },
        [theAllocator](void* inBlock, uint64 inSize) { theAllocator->Free(inBlock, inSize); });
}

void BM_Malloc(benchmark::State& ioState)
{
    RunBatches(
        ioState, [](uint64 inSize) { return std::malloc(inSize); },
        [](void* inBlock, uint64) { std::free(inBlock); });
}

}  // namespace

BENCHMARK(BM_GAllocator)->Threads(1)->Threads(6)->UseRealTime();
BENCHMARK(BM_Malloc)->Threads(1)->Threads(6)->UseRealTime();

BENCHMARK_MAIN();
