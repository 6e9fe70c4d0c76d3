// A directory frame's datagram decoded with every check (the listings'
// worst-case fit re-encodes them; judging a key decodes its curve point),
// with and without the keys judged before, beside the JSON kit's buffered
// parse of the same body; and one change applied to a directory of 1,100
// entries beside the same change on 10.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "coordinator/subscription.hpp"
#include "coordinator/wire.hpp"
#include "platform/json/kit/buffered.hpp"
#include "support/coordinator/fixtures.hpp"

namespace {

using namespace tovek;
using namespace tovek::coordinator;

constexpr std::size_t kMagicBytes = 4;

// Two listings padded with extra addresses until the datagram is as close
// to the 1,153-byte limit as another address allows.
const std::vector<std::uint8_t>& directory_datagram() {
    static const std::vector<std::uint8_t> datagram = [] {
        msg::Directory d{7, 2, {false, true, {test::valid_listing(1), test::valid_listing(2)}, {}}};
        std::vector<std::uint8_t> fitting = encode_coordinator_datagram(d).value();
        for (int i = 0;; ++i) {
            Listing& l = d.frame.entries[static_cast<std::size_t>(i % 2)];
            l.addresses.push_back(test::socket("198.51.100." + std::to_string(10 + i) + ":27777"));
            auto encoded = encode_coordinator_datagram(d);
            if (!encoded.ok()) break;  // the listing's worst case or the datagram no longer fits
            fitting = std::move(*encoded);
        }
        return fitting;
    }();
    return datagram;
}

void BM_DecodeDirectoryFrame(benchmark::State& state) {
    const auto& datagram = directory_datagram();
    for (auto _ : state) {
        auto message = decode_coordinator_datagram(datagram);
        if (!message.ok()) state.SkipWithError("refused");
        benchmark::DoNotOptimize(message);
    }
    state.counters["datagram_bytes"] = static_cast<double>(datagram.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * datagram.size()));
}
BENCHMARK(BM_DecodeDirectoryFrame);

// As a connection decodes its stream: the listings' keys were judged by an
// earlier frame (a directory names the same servers again and again).
void BM_DecodeDirectoryFrameKnownKeys(benchmark::State& state) {
    const auto& datagram = directory_datagram();
    KeyJudgements judged;
    if (!decode_coordinator_datagram(datagram, &judged).ok()) state.SkipWithError("refused");
    for (auto _ : state) {
        auto message = decode_coordinator_datagram(datagram, &judged);
        if (!message.ok()) state.SkipWithError("refused");
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * datagram.size()));
}
BENCHMARK(BM_DecodeDirectoryFrameKnownKeys);

// The peer: the same JSON body parsed into a buffered value, nothing read.
void BM_BufferedParseDirectoryBody(benchmark::State& state) {
    const auto& datagram = directory_datagram();
    const std::string_view body(reinterpret_cast<const char*>(datagram.data()) + kMagicBytes,
                                datagram.size() - kMagicBytes);
    for (auto _ : state) {
        auto value = json::buffer_document(body);
        if (!value.ok()) state.SkipWithError("not JSON");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_BufferedParseDirectoryBody);

Listing numbered_listing(std::size_t i) {
    Listing l = test::valid_listing(1);
    // Any 64 hex digits serve as a map key here (the directory does not
    // look at what they name); spread like real keys, they differ early.
    char part[17];
    std::snprintf(part, sizeof part, "%016llx",
                  static_cast<unsigned long long>((i + 1) * 0x9E3779B97F4A7C15ull));
    l.key = std::string(part) + part + part + part;
    l.name = "Server " + std::to_string(i);
    return l;
}

// One listing's player count changes back and forth in a directory of
// `entries` entries.
void BM_ApplyOneChange(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    DirectoryMap directory;
    DirectoryFrame snapshot{true, true, {}, {}};
    for (std::size_t i = 0; i < entries; ++i) snapshot.entries.push_back(numbered_listing(i));
    // More than one subscription's share, so that 1,100 entries fit.
    constexpr std::uint64_t kBudget = std::uint64_t{1} << 20;
    if (!apply_directory_changes(directory, snapshot, kBudget).ok()) {
        state.SkipWithError("snapshot refused");
        return;
    }
    DirectoryFrame change{false, false, {numbered_listing(entries / 2)}, {}};
    for (auto _ : state) {
        change.entries[0].players = static_cast<std::uint16_t>(change.entries[0].players ^ 1);
        auto changed = apply_directory_changes(directory, change, kBudget);
        if (!changed.ok() || !*changed) state.SkipWithError("change not applied");
    }
}
BENCHMARK(BM_ApplyOneChange)->Arg(10)->Arg(1100);

}  // namespace
