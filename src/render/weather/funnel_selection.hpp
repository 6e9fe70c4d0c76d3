#pragma once
// Which tornado funnels a frame builds. A funnel wholly outside the view
// adds nothing to the picture; of the others, the nearest are kept while
// their smallest geometry stays within a bound, so that however many
// tornadoes the server holds near the player, the frame's required funnel
// work (built and depth-sorted every frame) stays bounded.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mesh/chunk_mesh.hpp"
#include "render/weather/weather_visuals.hpp"
#include "world/position.hpp"

namespace tovek::render {

// Work units (vertices + indices + puffs) of the smallest geometry of the
// funnels one frame builds: some hundreds of funnels of small puff models,
// far more than a match shows at once, yet a few milliseconds to build and
// sort.
inline constexpr std::uint64_t kFunnelMinimumUnits = std::uint64_t{1} << 17;

// The farthest a model's vertex lies from its vertical axis (across) and
// from its horizontal plane (upright): the puffs only turn about the
// vertical.
struct ModelReach {
    float across = 0.0f;
    float upright = 0.0f;
};
ModelReach model_reach(const mesh::ChunkMesh& model) noexcept;

// The reach of each model of a frame, found on first use and kept for the
// frame's selections.
class ModelReaches {
public:
    explicit ModelReaches(std::span<const mesh::ChunkMesh> models) : models_(models), reach_(models.size()) {}
    ModelReach of(std::uint64_t id) {
        if (id >= models_.size()) return ModelReach{};
        if (!reach_[id]) reach_[id] = model_reach(models_[id]);
        return *reach_[id];
    }

private:
    std::span<const mesh::ChunkMesh> models_;
    std::vector<std::optional<ModelReach>> reach_;
};

// A box holding every puff the funnel of `t` can place (its dust ring
// with `dust`), in the frame of `reference`, from the reaches of its puff
// models; nothing when its values give no finite box.
struct FunnelBox {
    Vec3f centre{};
    Vec3f half{};
};
std::optional<FunnelBox> funnel_box(const sim::TornadoSample& t, const defs::TornadoProfile& profile,
                                    const ModelReach& funnel_reach, bool dust, const ModelReach& dust_reach,
                                    const world::Cell3& reference) noexcept;

// The funnels to build, as indices into `v.tornadoes` in list order: those
// whose box meets the frustum (a funnel without a finite box counts as
// seen), then, when their smallest geometry exceeds `unit_bound`, the
// nearest to `eye` (ties to the earlier) whose running total stays within
// it, the nearest always. `out` keeps its storage.
void select_funnels(const WeatherVisuals& v, std::span<const mesh::ChunkMesh> models, const world::Position& eye,
                    const ViewFrustum& frustum, std::uint64_t unit_bound, std::vector<std::uint32_t>& out);

}  // namespace tovek::render
