// Byte buffer appends and searches over a few MiB, and the hash table against
// std::unordered_map.

#include "foundation/core/GBuffer.h"
#include "foundation/core/GHashTable.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32 kFourMiB = 4 << 20;

void BM_BufferAppendBytes(benchmark::State& state)
{
    for (auto _ : state) {
        GBuffer buffer;
        for (int32 i = 0; i < kFourMiB; ++i)
            buffer.AppendByte(uint8(i));
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFourMiB);
}
BENCHMARK(BM_BufferAppendBytes)->Unit(benchmark::kMillisecond);

void BM_BufferAppendChunks(benchmark::State& state)
{
    const std::string chunk(size_t(state.range(0)), 'x');
    for (auto _ : state) {
        GBuffer buffer;
        for (int32 written = 0; written < kFourMiB; written += int32(chunk.size()))
            buffer.Append(chunk.data(), int32(chunk.size()));
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFourMiB);
}
BENCHMARK(BM_BufferAppendChunks)->Arg(16)->Arg(1024)->Unit(benchmark::kMillisecond);

GBuffer HaystackWithNeedleAtEnd(const GBuffer& inNeedle)
{
    GBuffer haystack;
    haystack.Reserve(kFourMiB);
    for (int32 i = 0; haystack.GetLength() < kFourMiB - inNeedle.GetLength(); ++i)
        haystack.AppendByte(uint8('a' + i % 7));
    haystack += inNeedle;
    return haystack;
}

void BM_BufferFind(benchmark::State& state)
{
    const GBuffer needle("abcdefgX-needle");
    const GBuffer haystack = HaystackWithNeedleAtEnd(needle);
    const bool wide = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(haystack.Find(needle, 0, wide));
    state.SetBytesProcessed(int64_t(state.iterations()) * haystack.GetLength());
}
BENCHMARK(BM_BufferFind)->Arg(0)->Arg(1)->ArgNames({"wide"})->Unit(benchmark::kMicrosecond);

std::vector<int32> Keys(int32 inCount)
{
    std::vector<int32> keys(size_t(inCount), 0);
    uint32 x = 12345;
    for (auto& key : keys) {
        x = x * 1664525u + 1013904223u;
        key = int32(x >> 1);
    }
    return keys;
}

void BM_HashTableIntInsertLookup(benchmark::State& state)
{
    const std::vector<int32> keys = Keys(int32(state.range(0)));
    for (auto _ : state) {
        GHashTable<int32, int32> table;
        for (int32 key : keys)
            table.Insert(key, key);
        int64 sum = 0;
        for (int32 key : keys)
            sum += *table.Lookup(key);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashTableIntInsertLookup)->Arg(1000)->Arg(100000);

void BM_UnorderedMapIntInsertLookup(benchmark::State& state)
{
    const std::vector<int32> keys = Keys(int32(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<int32, int32> table;
        for (int32 key : keys)
            table[key] = key;
        int64 sum = 0;
        for (int32 key : keys)
            sum += table.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnorderedMapIntInsertLookup)->Arg(1000)->Arg(100000);

std::vector<GBuffer> BufferKeys(int32 inCount)
{
    std::vector<GBuffer> keys;
    for (int32 key : Keys(inCount))
        keys.emplace_back(GBuffer("name-") + GBuffer(key));
    return keys;
}

void BM_HashTableBufferInsertLookup(benchmark::State& state)
{
    const std::vector<GBuffer> keys = BufferKeys(int32(state.range(0)));
    for (auto _ : state) {
        GHashTable<GBuffer, int32> table;
        int32 i = 0;
        for (const GBuffer& key : keys)
            table.Insert(key, i++);
        int64 sum = 0;
        for (const GBuffer& key : keys)
            sum += *table.Lookup(key);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashTableBufferInsertLookup)->Arg(1000)->Arg(100000);

void BM_UnorderedMapStringInsertLookup(benchmark::State& state)
{
    std::vector<std::string> keys;
    for (const GBuffer& key : BufferKeys(int32(state.range(0))))
        keys.emplace_back(key.GetCString());
    for (auto _ : state) {
        std::unordered_map<std::string, int32> table;
        int32 i = 0;
        for (const std::string& key : keys)
            table[key] = i++;
        int64 sum = 0;
        for (const std::string& key : keys)
            sum += table.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnorderedMapStringInsertLookup)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
