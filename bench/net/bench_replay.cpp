// Opening and saving a ten-minute replay: 36,000 tick inputs, a server
// message every tick and 4 MiB of content objects, read and written in
// 2 ms slices as the replay screens do.

#include <algorithm>
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "net/replay_operation.hpp"
#include "net/replay_reader.hpp"
#include "net/replay_writer.hpp"
#include "platform/crypto/sha256.hpp"
#include "protocol/codec.hpp"

namespace {

using namespace tovek;
using Bytes = std::vector<std::uint8_t>;

// One ledger serves the recording, the writer and the reader. Its callback reports the same 16 GiB
// (1 << 34) for all three memory figures, so results don't depend on how much memory the host has
// free.
world::LoadingLedger& bench_ledger() {
    static world::LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        constexpr std::uint64_t memory = std::uint64_t{1} << 34;
        return os::MemoryStatus{memory, memory, memory};
    });
    return ledger;
}

// Builds the same recording on each call: the byte generator starts from a fixed seed and
// everything else derives from the tick number, so the read and write benchmarks work on equal
// data.
net::SharedRecording ten_minutes() {
    auto r = std::make_shared<net::ReplayRecording>();
    r->reservation = world::LoadingReservation(bench_ledger());
    r->session_id = 7;
    r->flags = 3;
    std::uint64_t seed = 1;
    protocol::SessionDescription d;
    d.session = 7;
    d.world_min = {-64, 0, -64};
    d.world_max = {64, 64, 64};
    d.interest_max = {128, 64, 128};
    int which = 0;
    // The sizes sum to 4,194,304 bytes, exactly 4 MiB. Their order matters, since `which` assigns
    // them in turn to the manifest, description and snapshot fields.
    for (std::size_t size : {100'000u, 300'000u, 3'794'304u}) {
        Bytes bytes(size);
        for (auto& b : bytes) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            // Keeps the top four bits and repeats them in both halves of the byte, so 10 becomes
            // 170 (0xAA). Only 16 byte values occur, which leaves a compressor something to gain.
            b = static_cast<std::uint8_t>((seed >> 60) * 17);  // compressible, not trivial
        }
        // Hash before the buffer is moved into the object list below; afterwards `bytes` no longer
        // holds the content.
        const auto hash = crypto::sha256(bytes);
        const auto length = static_cast<std::uint32_t>(size);
        if (which == 0) d.manifest_hash = hash, d.manifest_length = length;
        if (which == 1) d.description_hash = hash, d.description_length = length;
        if (which == 2) d.snapshot_hash = hash, d.snapshot_length = length;
        ++which;
        r->objects.push_back({hash, std::make_shared<const Bytes>(std::move(bytes))});
    }
    // Sorting by hash loses the creation order, but the description already names each object by
    // hash and length.
    std::sort(r->objects.begin(), r->objects.end(), [](const auto& a, const auto& b) { return a.hash < b.hash; });
    const auto add = [&](const net::ReplayOperation& op, std::uint64_t time) {
        r->events.push_back({std::make_shared<const Bytes>(net::encode_replay_operation(op).value()), time});
    };
    // The session's bootstrap comes first, as in a real recording.
    add(net::replay_op::PlayerName{"bench"}, 0);
    Bytes bootstrap;
    (void)protocol::encode_message(d, bootstrap, protocol::DATAGRAM_LIMIT);
    add(net::replay_op::ServerMessage{0, std::move(bootstrap)}, 0);
    // Steps of 16,666,667 ns put the last tick at about 599.98 s.
    for (std::uint64_t tick = 0; tick < 36'000; ++tick) {
        const std::uint64_t time = tick * 16'666'667;
        net::replay_op::Input input;
        input.input.forward = static_cast<std::int8_t>(tick % 3) - 1;
        input.input.yaw = static_cast<float>(tick % 628) / 200.0f;
        input.input.pitch = 0.1f;
        add(input, time);
        Bytes message;
        // Lengths cycle from 200 to 299 bytes, and every seventh letter shifts with the tick, so
        // neighbouring messages differ.
        std::string reason(200 + tick % 100, 'a');
        for (std::size_t i = 0; i < reason.size(); i += 7) reason[i] = static_cast<char>('a' + (tick + i) % 26);
        (void)protocol::encode_message(protocol::ServerClose{7, reason}, message, protocol::DATAGRAM_LIMIT);
        add(net::replay_op::ServerMessage{8, std::move(message)}, time);
    }
    return r;
}

// Runs one whole write: prepare, 2 ms slices until done, then finish, which consumes the job.
// `longest` is only ever raised, so a caller can carry it across several writes.
Bytes write_all(const net::SharedRecording& recording, std::chrono::nanoseconds* longest = nullptr) {
    auto job = net::prepare_replay_write(recording, bench_ledger()).value();
    for (bool done = false; !done;) {
        const auto began = std::chrono::steady_clock::now();
        done = net::write_replay(job, std::chrono::milliseconds(2)).value();
        if (longest) *longest = std::max(*longest, std::chrono::steady_clock::now() - began);
    }
    return net::finish_replay_write(std::move(job)).value();
}

// The file is built before the loop, so only reading is timed.
void BM_ReadTenMinuteReplay(benchmark::State& state) {
    const Bytes file = write_all(ten_minutes());
    std::uint64_t slices = 0;
    std::chrono::nanoseconds longest{0};
    for (auto _ : state) {
        auto job = net::read_replay_header(file, bench_ledger()).value();
        // Counts every call to the reader, including the one that reports done.
        for (bool done = false; !done; ++slices) {
            const auto began = std::chrono::steady_clock::now();
            done = net::read_replay(job, std::chrono::milliseconds(2)).value();
            longest = std::max(longest, std::chrono::steady_clock::now() - began);
        }
        auto recording = net::finish_replay_read(std::move(job)).value();
        if (!recording->complete) state.SkipWithError("the bootstrap did not verify");
        benchmark::DoNotOptimize(recording);
    }
    // Throughput here is measured in file bytes, while the write benchmark uses unencoded bytes,
    // so the two rates aren't directly comparable.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["file_MiB"] = static_cast<double>(file.size()) / (1 << 20);
    state.counters["slices"] = static_cast<double>(slices) / static_cast<double>(state.iterations());
    // The worst slice over all iterations, not an average; it shows how far a call overruns its 2
    // ms budget.
    state.counters["longest_slice_ms"] = std::chrono::duration<double, std::milli>(longest).count();
}
BENCHMARK(BM_ReadTenMinuteReplay)->Unit(benchmark::kMillisecond);

void BM_WriteTenMinuteReplay(benchmark::State& state) {
    const auto recording = ten_minutes();
    std::uint64_t size = 0;
    std::chrono::nanoseconds longest{0};
    for (auto _ : state) {
        const Bytes file = write_all(recording, &longest);
        size = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    // Sums object and event payloads, plus 12 bytes per event, as the input size of one write.
    std::uint64_t raw = 0;
    for (const auto& o : recording->objects) raw += o.bytes->size();
    for (const auto& e : recording->events) raw += 12 + e.bytes->size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw));
    state.counters["file_MiB"] = static_cast<double>(size) / (1 << 20);
    state.counters["longest_slice_ms"] = std::chrono::duration<double, std::milli>(longest).count();
}
BENCHMARK(BM_WriteTenMinuteReplay)->Unit(benchmark::kMillisecond);

}  // namespace
