#pragma once
// The session's content as drawing, tool selection and the HUD read it each
// frame: teams, weapons and loadouts in composition order, every model and
// sound already resolved to a prepared id, and the modules' interface
// records merged into one. Built once when the session's content is ready;
// per-weapon lists are indexed like `weapons`, per-team lists like `teams`.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "defs/body.hpp"
#include "defs/chat_commands.hpp"
#include "defs/map_objects.hpp"
#include "defs/events.hpp"
#include "defs/presentation.hpp"
#include "defs/scene.hpp"
#include "defs/weapon.hpp"
#include "present/model_measures.hpp"
#include "present/weapon_order.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::present {

using ModelId = std::uint64_t;
using AudioId = std::uint64_t;
using Vec3f = std::array<float, 3>;

// The six body models of a player, in this order.
struct BodyModels {
    ModelId torso = 0;
    ModelId crouched_torso = 0;
    ModelId leg = 0;
    ModelId crouched_leg = 0;
    ModelId head = 0;
    ModelId arms = 0;
    friend bool operator==(const BodyModels&, const BodyModels&) = default;
};

struct SightEntry {
    std::vector<ModelId> part_models;
    ModelId model = 0;
    Vec3f front_centre{};  // measured when the models are admitted
    Vec3f flash_offset{};
    friend bool operator==(const SightEntry&, const SightEntry&) = default;
};

struct TargetEntry {
    ModelId model = 0;
    Vec3f colour{};  // 0..1
    friend bool operator==(const TargetEntry&, const TargetEntry&) = default;
};

// A presentation event with its models and its sound table: rows by weapon
// when the pattern names "{weapon}", columns by team when it names "{team}".
// An event's sounds by weapon and team, row-major, held as a value that
// events with the same table share: a table may hold a sound for every
// weapon and team (255 × 254), and a composition 65,536 events.
class SoundTable {
public:
    using Entry = std::optional<AudioId>;

    SoundTable() = default;
    explicit SoundTable(std::vector<Entry> entries) : SoundTable(std::move(entries), world::LoadingReservation()) {}
    SoundTable(std::initializer_list<Entry> entries) : SoundTable(std::vector<Entry>(entries)) {}
    // A table whose memory `charge` pays for, as long as any event holds it.
    SoundTable(std::vector<Entry> entries, world::LoadingReservation charge)
        : held_(std::make_shared<const Held>(Held{std::move(entries), std::move(charge)})) {}

    // The heap a table of `entries` entries takes: its entries and its one
    // shared block.
    static std::size_t heap_bytes(std::size_t entries) noexcept {
        return entries * sizeof(Entry) + sizeof(Held) + kSharedCountBytes;
    }

    std::size_t size() const noexcept { return held_ ? held_->entries.size() : 0; }
    bool empty() const noexcept { return size() == 0; }
    const Entry& operator[](std::size_t i) const noexcept { return held_->entries[i]; }
    const Entry* begin() const noexcept { return held_ ? held_->entries.data() : nullptr; }
    const Entry* end() const noexcept { return begin() + size(); }

    // By content, shared or not.
    friend bool operator==(const SoundTable& a, const SoundTable& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const SoundTable& a, const std::vector<Entry>& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    struct Held {
        std::vector<Entry> entries;
        world::LoadingReservation charge;
    };
    // The use and weak counts beside a shared value.
    static constexpr std::size_t kSharedCountBytes = 2 * sizeof(long) + sizeof(void*);

    std::shared_ptr<const Held> held_;
};

struct PresentedEvent {
    defs::EventDef def;
    std::vector<ModelId> models;
    SoundTable sounds;
    std::uint64_t stride = 1;
    bool per_weapon = false;
    bool per_team = false;
    friend bool operator==(const PresentedEvent&, const PresentedEvent&) = default;
};

struct TerrainEffectModels {
    std::vector<ModelId> remove, collapse, damage, place;
    friend bool operator==(const TerrainEffectModels&, const TerrainEffectModels&) = default;
};

struct ModuleAction {
    std::uint64_t module = 0;
    std::string id;
    friend bool operator==(const ModuleAction&, const ModuleAction&) = default;
};

struct PlayerPresentation {
    std::optional<ModelId> control_point_model;
    std::vector<ModelId> weapon_models;
    std::vector<ModelId> projectile_models;
    std::vector<std::optional<ModelId>> thrown_models;
    std::vector<std::optional<ModelId>> placed_models;
    std::vector<std::optional<ModelId>> emplacement_gun_models;
    std::vector<std::vector<ModelId>> view_part_models;
    std::vector<std::optional<SightEntry>> sight_entries;
    std::vector<BodyModels> loadout_body_models;
    std::vector<ModelId> map_supply_models;
    std::vector<TargetEntry> target_entries;
    // What the two lists above hold, paid for before they are made: a
    // composition may name as many supplies and targets as it has room for.
    std::shared_ptr<const world::LoadingReservation> targets_charge;
    std::vector<ModelId> marker_models;
    std::vector<ModelId> anchor_models;
    BodyModels body_models;
    // The bursts a changed block shows, each kind's list index-aligned with
    // its models.
    defs::TerrainEffects terrain_effects;
    TerrainEffectModels terrain_effect_models;
    ModelId muzzle_model = 0;
    std::vector<defs::TeamDef> teams;
    std::vector<defs::WeaponDef> weapons;
    std::vector<std::optional<AudioId>> thrust_sounds;
    std::vector<PreparedLoadout> loadouts;
    std::vector<std::string> player_lifecycle;
    std::vector<Vec3f> muzzle_offsets;
    std::vector<Vec3f> muzzle_points;
    // Measured from the prepared models when they are admitted: what the
    // frame would otherwise walk every vertex of a model for.
    ModelMeasures model_measures;
    // The merged interface sections, with every module's HUD elements in
    // module order: the HUD draws from here.
    defs::Ui ui;
    std::vector<PresentedEvent> events;
    // What the events' copies of their definitions hold, shared by copies
    // of the presentation.
    std::shared_ptr<const world::LoadingReservation> events_charge;
    std::vector<defs::ChannelDef> channels;
    std::vector<defs::ChatCommand> commands;
    std::vector<ModuleAction> module_actions;
    std::vector<defs::ControlPointDef> control_points;
    std::vector<std::vector<std::uint16_t>> control_point_links;  // the wire's control-point table
    std::optional<defs::Palette> palette;
    bool player_black_key = false;
    defs::Environment environment;
};

}  // namespace tovek::present
