#pragma once
// The SAVE MAP job: the map is encoded here, on the interface thread, in
// slices of the frame's work budget; only the finished bytes go to the
// "map-export" thread, which creates the file (never over another one).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "map/map_export_writer.hpp"
#include "map/native_encoder.hpp"

namespace tovek::frontend {

struct MapExportOutcome {
    enum class Kind : std::uint8_t { Nothing, Saved, Failed };
    Kind kind = Kind::Nothing;
    std::string text;  // Failed: the message for the player
};

class MapExport {
public:
    // An export of an encoder made by export_native_map, to `target`.
    MapExport(map::NativeMapEncoder encoder, std::filesystem::path target,
              map::MonotonicClock clock = map::steady_now)
        : encoder_(std::move(encoder)), target_(std::move(target)), clock_(std::move(clock)) {}

    // Advances the encoder within `budget` (a zero budget encodes nothing);
    // a finished encoding goes to the writer thread; the writer's result is
    // taken without waiting. "Map saved." is the caller's text for Saved.
    MapExportOutcome pump(std::chrono::nanoseconds budget);
    // "Preparing map… n%" while encoding, "Saving map…" while writing.
    std::optional<std::string> status_text() const;
    // Nothing left to encode or to write.
    bool idle() const noexcept { return !encoder_ && !writer_; }
    // The encoded map is with the writer.
    bool writing() const noexcept { return writer_.has_value(); }

private:
    std::optional<map::NativeMapEncoder> encoder_;
    std::optional<map::MapExportWriter> writer_;
    std::filesystem::path target_;
    map::MonotonicClock clock_;
};

}  // namespace tovek::frontend
