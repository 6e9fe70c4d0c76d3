#include "world/world_retirement.hpp"

#include <new>
#include <string>
#include <utility>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "world/shared_handle.hpp"

namespace tovek::world {
namespace {

constexpr std::uint64_t kEntryBytes = 16;
// Depth-first disposal keeps at most the 511 siblings of the node being
// expanded waiting per level (63 in the water tree).
constexpr std::uint64_t kTerrainSiblings = 511;
constexpr std::uint64_t kWaterSiblings = kWaterChildren - 1;

static_assert(sizeof(std::shared_ptr<void>) == kEntryBytes, "terrain stack entries are charged 16 bytes each");

core::u128 terrain_entries(std::uint32_t levels) noexcept { return core::u128{kTerrainSiblings} * levels + 1; }

// A shared handle that only releases what it holds: a drain starts only for
// the last holder; otherwise the world's reference just goes.
template <class T>
std::shared_ptr<T> drain_if_sole(std::shared_ptr<T> handle) noexcept {
    if (handle != nullptr && sole_holder(handle)) return handle;
    return nullptr;
}

}  // namespace

std::uint64_t WorldRetirement::stack_bytes(std::uint32_t terrain_levels, std::uint32_t water_levels) noexcept {
    // Level counts of 64-bit worlds stay near 20; the sum cannot overflow.
    return kEntryBytes * (kTerrainSiblings * terrain_levels + 1) + kEntryBytes * (kWaterSiblings * water_levels + 1);
}

std::uint64_t WorldRetirement::stack_bytes(const World& world) noexcept {
    return stack_bytes(world.terrain.levels(), world.water.levels);
}

std::optional<WorldRetirement> WorldRetirement::with_capacity(const World& world, std::uint64_t allowance) {
    const std::uint32_t levels = world.terrain.levels();
    if (allowance < stack_bytes(world)) return std::nullopt;
    const std::uint64_t terrain_bytes = kEntryBytes * (kTerrainSiblings * levels + 1);
    const std::uint64_t water_count = kWaterSiblings * world.water.levels + 1;
    if (allowance - terrain_bytes < kEntryBytes * water_count) return std::nullopt;

    std::vector<PendingNode> terrain;
    try {
        terrain.reserve(static_cast<std::size_t>(terrain_entries(levels)));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    auto water = WaterRetirement::with_capacity(static_cast<std::size_t>(water_count));
    if (!water) return std::nullopt;
    return WorldRetirement(std::move(terrain), std::move(*water));
}

bool WorldRetirement::idle() const noexcept {
    return terrain_.empty() && water_.idle() && level_drain_ == nullptr && flow_drain_ == nullptr &&
           material_drain_ == nullptr;
}

std::optional<World> WorldRetirement::start(World world) {
    // Everything is checked before anything is taken, so a refused world
    // goes back whole.
    if (!idle()) return world;
    if (core::u128{terrain_.capacity()} < terrain_entries(world.terrain.levels())) return world;
    if (!water_.accepts(world.water)) return world;

    // The root is all of the terrain that the stack needs. Copying it before
    // the tree goes keeps the count of the root's holders exact.
    TerrainNode root;
    {
        const Terrain terrain = std::move(world.terrain);
        root = terrain.root();
    }
    TOVEK_ASSERT(terrain_.empty() && terrain_.size() < terrain_.capacity(),
                 "assertion failed: self.terrain.start(TerrainSnapshot { bounds, terrain }).is_ok()");
    if (auto* interior = root.interior_handle()) {
        terrain_.push_back(PendingNode(std::move(*interior)));
    } else if (auto* page = root.page_handle()) {
        terrain_.push_back(PendingNode(std::move(*page), nullptr));
    } else {
        terrain_.emplace_back();  // an open or unknown root holds nothing
    }

    water_.start(std::move(world.water));
    level_drain_ = drain_if_sole(std::move(world.level_index));
    flow_drain_ = drain_if_sole(std::move(world.flow_index));
    material_drain_ = drain_if_sole(std::move(world.materials));
    materials_released_ = 0;
    return std::nullopt;
}

bool WorldRetirement::step_terrain() noexcept {
    if (terrain_.empty()) return false;
    PendingNode node = std::move(terrain_.back());
    terrain_.pop_back();
    if (node.get() != nullptr && sole_holder(node)) {
        // The last reference to an interior node: its interior and page
        // children move to the stack, so freeing the node itself frees
        // nothing below it.
        auto& interior = *static_cast<TerrainInterior*>(node.get());
        for (TerrainNode& child : interior.children) {
            if (auto* in = child.interior_handle()) {
                TOVEK_ASSERT(terrain_.size() < terrain_.capacity(), "terrain retirement stack overflow");
                terrain_.push_back(PendingNode(std::move(*in)));
            } else if (auto* page = child.page_handle()) {
                TOVEK_ASSERT(terrain_.size() < terrain_.capacity(), "terrain retirement stack overflow");
                terrain_.push_back(PendingNode(std::move(*page), nullptr));
            }
        }
    }
    return true;  // `node` goes here: freed, or one reference dropped
}

bool WorldRetirement::step_indexes() noexcept {
    if (level_drain_ != nullptr) {
        if (!level_drain_->empty()) level_drain_->erase(level_drain_->begin());
        if (level_drain_->empty()) level_drain_.reset();
        return true;
    }
    if (flow_drain_ != nullptr) {
        if (!flow_drain_->empty()) flow_drain_->erase(flow_drain_->begin());
        if (flow_drain_->empty()) flow_drain_.reset();
        return true;
    }
    return false;
}

bool WorldRetirement::step_materials() noexcept {
    if (material_drain_ == nullptr) return false;
    if (materials_released_ < material_drain_->size()) {
        // The list is read-only to its readers, but its entries are ordinary
        // objects and this is the last holder, so their texts may go one at
        // a time.
        auto& entry = const_cast<Material&>((*material_drain_)[materials_released_]);
        std::string().swap(entry.id);
        ++materials_released_;
    }
    if (materials_released_ >= material_drain_->size()) {
        material_drain_.reset();
        materials_released_ = 0;
    }
    return true;
}

std::uint64_t WorldRetirement::step(std::uint64_t n) noexcept {
    std::uint64_t done = 0;
    while (done < n) {
        if (!step_terrain() && !water_.step() && !step_indexes() && !step_materials()) break;
        ++done;
    }
    return done;
}

WaterLoad::RetireStep water_load_step(WaterLoad& job, WorldRetirement& retirement) {
    return water_load_step(job, retirement.water(), [&retirement] { return retirement.step(1) == 1; });
}

}  // namespace tovek::world
