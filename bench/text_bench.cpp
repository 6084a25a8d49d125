#include <benchmark/benchmark.h>

#include "platform/win/text.h"

// Conversion of one settings-sized text (about a kilobyte of mixed script).
static void BM_RoundTripUtf8(benchmark::State& state) {
    std::u16string text;
    for (int i = 0; i < 64; ++i) text += u"Key_\u00E9\u4E2D=Value\U0001F600;";
    for (auto _ : state) benchmark::DoNotOptimize(win::FromUtf8(win::ToUtf8(text)));
}
BENCHMARK(BM_RoundTripUtf8);
