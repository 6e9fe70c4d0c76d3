#pragma once
// The client's local tracks of the world's moving and placed objects, one
// per object id, stepped on their own between snapshots and drawn smoothly.

#include <array>
#include <cstdint>
#include <map>

#include "defs/hazards.hpp"
#include "defs/weapon_body.hpp"
#include "net/interpolation_clock.hpp"
#include "net/interpolation_pose.hpp"
#include "net/thrown_projectile.hpp"
#include "sim/object_records.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net {

// x, y, z, w.
using Quaternion = std::array<float, 4>;
inline constexpr Quaternion kIdentityRotation{0.0f, 0.0f, 0.0f, 1.0f};

struct GrenadeState {
    sim::ThrownGrenade record;
    Quaternion orientation = kIdentityRotation;
    bool grounded = false;
    friend bool operator==(const GrenadeState&, const GrenadeState&) = default;
};

// What every track keeps besides its records: the motion resolved from the
// definitions, the server tick the current record stands for, the steps
// taken since the last merge and the extra steps the next step owes.
struct TrackTiming {
    defs::ProjectileMotion motion;
    std::uint32_t tick = 0;
    std::uint8_t steps = 0;
    std::uint8_t catch_up = 0;
    friend bool operator==(const TrackTiming&, const TrackTiming&) = default;
};

struct GrenadeTrack {
    GrenadeState current;
    // The current state before the last step, for drawing between ticks.
    GrenadeState previous;
    TrackTiming timing;
    std::uint32_t contact = 0;
    float contact_fraction = 0.0f;
    // Absent when the weapon has no launcher.
    std::optional<defs::LauncherTrigger> trigger;
    bool adhesive = false;
};

struct GrenadeTracks {
    GrenadeTracks() : GrenadeTracks(world::loading_ledger()) {}
    explicit GrenadeTracks(world::LoadingLedger& ledger) : ledger(&ledger), contact_charge(ledger) {}

    std::map<std::uint32_t, GrenadeTrack> tracks;
    // The living players contact-fused grenades are tested against; empty
    // while no such grenade flies.
    std::vector<ContactVolume> contact_volumes;
    // The volumes sorted into cubes once per state for the grenades' steps.
    ContactVolumeIndex volume_index;
    ContactScratch contact_scratch;
    // The server decides how many players a state lists, and each living one
    // becomes a volume of about a kilobyte: what the longest list so far
    // needs is reserved from the loading ledger before the volumes are made.
    world::LoadingLedger* ledger;
    world::LoadingReservation contact_charge;
    std::size_t charged_bodies = 0;

    // Empties the tracks; what the volumes reserved stays for the next states.
    void clear() noexcept {
        tracks.clear();
        contact_volumes.clear();
        volume_index.clear();
    }
};

struct EquipmentTrack {
    sim::PlacedEquipment current;
    sim::PlacedEquipment previous;
    TrackTiming timing;
};

// One store each for supplies, recon stations and mines.
struct EquipmentTracks {
    std::map<std::uint32_t, EquipmentTrack> tracks;
};

struct EmplacementTrack {
    sim::EmplacementState current;
    sim::EmplacementState previous;
    TrackTiming timing;
    EmplacementPoseRing poses;
};

struct EmplacementTracks {
    std::map<std::uint32_t, EmplacementTrack> tracks;
    SnapshotClock clock;
    // Local tick of the last emplacement step (or accepted list): the guns
    // are shown from it, so ticks that step nothing (a replay waiting for
    // its packets) do not carry their poses past their stepped bodies.
    std::uint64_t last_local = 0;
    // The render time of the guns' poses at `fraction` of the tick.
    double render_time(float fraction) const noexcept { return clock.render_time(last_local, fraction); }
    void clear() noexcept {
        tracks.clear();
        clock.reset();
        last_local = 0;
    }
};

// A loose piece of tornado debris; it owes no catch-up.
struct DebrisTrack {
    sim::DebrisPiece current;
    sim::DebrisPiece previous;
    // The debris parameters of the piece's tornado profile.
    defs::Debris parameters;
    std::uint32_t tick = 0;
    std::uint8_t steps = 0;
};

struct DebrisTracks {
    std::map<std::uint32_t, DebrisTrack> tracks;
};

}  // namespace tovek::net
