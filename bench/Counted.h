// The counted mode of the benchmark program: under callgrind, each
// benchmark runs a fixed number of iterations and its instruction count is
// dumped under its name, so that scripts/bench-ir.sh can take the
// difference of two runs (marginal instructions per iteration).
//
//   NBFUNC_BENCH_ITERATIONS=k   every benchmark runs k times its weight of
//                               iterations, once (no repetitions)
//   NBFUNC_BENCH_PROFILES=dir   the folder callgrind writes to; a reader
//                               child that runs chrooted gets it too
//
//   BENCHMARK(BM_Foo)->Apply(nbbench::counted<64>);
//
// Without the variables nothing changes; without valgrind's headers (a
// device build) the client requests do nothing.
#pragma once

#include <stdint.h>

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

namespace nbbench {

// k of NBFUNC_BENCH_ITERATIONS, 0 when unset or not a positive number.
int64_t countedRounds();

// The folder of NBFUNC_BENCH_PROFILES, "" when unset.
const char* profileFolder();

// Fixes the iterations of a benchmark to Weight x k in counted mode: the
// weight makes one round of every benchmark a comparable amount of work.
template <int64_t Weight>
void counted(benchmark::internal::Benchmark* benchmark) {
    if (countedRounds() > 0) benchmark->Iterations(Weight * countedRounds());
}

}  // namespace nbbench
