#pragma once
// Replay files without blocking the main thread: the file is read or
// written on a short-lived worker ("replay-read", "replay-save"), while the
// decoding of a read file and the encoding of a recording run here, on the
// main thread, in steps bounded by the budget each call is given. Every
// large buffer is admitted against the loading ledger before it exists and
// given back whichever way its job ends.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/replay_file_task.hpp"
#include "net/replay_reader.hpp"
#include "net/replay_writer.hpp"
#include "platform/os/clock.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::frontend {

using Duration = std::chrono::nanoseconds;

struct ReplayWorkEvent {
    enum class Kind : std::uint8_t { Nothing, Loaded, Saved, Failed };
    Kind kind = Kind::Nothing;
    net::SharedRecording recording;  // Loaded
    std::uint64_t capture = 0;       // Saved: the capture whose save ended
    std::string text;                // Failed

    static ReplayWorkEvent nothing() { return {}; }
    static ReplayWorkEvent failed(std::string text) { return {Kind::Failed, nullptr, 0, std::move(text)}; }
};

class ReplayFileWork {
public:
    // Where the "replay_work" diagnostics lines go (standard error by default).
    using LineSink = std::function<void(std::string_view line)>;

    explicit ReplayFileWork(world::LoadingLedger& ledger = world::loading_ledger(),
                            const os::Clock& clock = os::system_clock(), LineSink lines = {});
    ReplayFileWork(const ReplayFileWork&) = delete;
    ReplayFileWork& operator=(const ReplayFileWork&) = delete;

    // A dropped file: read when its extension is "treplay" in any letter
    // case, else "Drop a .treplay file.".
    void open_file(const std::filesystem::path& path);
    // A typed path, read as it is.
    void read_path(const std::filesystem::path& path);
    // The outcome of starting a read worker; an older read's result is dropped.
    void set_read_job(core::Result<net::ReplayFileTask> started);
    // The save action: encode `encoder` for `capture`, then write it to `path`.
    void begin_save(std::uint64_t capture, std::string path, net::ReplayJob encoder);
    // Admits the encoded bytes and starts the save worker; the failure's text otherwise.
    std::optional<std::string> start_save(std::vector<std::uint8_t> encoded);

    // Collects worker results, then decodes (before encoding) within `budget`;
    // a zero budget only collects.
    ReplayWorkEvent step(Duration budget);
    // step(), with a "replay_work" line per second of decoding or encoding
    // when `diagnostics` is on.
    ReplayWorkEvent pump(Duration budget, bool diagnostics);
    // The budget the latest pump was offered.
    Duration last_offer() const noexcept { return last_offer_; }
    // Drops the read and the decoding; saving goes on.
    void cancel();
    // While held, encoding takes no budget, so a save stays pending; tests
    // use it to keep a save under way for as long as they need.
    void hold_encoding(bool held) noexcept { encoding_held_ = held; }
    // "Reading replay…", "Opening replay… n%", "Preparing replay… n%",
    // "Saving replay…", or the last failure to start a read.
    std::optional<std::string> status_text() const;

    // A read, decoding, encoding or save still under way.
    bool has_job() const noexcept {
        return read_result_.has_value() || save_result_.has_value() || decoder_.has_value() || encoder_.has_value();
    }
    world::LoadingLedger& ledger() noexcept { return ledger_; }

private:
    struct Window {
        std::uint64_t calls = 0;
        std::uint64_t nonzero = 0;
        std::uint64_t progress_from = 0;
        os::MonotonicTime start{};
        Duration offered{0};
        Duration used{0};
    };

    void release_read();

    world::LoadingLedger& ledger_;
    const os::Clock& clock_;
    LineSink lines_;
    Duration last_offer_{0};
    std::optional<std::uint64_t> saving_capture_;
    std::optional<net::ReplayFileTask> read_result_;
    std::optional<net::ReplayFileTask> save_result_;
    std::string save_path_;
    std::optional<net::ReplayDecodeJob> decoder_;
    std::optional<net::ReplayJob> encoder_;
    std::optional<std::string> last_error_;
    std::optional<world::LoadingReservation> read_admission_;
    std::optional<world::LoadingReservation> save_admission_;
    std::optional<Window> window_;
    bool encoding_held_ = false;
};

}  // namespace tovek::frontend
