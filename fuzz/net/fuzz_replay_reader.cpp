// Replay files come from disk and from other players: the reader must refuse
// anything malformed without crashing, and what it accepts must survive
// being written and read again unchanged.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/replay_reader.hpp"
#include "net/replay_writer.hpp"

namespace {

tovek::world::LoadingLedger& fuzz_ledger() {
    // 512 MiB of pretend memory: a 256 MiB ledger bounds what one input may
    // make the reader hold.
    static tovek::world::LoadingLedger ledger([]() -> tovek::core::Result<tovek::os::MemoryStatus> {
        constexpr std::uint64_t memory = std::uint64_t{1} << 29;
        return tovek::os::MemoryStatus{memory, memory, memory};
    });
    return ledger;
}

tovek::core::Result<tovek::net::SharedRecording> read(std::vector<std::uint8_t> file) {
    TOVEK_TRY(auto job, tovek::net::read_replay_header(std::move(file), fuzz_ledger()));
    for (;;) {
        TOVEK_TRY(bool done, tovek::net::read_replay(job, std::chrono::hours(1)));
        if (done) break;
    }
    return tovek::net::finish_replay_read(std::move(job));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto first = read(std::vector<std::uint8_t>(data, data + size));
    if (!first.ok()) return 0;
    auto job = tovek::net::prepare_replay_write(first.value(), fuzz_ledger());
    if (!job.ok()) std::abort();
    for (;;) {
        auto done = tovek::net::write_replay(*job, std::chrono::hours(1));
        if (!done.ok()) std::abort();
        if (*done) break;
    }
    auto image = tovek::net::finish_replay_write(std::move(job).value());
    if (!image.ok()) std::abort();
    auto second = read(std::move(image).value());
    if (!second.ok()) std::abort();
    const auto& a = *first.value();
    const auto& b = *second.value();
    if (a.objects.size() != b.objects.size() || a.events.size() != b.events.size() || a.complete != b.complete ||
        a.flags != b.flags || a.session_id != b.session_id || a.start_tick != b.start_tick)
        std::abort();
    for (std::size_t i = 0; i < a.objects.size(); ++i)
        if (a.objects[i].hash != b.objects[i].hash || *a.objects[i].bytes != *b.objects[i].bytes) std::abort();
    for (std::size_t i = 0; i < a.events.size(); ++i)
        if (a.events[i].time_ns != b.events[i].time_ns || *a.events[i].bytes != *b.events[i].bytes) std::abort();
    return 0;
}
