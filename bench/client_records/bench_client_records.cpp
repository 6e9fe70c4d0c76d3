// Client records against their peers in the same run: LAN advertisements
// read and judged (each key decoded, and each key judged from the memo as
// the browser does) beside the JSON tokenizer only validating the same bytes;
// a 64 MiB replay read by the replay worker beside the capped whole-file
// read; the probe-target test of a 64-row sync against a 16.7 ms frame.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/replay_file.hpp"
#include "platform/crypto/ed25519.hpp"
#include "platform/json/cursor.hpp"
#include "platform/os/file_io.hpp"
#include "settings/probe_targets.hpp"
#include "settings/server_book.hpp"

namespace {

using namespace tovek;

transport::IdentityKey key_of(std::uint8_t seed_byte) {
    std::array<std::uint8_t, 32> seed{};
    seed.fill(seed_byte);
    const crypto::Ed25519SigningKey signer{crypto::Ed25519Seed(seed)};
    return *transport::IdentityKey::from_bytes(signer.public_key());
}

// 32 bodies of exactly 490 bytes, the largest a discovery reply carries.
std::vector<std::string> advertisements() {
    std::vector<std::string> out;
    for (int i = 0; i < 32; ++i) {
        std::string body = R"({"version":1,"name":")" + std::string(120, 'n') + std::to_string(1000 + i) +
                           R"(","map":")" + std::string(100, 'm') + R"(","players":7,"capacity":32,"key":")" +
                           key_of(static_cast<std::uint8_t>(i)).to_hex() + "\"}";
        body.resize(490, ' ');
        out.push_back(std::move(body));
    }
    return out;
}

void BM_AdvertisementsReadAndJudged(benchmark::State& state) {
    const auto bodies = advertisements();
    for (auto _ : state) {
        int usable = 0;
        for (const std::string& b : bodies) {
            auto ad = settings::read_advertisement_json(b);
            usable += ad.ok() && settings::advertisement_usable(*ad);
        }
        if (usable != 32) state.SkipWithError("advertisement refused");
        benchmark::DoNotOptimize(usable);
    }
    state.SetBytesProcessed(state.iterations() * 32 * 490);
}
BENCHMARK(BM_AdvertisementsReadAndJudged);

// As the browser judges them: each server repeats its key, so after the
// first reply each key text is judged from the memo.
void BM_AdvertisementsReadAndJudgedRemembered(benchmark::State& state) {
    const auto bodies = advertisements();
    settings::JudgedKeys keys;
    for (const std::string& b : bodies) keys.decodes(settings::read_advertisement_json(b)->key);
    for (auto _ : state) {
        int usable = 0;
        for (const std::string& b : bodies) {
            auto ad = settings::read_advertisement_json(b);
            usable += ad.ok() && settings::advertisement_usable(*ad, keys);
        }
        if (usable != 32) state.SkipWithError("advertisement refused");
        benchmark::DoNotOptimize(usable);
    }
    state.SetBytesProcessed(state.iterations() * 32 * 490);
}
BENCHMARK(BM_AdvertisementsReadAndJudgedRemembered);

// The same without the judgement, whose identity-key check (an Ed25519
// point decode and subgroup test per key) dominates the judged figure.
void BM_AdvertisementsReadOnly(benchmark::State& state) {
    const auto bodies = advertisements();
    for (auto _ : state) {
        int read = 0;
        for (const std::string& b : bodies) read += settings::read_advertisement_json(b).ok();
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(state.iterations() * 32 * 490);
}
BENCHMARK(BM_AdvertisementsReadOnly);

void BM_AdvertisementsTokenizerOnly(benchmark::State& state) {
    const auto bodies = advertisements();
    for (auto _ : state) {
        int valid = 0;
        for (const std::string& b : bodies) {
            json::Cursor c(b);
            valid += c.skip_value().ok() && c.finish_document().ok();
        }
        benchmark::DoNotOptimize(valid);
    }
    state.SetBytesProcessed(state.iterations() * 32 * 490);
}
BENCHMARK(BM_AdvertisementsTokenizerOnly);

// A 64 MiB file in the temporary folder, removed when the program ends.
struct ReplayOnDisk {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tovek-bench-" + std::to_string(::getpid()) + ".treplay");
    ReplayOnDisk() { std::ofstream(path, std::ios::binary) << std::string(std::size_t{64} << 20, '\x5a'); }
    ~ReplayOnDisk() { std::filesystem::remove(path); }
};

const std::filesystem::path& replay_file() {
    static const ReplayOnDisk file;
    return file.path;
}

void BM_ReplayRead64MiB(benchmark::State& state) {
    world::LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        const std::uint64_t g = std::uint64_t{1} << 34;
        return os::MemoryStatus{g, g, g};
    });
    for (auto _ : state) {
        auto r = net::run_replay_read(replay_file(), ledger);
        if (!r.ok()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * (std::int64_t{64} << 20));
}
BENCHMARK(BM_ReplayRead64MiB)->Unit(benchmark::kMillisecond);

void BM_ReadFileCapped64MiB(benchmark::State& state) {
    for (auto _ : state) {
        auto r = os::read_file_capped(replay_file(), std::uint64_t{64} << 20);
        if (!r.ok()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * (std::int64_t{64} << 20));
}
BENCHMARK(BM_ReadFileCapped64MiB)->Unit(benchmark::kMillisecond);

// Every piece of probe state of a 64-row view asked once, as one sync does.
void BM_ProbeSync64Rows(benchmark::State& state) {
    std::vector<settings::ProbeTarget> rows;
    for (int i = 0; i < 64; ++i) {
        settings::ProbeTarget t;
        t.address = "server-" + std::to_string(i) + ".example.org:27777";
        t.probe_addresses = {t.address, "192.0.2." + std::to_string(i) + ":27777"};
        t.identity_key = key_of(static_cast<std::uint8_t>(i));
        t.advertised_key = t.identity_key;
        rows.push_back(std::move(t));
    }
    const settings::ProbeTargetViews before = settings::probe_target_views(rows);
    const settings::ProbeTargetViews after = settings::probe_target_views(rows);
    const settings::ProbeTargetTest test(before, after);
    for (auto _ : state) {
        int kept = 0;
        for (const settings::ProbeTarget& t : rows) kept += test.probe_target_unchanged(t.address);
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(BM_ProbeSync64Rows);

}  // namespace
