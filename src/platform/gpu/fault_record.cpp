/*
 * Builds and saves a text record of the first graphics fault. The report functions print a line
 * and, except for a release during shutdown, call write, where an atomic exchange lets one caller
 * through and turns later ones away; that caller formats the text, bounds its length and replaces
 * the file. Callbacks may come from any thread, so phase, viewport, frame count and fault value
 * are atomics. Clock, settings path and printer come in with the environment given to create and
 * do not change afterwards.
 */
#include "platform/gpu/fault_record.hpp"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/os/file_io.hpp"
#include "platform/os/paths.hpp"

namespace tovek::gpu {

namespace {

constexpr std::string_view release = "2026.11.7.7";
constexpr std::string_view file_name = "last-graphics-fault.log";
// These 13 bytes are what takes 131,059 to the 131,072 limit; a change of length here needs a
// matching change of bounded_content_bytes.
constexpr std::string_view truncated_tail = "\n[truncated]\n";

const char* phase_text(std::uint8_t phase) {
    switch (phase) {
        case 0: return "startup";
        case 1: return "running";
        default: return "shutdown";
    }
}

}  // namespace

std::string_view graphics_fault_text(GraphicsFaultKind fault) noexcept {
    switch (fault) {
        case GraphicsFaultKind::None: return {};
        case GraphicsFaultKind::DeviceLost: return "Graphics device lost. Restart the game.";
        case GraphicsFaultKind::OutOfMemory: return "Not enough graphics memory for the renderer.";
        default: return "Graphics operation failed. Restart the game.";
    }
}

std::string format_bounded(std::string text) {
    if (text.size() <= bounded_content_bytes) return text;
    // A three-byte character that starts at 131,058 has a continuation byte at 131,059, so the cut
    // steps back to 131,058 and drops the character whole.
    std::size_t cut = bounded_content_bytes;
    // Back off continuation bytes (10xxxxxx) so the cut falls before the
    // lead byte of a character that does not fit whole.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += truncated_tail;
    return text;
}

FaultRecordEnvironment FaultRecordEnvironment::process() {
    FaultRecordEnvironment e;
    // Called when a fault is written, not here, so the path is looked up at that time.
    e.settings_path = [] { return os::settings_path(); };
    e.print_line = [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    };
    return e;
}

std::shared_ptr<GraphicsFaultRecord> GraphicsFaultRecord::create(const AdapterInfo& adapter,
                                                                 std::uint32_t viewport_width,
                                                                 std::uint32_t viewport_height,
                                                                 FaultRecordEnvironment environment) {
    // The constructor is private and std::make_shared cannot reach it, hence the plain new.
    std::shared_ptr<GraphicsFaultRecord> r(new GraphicsFaultRecord());
    // Taken as text up front, so that writing a fault needs nothing from the adapter.
    r->adapter_text_ = format_bounded(adapter.debug_text());
    r->environment_ = std::move(environment);
    // A null clock falls back to the system clock, since it is used without a check here and in
    // write.
    if (!r->environment_.clock) r->environment_.clock = &os::system_clock();
    r->start_ = r->environment_.clock->now_monotonic();
    r->set_viewport(viewport_width, viewport_height);
    return r;
}

// A single compare-and-exchange, so a shutdown set by another thread is not overwritten with
// running.
bool GraphicsFaultRecord::mark_running() noexcept {
    std::uint8_t expected = std::uint8_t(GraphicsPhase::Startup);
    return phase_.compare_exchange_strong(expected, std::uint8_t(GraphicsPhase::Running));
}

// Both numbers share one atomic word, so a reader never pairs a new width with an old height: 1920
// by 1080 is stored as 1920 * 2^32 + 1080.
void GraphicsFaultRecord::set_viewport(std::uint32_t width, std::uint32_t height) noexcept {
    viewport_.store(std::uint64_t(width) << 32 | height);
}

std::pair<std::uint32_t, std::uint32_t> GraphicsFaultRecord::viewport() const noexcept {
    const auto v = viewport_.load();
    return {std::uint32_t(v >> 32), std::uint32_t(v)};
}

void GraphicsFaultRecord::print(std::string_view line) const {
    if (environment_.print_line) environment_.print_line(line);
}

void GraphicsFaultRecord::write(GraphicsFaultKind fault, std::string_view kind, std::string_view message) {
    const std::uint8_t phase = phase_.load();
    const auto [width, height] = viewport();
    const std::uint64_t frame = last_submitted_frame_.load();
    const auto now = environment_.clock->now_monotonic();
    // Clamped to zero should the clock read earlier than the start, which keeps the unsigned
    // conversion from wrapping.
    const std::int64_t elapsed_ns = now >= start_ ? (now - start_).count() : 0;
    const std::uint64_t elapsed_ms = std::uint64_t(elapsed_ns) / 1'000'000;

    std::uint8_t unclaimed = 0;
    // The claim comes before the file work and is not given back: if saving fails, a later fault
    // does not try again, but fault() still tells the application.
    if (!fault_.compare_exchange_strong(unclaimed, std::uint8_t(fault))) return;

    const auto wall = environment_.clock->now_wall().time_since_epoch().count();
    // Whole milliseconds since 1970, rounded down; before 1970 is no time.
    const std::string utc = wall < 0 ? std::string("unavailable") : std::to_string(wall / 1'000'000);

    // The short fields come first, so a cut for length falls in the adapter text or the message.
    std::string text = "Tovek graphics fault\nrelease=";
    text += release;
    text += "\npackage=0.77.0\nkind=";
    text += kind;
    text += "\nphase=";
    text += phase_text(phase);
    text += "\nutc_unix_ms=" + utc;
    text += "\nelapsed_ms=" + std::to_string(elapsed_ms);
    text += "\nviewport=" + std::to_string(width) + "x" + std::to_string(height);
    text += "\nlast_submitted_frame=" + std::to_string(frame) + " (context, not a proven faulting frame)\n";
    text += client_text;
    text += "adapter=" + adapter_text_ + "\n";
    text += message;
    text += "\n";
    text = format_bounded(std::move(text));

    auto fail = [&](const std::string& why) { print("graphics fault record could not be saved: " + why + "\n"); };
    // A missing path function is treated like a missing settings location: one line is printed and
    // no file is written.
    const auto settings = environment_.settings_path ? environment_.settings_path() : std::nullopt;
    if (!settings) return fail("No settings directory.");
    const auto folder = settings->parent_path();
    const auto path = folder / file_name;
    // A bare file name has an empty parent, so there is no folder to create.
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return fail("cannot create " + folder.string() + ": " + ec.message());
    }
    // Written whole under a temporary name and renamed into place, so a
    // crash mid-write never leaves half a record over an older one.
    auto written = os::write_file_atomic(path, text);
    if (!written) fail(written.error().text());
}

