#include "map/map_export_writer.hpp"

#include <pthread.h>

#include <string_view>
#include <utility>

#include "platform/os/file_io.hpp"

namespace tovek::map {

struct MapExportWriter::Shared {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    bool taken = false;            // touched by the polling thread only
    MapExportReport report;        // written before `done` is released
};

MapExportWriter::MapExportWriter(std::filesystem::path target, std::vector<std::uint8_t> bytes)
    : shared_(std::make_shared<Shared>()) {
    thread_ = std::thread([s = shared_, target = std::move(target), bytes = std::move(bytes)]() mutable {
        pthread_setname_np(pthread_self(), "map-export");
        MapExportReport r;
        if (s->cancel.load(std::memory_order_acquire)) {
            r.outcome = MapExportReport::Outcome::Cancelled;
        } else {
            const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (auto st = os::write_file_atomic(target, view); !st) {
                r.outcome = MapExportReport::Outcome::Failed;
                r.error = st.error().text();
            }
        }
        std::vector<std::uint8_t>().swap(bytes);
        s->report = std::move(r);
        s->done.store(true, std::memory_order_release);
    });
}

MapExportWriter::~MapExportWriter() {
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
