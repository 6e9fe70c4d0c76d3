/*
 * Runs a map export in two stages, first encoding in time slices and then polling a writer that
 * saves the bytes. The stage is told by which of encoder_ and writer_ is set; pump moves from one
 * to the other and reports Saved or Failed as the job ends, Nothing before that.
 */
#include "frontend/map_export.hpp"

namespace tovek::frontend {

MapExportOutcome MapExport::pump(std::chrono::nanoseconds budget) {
    if (encoder_ && budget > std::chrono::nanoseconds::zero() &&
        map::encode_native_map_with_budget(*encoder_, budget, clock_)) {
        map::NativeMapEncoder encoder = std::move(*encoder_);
        // Cleared before finishing, so a failure there leaves the job idle.
        encoder_.reset();
        auto bytes = map::finish_native_map(std::move(encoder));
        if (!bytes) return {MapExportOutcome::Kind::Failed, std::string(bytes.error().text)};
        writer_.emplace(target_, std::move(*bytes));
    }
    // Reached with a zero budget too, so saving is still followed.
    if (writer_) {
        if (auto report = writer_->poll()) {
            writer_.reset();
            if (report->outcome == map::MapExportReport::Outcome::Written) return {MapExportOutcome::Kind::Saved, {}};
            if (report->outcome == map::MapExportReport::Outcome::Cancelled) {
                return {MapExportOutcome::Kind::Failed, "Map export stopped before saving."};
            }
            return {MapExportOutcome::Kind::Failed, std::move(report->error)};
        }
    }
    return {};
}

std::optional<std::string> MapExport::status_text() const {
    if (encoder_) {
        const map::DecodeProgress p = encoder_->progress();
        // The 128-bit product cannot overflow; 3 of 8 gives 37.
        const std::uint64_t percent =
            p.total == 0 ? 100 : static_cast<std::uint64_t>(static_cast<unsigned __int128>(p.done) * 100 / p.total);
        return "Preparing map… " + std::to_string(percent) + "%";
    }
    if (writer_) return std::string("Saving map…");
    return std::nullopt;
}

}  // namespace tovek::frontend
