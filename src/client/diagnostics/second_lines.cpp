/*
 * Formats the remaining once-a-second records: replay, particles, loading, objectives, weather,
 * daylight, tornado, client mods, server browser and display. Each function takes values already
 * gathered and returns one line of key=value fields; particle_stats_of is the one gathering step,
 * reading the live effects into a ParticleStats for particle_stats_line. The helpers at the top
 * keep durations, lists, rectangles and enum names in one form across the lines. Nothing is kept
 * between calls, so the functions can run in any order.
 */
#include "client/diagnostics/second_lines.hpp"

#include <algorithm>
#include <cmath>

#include "client/diagnostics/diagnostics_lines.hpp"
#include "client/diagnostics/objective_motion.hpp"
#include "core/numeric.hpp"
#include "core/printed_form.hpp"
#include "net/session/log_line.hpp"

namespace tovek::client {
namespace {

using core::fixed_decimals;

// Whole microseconds, truncated.
std::string micros(const sim::Duration& d) { return core::u128_to_string(d.total_nanos() / 1000); }

// Code 0 is half speed and 1 normal; every other code prints as Double, so 2 and 200 read alike.
const char* speed_name(std::uint8_t code) {
    if (code == 0) return "Half";
    return code == 1 ? "Normal" : "Double";
}

// Elements use the general printed form rather than a fixed number of decimals, so their length
// varies with the value. It works on any range of floats, which lets arrays and rectangles share
// it.
template <class Range>
std::string floats(const Range& values) {
    std::string out;
    core::append_printed_list(out, values, [](std::string& o, float v) { core::append_printed(o, v); });
    return out;
}

// The rectangle is iterated as a range of floats, so its components print in its own iteration
// order.
std::string rect(const frontend::Rect& r) { return floats(r); }

template <class Range>
std::string rects(const Range& values) {
    std::string out;
    core::append_printed_list(out, values, [](std::string& o, const frontend::Rect& r) { o += rect(r); });
    return out;
}

const char* screen_name(frontend::FrontScreen s) {
    switch (s) {
        case frontend::FrontScreen::Home: return "Home";
        case frontend::FrontScreen::Servers: return "Servers";
        case frontend::FrontScreen::Direct: return "Direct";
        case frontend::FrontScreen::Joining: return "Joining";
    }
    // Reached only by a value outside the enumerators above; the switch has no default, which lets
    // a compiler warn when a new screen is added without a name.
    return "Home";
}

// Filter and Button carry their index, as in Button(2), because several of each can exist; for the
// other kinds the index is ignored.
std::string focus_name(const frontend::BrowserFocus& f) {
    using K = frontend::FocusKind;
    switch (f.kind) {
        case K::None: return "None";
        case K::List: return "List";
        case K::Search: return "Search";
        case K::Filter: return "Filter(" + std::to_string(f.index) + ")";
        case K::Address: return "Address";
        case K::Button: return "Button(" + std::to_string(f.index) + ")";
        case K::Back: return "Back";
    }
    return "None";
}

// A bit list shorter than the team list means absent for the teams beyond it, not an out-of-range
// read.
bool present(const std::vector<bool>& bits, std::size_t i) { return i < bits.size() && bits[i]; }

}  // namespace

// Durations are cut, not rounded: a lag of 1,999,999 ns prints as behind_ms=1, and a position of
// the same length as position_us=1999. The nanosecond totals are 128-bit, hence u128_to_string in
// place of std::to_string.
std::string replay_stats_line(const ReplayStats& r) {
    return "replay_stats tick=" + std::to_string(r.tick) + " position_us=" + micros(r.position) +
           " total_us=" + micros(r.total) + " speed=" + speed_name(r.speed) + " paused=" + flag_text(r.paused) +
           " step_pending=" + flag_text(r.step_pending) + " skip_pending=" + flag_text(r.skip_pending) +
           " rewind_pending=" + flag_text(r.rewind_pending) + " alpha=" + fixed_decimals(r.alpha, 3) +
           " behind_ms=" + core::u128_to_string(r.behind.total_nanos() / 1'000'000);
}

ParticleStats particle_stats_of(const render::ParticleEffects& e, std::uint64_t attachment_cpu_bytes) {
    ParticleStats s;
    s.live = e.particles.size();
    s.peak = e.peak;
    s.emitted = e.spawn_count;
    s.contacts = e.step_tally;
    s.dropped = e.dropped;
    // What the update admits: at least one particle while the effects are on.
    s.admitted = e.scale == 0.0f ? 0 : std::max<std::uint64_t>(e.budget.allowed, 1);
    // Counts reserved memory, not particles in use: a capacity of 1024 with the probe set gives
    // 1025 times the particle size, even when few are live. The event bytes below follow the same
    // rule.
    s.body_cpu_bytes = (e.particles.capacity() + (e.probe ? 1 : 0)) * sizeof(render::EffectParticle);
    s.attachment_cpu_bytes = attachment_cpu_bytes;
    // This is the number of hash buckets, neither the entries held nor a size in bytes.
    s.wind_cell_capacity = e.wind_cells.bucket_count();
    s.terrain_event_cpu_bytes = e.events.capacity() * sizeof(render::EffectEvent);
    return s;
}

std::string particle_stats_line(const ParticleStats& p) {
    return "particle_stats live=" + std::to_string(p.live) + " peak=" + std::to_string(p.peak) +
           " emitted=" + std::to_string(p.emitted) + " contacts=" + std::to_string(p.contacts) +
           " dropped=" + std::to_string(p.dropped) + " admitted=" + std::to_string(p.admitted) +
           " body_cpu_bytes=" + std::to_string(p.body_cpu_bytes) +
           " attachment_cpu_bytes=" + std::to_string(p.attachment_cpu_bytes) +
           " wind_cell_capacity=" + std::to_string(p.wind_cell_capacity) +
           " terrain_event_cpu_bytes=" + std::to_string(p.terrain_event_cpu_bytes);
}

// The phase is appended as given, without quoting or escaping, so a phase with spaces would blur
// the fields for a script that splits on them.
std::string loading_stats_line(std::string_view phase, std::uint64_t done, std::uint64_t total) {
    std::string out = "loading_stats phase=";
    out += phase;
    return out + " done=" + std::to_string(done) + " total=" + std::to_string(total);
}

std::string objective_stats_line(const protocol::ObjectiveState& o) {
    const auto& teams = o.record.teams;
    // The pointers lead into the caller's state and are used only before returning. The lists
    // close up over absent teams: with teams 0 and 2 present, two entries print and nothing tells
    // which team each belongs to.
    std::vector<const protocol::TeamObjective*> bases, flags;
    for (std::size_t i = 0; i < teams.size(); ++i) {
        if (present(o.anchor_present, i)) bases.push_back(&teams[i]);
        // Base and flag are judged separately, so the two lists may differ in length and their
        // positions need not match.
        if (present(o.flag_present, i)) flags.push_back(&teams[i]);
    }
    std::string out = "objective_stats bases=";
    core::append_printed_list(out, bases, [](std::string& s, const protocol::TeamObjective* t) {
        s += world::to_string(t->anchor);
    });
    out += " markers=";
    core::append_printed_list(out, flags, [](std::string& s, const protocol::TeamObjective* t) {
        s += printed_marker(t->flag);
    });
    return out;
}

std::string weather_stats_line(const std::optional<defs::WeatherState>& state, std::uint64_t tick,
                               const sim::WeatherSample& sample, const render::WeatherVisuals& v, float flash) {
    // Without a weather state the revision, from, to, start and duration print the defaults of
    // WeatherState, while the sample and the visuals are still reported as passed.
    const defs::WeatherState w = state.value_or(defs::WeatherState{});
    // Drops that have reached the dead age may still sit in the list, so its size would overstate
    // the rain; only younger ones count as live.
    const auto live = std::count_if(v.drops.begin(), v.drops.end(),
                                    [](const render::RainDrop& d) { return d.age < render::kDeadDropAge; });
    std::string drift;
    // The drift is held in 2^-32 cell units; the line reads in cells.
    core::append_printed_list(drift, sample.cloud_offset, [](std::string& o, const core::i128& x) {
        // Dividing by 2^32 through the exponent: a raw 2^31 prints as half a cell. The conversion
        // to double is exact up to 2^53 units, about two million cells; beyond that the lowest
        // bits are rounded.
        core::append_printed(o, std::ldexp(static_cast<double>(x), -32));
    });
    // Several keys are named apart from their fields: exterior is spawned_ahead, sheltered is
    // rejected, impacts is landed, queries is probe_work and strikes is lightning_events. Renaming
    // a field must leave the key alone, since scripts read the key.
    return "weather_stats revision=" + std::to_string(w.revision) + " from=" + std::to_string(w.from) +
           " to=" + std::to_string(w.to) + " tick=" + std::to_string(tick) + " start=" + std::to_string(w.start) +
           " duration=" + std::to_string(w.duration) + " fog_start=" + fixed_decimals(sample.fog_start, 3) +
           " fog_end=" + fixed_decimals(sample.fog_end, 3) + " rain=" + fixed_decimals(sample.rain, 3) +
           " wind=" + floats(sample.wind) + " clouds=" + fixed_decimals(sample.clouds, 3) +
           " live=" + std::to_string(live) + " emitted=" + std::to_string(v.spawned) +
           " exterior=" + std::to_string(v.spawned_ahead) + " sheltered=" + std::to_string(v.rejected) +
           " impacts=" + std::to_string(v.landed) + " queries=" + std::to_string(v.probe_work) +
           " levels=" + floats(v.audio_gains) + " cover=" + floats(v.shelter) +
           " rain_shelter=" + fixed_decimals(v.rain_shelter, 3) + " cloud_offset=" + drift +
           " storm=" + fixed_decimals(sample.storm, 3) + " strikes=" + std::to_string(v.lightning_events) +
           " flash=" + fixed_decimals(flash, 3) + " local_rain=" + fixed_decimals(v.rain_at_eye, 3) +
           " rain_surfaces=" + floats(v.rain_audio_gains);
}

std::string daylight_stats_line(const sim::DaylightSample& d) {
    std::string out = "daylight_stats hour=" + fixed_decimals(d.hour, 4) + " sun=";
    out += floats(d.sun);
    return out + " light=" + fixed_decimals(d.light, 4) + " sight=" + fixed_decimals(d.visibility, 3);
}

std::string tornado_stats_line(const sim::TornadoSample& t, std::span<const sim::DebrisPiece> debris) {
    // Only pieces whose kind matches the tornado's profile are counted: of five pieces with three
    // matching, the line says debris=3.
    const auto pieces = std::count_if(debris.begin(), debris.end(),
                                      [&](const sim::DebrisPiece& d) { return d.kind == t.profile; });
    return "tornado_stats id=" + std::to_string(t.id) + " center=" + world::to_string(t.base) +
           " strength=" + fixed_decimals(t.strength, 3) + " height=" + fixed_decimals(t.height, 2) +
           " debris=" + std::to_string(pieces);
}

std::string client_mod_stats_line(std::size_t active, std::size_t panel_lines) {
    return "client_mod_stats active=" + std::to_string(active) + " panels=" + std::to_string(panel_lines);
}

std::string browser_stats_line(const BrowserStats& b) {
    const frontend::FrontLayout& l = b.layout;
    // append_printed_list writes onto a string instead of returning one, so the counts are built
    // ahead of the long expression.
    std::string counts;
    core::append_printed_list(counts, b.status_counts, [](std::string& o, std::size_t n) { o += std::to_string(n); });
    // The order is fixed here: in filters= the free-slots chip comes first and the favorites chip
    // second.
    const std::array<frontend::Rect, 2> filters{l.free_slots_chip, l.favorites_chip};
    // The search is text the user types, so it passes through escape_log_text before it joins the
    // line; the other values have forms set by the code. Rectangles come from the layout, while
    // the entries, selection, scroll and flags come from the browser state.
    return "browser_stats panel=" + rect(l.panel) + " address=" + rect(l.address_field) + " buttons=" + rects(l.buttons) +
           " list=" + rect(l.row_list) + " rows=" + std::to_string(l.visible_rows) +
           " entries=" + std::to_string(b.entries) +
           " selected=" + core::printed_option(b.selected, [](std::size_t v) { return std::to_string(v); }) +
           " scroll=" + std::to_string(b.scroll) + " resolving=" + flag_text(b.resolving) + " scanning=" + flag_text(b.scanning) +
           " remembered=" + flag_text(b.remembered) + " page=" + screen_name(b.page) + " menu=" + rects(l.menu_items) +
           " back=" + rect(l.back) + " focus=" + focus_name(b.focus) + " status_counts=" + counts +
           " search=" + net::escape_log_text(b.search) + " filters=" + rects(filters) + " free_only=" + flag_text(b.free_only) +
           " favorites_only=" + flag_text(b.favorites_only);
}

std::string display_stats_line(const DisplayStats& d) {
    const auto dims = [](const std::array<std::uint32_t, 2>& v) {
        return std::to_string(v[0]) + "x" + std::to_string(v[1]);
    };
    // The leading std::string is needed because the mode is a plain character pointer, and two of
    // those cannot be joined with +. A missing period prints as target_micros=0; one of 16,666,666
    // ns prints as 16666.
    return std::string("display_stats mode=") + (d.borderless ? "borderless" : "windowed") + " size=" + dims(d.size) +
           " windowed=" + dims(d.windowed) + " monitor=" + dims(d.monitor) + " scale=" + core::printed(d.scale) +
           " refresh_millihertz=" + std::to_string(d.refresh_millihertz) + " fps_limit=" + d.fps_limit +
           " vsync=" + flag_text(d.vsync) + " target_micros=" + (d.period ? micros(*d.period) : std::string("0"));
}

}  // namespace tovek::client
