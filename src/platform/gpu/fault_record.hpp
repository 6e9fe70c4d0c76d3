#pragma once
// The graphics fault record: the first device loss or uncaptured GPU error
// of a renderer's life, shared by the renderer and the device's callbacks.
// The first fault claims the record, writes "last-graphics-fault.log" beside
// the settings file and sets the fault value the application turns into its
// fatal text; every fault report also prints its line on standard error.
// Callbacks may run on any thread: the changing members are atomic and only
// the fault that claims the record writes it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"
#include "platform/gpu/device.hpp"
#include "platform/gpu/error.hpp"
#include "platform/gpu/instance.hpp"
#include "platform/os/clock.hpp"

namespace tovek::gpu {

enum class GraphicsFaultKind : std::uint8_t { None = 0, DeviceLost = 1, OutOfMemory = 2, Other = 3 };
enum class GraphicsPhase : std::uint8_t { Startup = 0, Running = 1, Shutdown = 2 };

// The player's text for a fault value: "Graphics device lost. Restart the
// game.", "Not enough graphics memory for the renderer." or "Graphics
// operation failed. Restart the game."; empty for none.
std::string_view graphics_fault_text(GraphicsFaultKind fault) noexcept;

// Content longer than 131,059 bytes is cut at the last UTF-8 character
// boundary at or before that length and "\n[truncated]\n" is appended, so the
// result never exceeds 131,072 bytes.
inline constexpr std::size_t bounded_content_bytes = 131059;
std::string format_bounded(std::string text);

// Where a record reads the time, finds its folder and prints its lines.
struct FaultRecordEnvironment {
    // Monotonic time for the elapsed milliseconds, wall time for the UTC
    // stamp. Must outlive the record.
    const os::Clock* clock = &os::system_clock();
    // The settings file's path; none when there is no settings location.
    std::function<std::optional<std::filesystem::path>()> settings_path;
    // One standard-error line, with its line feed.
    std::function<void(std::string_view line)> print_line;

    // The process's: system clock, the settings path rules, standard error.
    static FaultRecordEnvironment process();
};

class GraphicsFaultRecord {
public:
    static std::shared_ptr<GraphicsFaultRecord> create(const AdapterInfo& adapter, std::uint32_t viewport_width,
                                                       std::uint32_t viewport_height,
                                                       FaultRecordEnvironment environment = FaultRecordEnvironment::process());

    GraphicsFaultKind fault() const noexcept { return GraphicsFaultKind(fault_.load()); }
    GraphicsPhase phase() const noexcept { return GraphicsPhase(phase_.load()); }
    // Startup → running, only from startup. False when the phase had moved on.
    bool mark_running() noexcept;
    // Shutdown, before the device is released.
    void mark_shutdown() noexcept { phase_.store(std::uint8_t(GraphicsPhase::Shutdown)); }

    void set_viewport(std::uint32_t width, std::uint32_t height) noexcept;
    std::pair<std::uint32_t, std::uint32_t> viewport() const noexcept;
    void note_frame_submitted() noexcept { last_submitted_frame_.fetch_add(1); }

    static constexpr std::string_view client_text = "client=native\n";
    // Claims the fault (the first one only) and writes the file.
    void write(GraphicsFaultKind fault, std::string_view kind, std::string_view message);

    // The line printer, for the report functions.
    void print(std::string_view line) const;

private:
    GraphicsFaultRecord() = default;

    std::string adapter_text_;
    os::MonotonicTime start_{};
    FaultRecordEnvironment environment_;
    std::atomic<std::uint64_t> viewport_{0};  // width << 32 | height
    std::atomic<std::uint64_t> last_submitted_frame_{0};
    std::atomic<std::uint8_t> fault_{0};
    std::atomic<std::uint8_t> phase_{0};
};

// "graphics device request failed: {}", then a fault of kind "request-device".
void report_device_request_failure(GraphicsFaultRecord& record, const core::Error& error);
// A release during shutdown only prints "graphics device released: …";
// anything else prints "graphics device lost: …" and records "device-lost".
void report_device_lost(GraphicsFaultRecord& record, DeviceLostReason reason, std::string_view message);
// "graphics operation: {}", then "out-of-memory", "validation" or "internal".
void report_uncaptured_graphics_error(GraphicsFaultRecord& record, const Error& error);

// Installs both callbacks on the device, each holding a share of the record.
void install_fault_callbacks(Device& device, const std::shared_ptr<GraphicsFaultRecord>& record);

}  // namespace tovek::gpu