void report_device_request_failure(GraphicsFaultRecord& record, const core::Error& error) {
    const std::string text = error.text();
    record.print("graphics device request failed: " + text + "\n");
    record.write(GraphicsFaultKind::Other, "request-device", text);
}

void report_device_lost(GraphicsFaultRecord& record, DeviceLostReason reason, std::string_view message) {
    const std::string reason_text = device_lost_reason_name(reason);
    // The expected end of a device: the record stays unclaimed. The same reason during startup or
    // running counts as a fault, so mark_shutdown has to come before the release.
    if (reason == DeviceLostReason::Destroyed && record.phase() == GraphicsPhase::Shutdown) {
        record.print("graphics device released: reason=" + reason_text + " message=" + std::string(message) + "\n");
        return;
    }
    record.print("graphics device lost: reason=" + reason_text + " message=" + std::string(message) + "\n");
    record.write(GraphicsFaultKind::DeviceLost, "device-lost",
                 "reason=" + reason_text + "\nmessage=" + std::string(message));
}

void report_uncaptured_graphics_error(GraphicsFaultRecord& record, const Error& error) {
    // Printed before the claim is tried, so later errors still show on standard error though the
    // file keeps the first.
    record.print("graphics operation: " + error.display_text() + "\n");
    switch (error.type) {
        case ErrorFilter::OutOfMemory:
            record.write(GraphicsFaultKind::OutOfMemory, "out-of-memory", error.debug_text());
            break;
        case ErrorFilter::Validation: record.write(GraphicsFaultKind::Other, "validation", error.debug_text()); break;
        case ErrorFilter::Internal: record.write(GraphicsFaultKind::Other, "internal", error.debug_text()); break;
    }
}

void install_fault_callbacks(Device& device, const std::shared_ptr<GraphicsFaultRecord>& record) {
    device.set_device_lost_callback(
        [record](DeviceLostReason reason, std::string_view message) { report_device_lost(*record, reason, message); });
    device.set_uncaptured_error_handler([record](const Error& error) { report_uncaptured_graphics_error(*record, error); });
}

}  // namespace tovek::gpu
