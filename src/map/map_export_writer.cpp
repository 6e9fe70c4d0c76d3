/*
 * Saves a finished byte buffer on a worker thread and reports the outcome once. The worker looks
 * at the cancel flag, writes, fills the report and then sets `done`; poll() reads `done` before it
 * touches the report. Both sides hold the same slot through a shared pointer, and the destructor
 * joins the worker.
 */
#include "map/map_export_writer.hpp"

#include <pthread.h>

#include <string_view>
#include <system_error>
#include <utility>

#include "platform/os/file_io.hpp"

namespace tovek::map {

core::Status<> write_map_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    if (target.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) return core::fail(core::other_error(ec.message()));
    }
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // With replacing turned off, a file already at the target shows up as an AlreadyExists error,
    // which gets its own text below.
    auto written = os::write_file_atomic(target, view, os::WriteOptions{.replace_existing = false});
    if (written.ok()) return core::ok_unit;
    if (written.error().kind() == core::ErrorKind::AlreadyExists) {
        return core::fail(core::other_error("This file already exists. Choose another filename."));
    }
    return core::fail(core::other_error("Could not save map: " + written.error().text()));
}

struct MapExportWriter::Shared {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    bool taken = false;            // touched by the polling thread only
    MapExportReport report;        // written before `done` is released
};

MapExportWriter::MapExportWriter(std::filesystem::path target, std::vector<std::uint8_t> bytes)
    : shared_(std::make_shared<Shared>()) {
    try {
        thread_ = std::thread([s = shared_, target = std::move(target), bytes = std::move(bytes)]() mutable {
            pthread_setname_np(pthread_self(), "map-export");
            MapExportReport r;
            // The flag is read once, just before the write, so a later cancel() has no effect on
            // the outcome.
            if (s->cancel.load(std::memory_order_acquire)) {
                r.outcome = MapExportReport::Outcome::Cancelled;
            } else {
                if (auto st = write_map_file(target, bytes); !st) {
                    r.outcome = MapExportReport::Outcome::Failed;
                    r.error = st.error().text();
                }
            }
            // Swapping with an empty vector gives the buffer back before the report is published;
            // clear() would keep its capacity.
            std::vector<std::uint8_t>().swap(bytes);
            s->report = std::move(r);
            // Release pairs with the acquire in poll(): whoever sees `done` set also sees the
            // finished report.
            s->done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error& e) {
        // No thread: the report is ready at once.
        shared_->report = MapExportReport{MapExportReport::Outcome::Failed, std::string("Could not save map: ") + e.what()};
        shared_->done.store(true, std::memory_order_release);
    }
}

MapExportWriter::~MapExportWriter() {
    // Cancelling first means the join waits at most for a write already begun.
    cancel();
    if (thread_.joinable()) thread_.join();
}

std::optional<MapExportReport> MapExportWriter::poll() {
    if (shared_->taken || !shared_->done.load(std::memory_order_acquire)) return std::nullopt;
    shared_->taken = true;
    return std::move(shared_->report);
}

void MapExportWriter::cancel() noexcept { shared_->cancel.store(true, std::memory_order_release); }

}  // namespace tovek::map
