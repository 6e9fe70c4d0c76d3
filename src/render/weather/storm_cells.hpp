#pragma once
// The storm cell over each tornado: cloud puffs on a square grid that tiles
// the world with a period near the cell's diameter and drifts with the
// clouds, densest at the centre and fading out at the cell's radius, plus
// two puffs turning slowly around the funnel top. The coarse envelope (four
// grid cells and the two top puffs) is always drawn; a detail level adds
// the fine cells.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/vertex_layouts.hpp"
#include "render/weather/cloud_deck.hpp"

namespace tovek::render {

// The grid of one tornado profile.
struct StormGrid {
    std::uint64_t n = 2;  // cells per side, at least 2
    std::uint64_t full = 4;
    std::uint64_t coarse = 4;
    // The cells drawn at detail v in [0, 1].
    std::uint64_t count(double detail) const noexcept;
};
StormGrid storm_grid(const defs::TornadoProfile& profile) noexcept;
// The grid position of fine cell j of an n × n grid: the four positions the
// coarse cells stand for, (0, 0), (h, 0), (0, h) and (h, h) with
// h = n − n / 2, are passed over.
std::uint64_t fine_grid_position(std::uint64_t j, std::uint64_t n) noexcept;

class StormCellCursor {
public:
    bool active = false;
    world::WorldBounds bounds{};
    std::array<double, 2> period{};
    std::array<double, 2> phase{};
    world::Position centre;
    std::array<double, 2> drift{};
    sim::WeatherSample sample;
    std::optional<defs::Clouds> clouds;
    std::uint64_t grid_count = 0;
    std::uint64_t n = 2;
    defs::TornadoProfile profile;
    float strength = 0.0f;
    float phase_time = 0.0f;
    std::uint32_t seed = 0;
    std::uint64_t next_index = 0;
    std::uint64_t end = 0;
    bool fronts = false;
    float front_span = 0.0f;

    // The next placement of the range, or none at its end.
    std::optional<CloudPlacement> next();

private:
    std::optional<CloudPlacement> place(std::uint64_t i) const;
};

// The grid's period across x and z: the world's width (and the clouds'
// span) in whole tiles of the cell's diameter, at least one.
std::array<double, 2> storm_period(const world::WorldBounds& bounds, const std::optional<defs::Clouds>& clouds,
                                   const defs::TornadoProfile& profile) noexcept;

// Storm cells of all tornadoes (or of those listed, by list position) at a
// detail level: the grid count plus the two top puffs per tornado; zero
// without a presentation.
std::uint64_t storm_cell_count(const WeatherVisuals& v, double detail);
std::uint64_t storm_cell_count(const WeatherVisuals& v, std::span<const std::uint32_t> tornadoes, double detail);
StormCellCursor storm_cell_cursor(const WeatherVisuals& v, const sim::TornadoSample& shape,
                                  const sim::WeatherSample& sample, std::uint64_t grid_count, std::uint64_t n,
                                  std::uint64_t first, std::uint64_t end);

// The rows of local storm clouds, grouped by cloud model. The envelope
// lists hold what is always drawn, the detail lists the rest.
struct LocalStormEntry {
    std::uint64_t model = 0;
    std::vector<CloudInstance> envelope;
    std::vector<CloudInstance> detail;
};

struct LocalStorms {
    std::vector<LocalStormEntry> entries;

    // Appends the row to the model's entry (made when new) in the chosen
    // list; false when that list holds `limit` rows or memory runs out.
    bool slot_for(std::uint64_t model, bool envelope, const CloudInstance& row, std::uint64_t limit);
    // Every list emptied; entries and their storage kept.
    void clear_rows() noexcept;
};

// Where storm rows go: the entries, the most rows a list may hold, and the
// rows the envelope call wrote (the detail call skips as many).
struct StormSink {
    LocalStorms* storms = nullptr;
    std::uint64_t limit = 0;
    std::uint32_t written = 0;
};

// The storm rows of every tornado, or of those listed (by list position,
// visited in the order given).
bool write_storm_envelope(const WeatherVisuals& v, const sim::WeatherSample& sample, float frame_fraction,
                          const world::Cell3& reference, double detail, StormSink& sink);
bool write_storm_envelope(const WeatherVisuals& v, std::span<const std::uint32_t> tornadoes,
                          const sim::WeatherSample& sample, float frame_fraction, const world::Cell3& reference,
                          double detail, StormSink& sink);
bool write_storm_detail(const WeatherVisuals& v, const sim::WeatherSample& sample, float frame_fraction,
                        const world::Cell3& reference, double detail, StormSink& sink);
bool write_storm_detail(const WeatherVisuals& v, std::span<const std::uint32_t> tornadoes,
                        const sim::WeatherSample& sample, float frame_fraction, const world::Cell3& reference,
                        double detail, StormSink& sink);

}  // namespace tovek::render
