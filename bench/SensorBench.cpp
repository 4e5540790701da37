// The sensor bridge: events per second out of poll() on the real socket
// against a plain recv loop fed by the same writer (a baseline) and against
// the floor of the same delivery (the bare socket and a clock read per
// record), one-record latency, and the rotation of one event.
#include <string.h>

#include <string>
#include <vector>

#include <hardware/sensors.h>

#include <benchmark/benchmark.h>

#include "Counted.h"
#include "Ratios.h"
#include "ReaderProcess.h"
#include "sensor/EventRotation.h"

namespace {

using nbbench::ReaderProcess;

// Each iteration writes recordsPerIteration records, recordsPerWrite at a
// time, and ends when the reader has taken all of them.
void transfer(benchmark::State& state, const char* name, ReaderProcess::Kind kind,
              size_t recordsPerWrite, size_t recordsPerIteration) {
    ReaderProcess reader;
    std::string failure = reader.start(kind, recordsPerIteration, name);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const std::vector<sensors_event_t> batch(recordsPerWrite, ReaderProcess::record());
    const size_t bytes = batch.size() * sizeof(sensors_event_t);
    for (auto _ : state) {
        bool sent = true;
        for (size_t done = 0; done < recordsPerIteration && sent; done += recordsPerWrite) {
            sent = reader.send(batch.data(), bytes);
        }
        if (!sent) failure = "the reader closed its socket";
        if (!sent || !reader.waitAck(&failure)) {
            state.SkipWithError(failure.c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(recordsPerIteration));
    reader.stop();
}

constexpr size_t kRecordsPerWrite = 256;
constexpr size_t kRecordsPerRound = 16 * kRecordsPerWrite;

void BM_SensorPoll_Throughput(benchmark::State& state) {
    transfer(state, "BM_SensorPoll_Throughput/real_time", ReaderProcess::kDevice, kRecordsPerWrite,
             kRecordsPerRound);
}
BENCHMARK(BM_SensorPoll_Throughput)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nbbench::counted<2>);

void BM_PlainRecv_Throughput(benchmark::State& state) {
    transfer(state, "BM_PlainRecv_Throughput/real_time", ReaderProcess::kPlain, kRecordsPerWrite,
             kRecordsPerRound);
}
BENCHMARK(BM_PlainRecv_Throughput)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nbbench::counted<2>);

// The floor of the same delivery: 64 KiB receives and the one clock read
// each record's timestamp needs.
void BM_LimitRecv_Throughput(benchmark::State& state) {
    transfer(state, "BM_LimitRecv_Throughput/real_time", ReaderProcess::kLimit, kRecordsPerWrite,
             kRecordsPerRound);
}
BENCHMARK(BM_LimitRecv_Throughput)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nbbench::counted<2>);

// Events per second, ours over the baseline's: the baseline's time over ours.
nbbench::RatioRegistration pollRatio{{"poll_vs_recv_baseline", "BM_PlainRecv_Throughput/real_time",
                                      1, "BM_SensorPoll_Throughput/real_time", 1, ">= 0.9"}};
nbbench::RatioRegistration pollLimitRatio{{"poll_vs_limit", "BM_LimitRecv_Throughput/real_time", 1,
                                           "BM_SensorPoll_Throughput/real_time", 1, ">= 0.8"}};

// One record written, delivered and acknowledged.
void BM_SensorPoll_Latency(benchmark::State& state) {
    transfer(state, "BM_SensorPoll_Latency/real_time", ReaderProcess::kDevice, 1, 1);
}
BENCHMARK(BM_SensorPoll_Latency)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nbbench::counted<32>);

void BM_PlainRecv_Latency(benchmark::State& state) {
    transfer(state, "BM_PlainRecv_Latency/real_time", ReaderProcess::kPlain, 1, 1);
}
BENCHMARK(BM_PlainRecv_Latency)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nbbench::counted<32>);

nbbench::RatioRegistration latencyRatio{{"poll_latency_vs_recv_baseline",
                                         "BM_SensorPoll_Latency/real_time", 1,
                                         "BM_PlainRecv_Latency/real_time", 1, ""}};

// processEventBeforeSend of one event: types 1 to 13 in turn (rotatable
// and not), rotations 1 to 4 in turn. Rotating an event again and again
// keeps its values bounded.
void BM_ProcessEventBeforeSend(benchmark::State& state) {
    constexpr size_t kEvents = 52;  // every type with every rotation
    sensors_event_t events[kEvents];
    int rotations[kEvents];
    for (size_t i = 0; i < kEvents; ++i) {
        memset(&events[i], 0, sizeof(events[i]));
        events[i].version = static_cast<int32_t>(sizeof(sensors_event_t));
        events[i].type = static_cast<int32_t>(i % 13 + 1);
        events[i].data[0] = 30.0f + static_cast<float>(i);
        events[i].data[1] = -2.5f;
        events[i].data[2] = 9.75f;
        rotations[i] = static_cast<int>(i / 13 + 1);
    }
    size_t next = 0;
    int rotated = 0;
    for (auto _ : state) {
        rotated += processEventBeforeSend(&events[next], rotations[next]);
        if (++next == kEvents) next = 0;
    }
    benchmark::DoNotOptimize(rotated);
    benchmark::DoNotOptimize(events);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ProcessEventBeforeSend)->Apply(nbbench::counted<1024>);

}  // namespace
