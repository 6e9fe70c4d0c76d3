#pragma once
// What a pressed action does at the moment it is pressed: opening menus and
// the chat, the full map and the minimap level, scoreboard paging, replay
// keys, observer switching, tool selection, the build-colour keys, client-mod
// point actions and, on the main road, the held weapon's tool request that
// starts a shot, dig, placement, use, detonation or repair. Held movement,
// fire and aim are sampled every tick instead. The rest of the client is
// reached through `InputActionHost`; every session error ends the client.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/result.hpp"
#include "defs/loadout_resolution.hpp"
#include "defs/presentation.hpp"
#include "defs/weapon.hpp"
#include "ui/input_action.hpp"
#include "ui/interface_state.hpp"
#include "ui/map_input.hpp"

namespace tovek::ui {

// The session's requests for one weapon action; each returns an error that
// ends the client (fire also says whether the shot was queued).
class ToolRequestSink {
public:
    virtual ~ToolRequestSink() = default;
    virtual core::Result<bool> request_fire(float yaw, float pitch) = 0;
    virtual core::Status<> request_prime(float yaw, float pitch) = 0;
    virtual core::Status<> request_block_edit(bool place, float yaw, float pitch) = 0;
    virtual void request_place_line(float yaw, float pitch) = 0;
    virtual void request_place_stencil(float yaw, float pitch) = 0;
    virtual core::Status<> request_use(bool self, float yaw, float pitch) = 0;
    virtual core::Status<> request_detonate() = 0;
    virtual core::Status<> request_repair(float yaw, float pitch) = 0;
};

// The look angles a request takes: fire the interpolated view without the
// sight's sway, every other request the aimed view with it.
struct RequestAngles {
    float aimed_yaw = 0;
    float aimed_pitch = 0;
    float interpolated_yaw = 0;
    float interpolated_pitch = 0;
};

struct RaisedRequest {
    bool raised = false;
    std::optional<bool> fire_queued;  // fire only
};

// One weapon action as a session request. Detonation ignores sprinting;
// every other action waits for the sprint to end, and repair for the
// reload input's release.
core::Result<RaisedRequest> raise_tool_request(ToolRequestSink& sink, defs::WeaponAction action,
                                               const RequestAngles& angles, bool sprint_active, bool reload_held);

// "tool_request kind=fire queued=… tick=… elapsed_us=…"
std::string tool_request_line(bool queued, std::uint64_t tick, std::uint64_t elapsed_us);

enum class ViewSubject : std::uint8_t { None, Observed, OwnBody };

// The loadout the player carries now.
struct CurrentLoadout {
    std::uint16_t loadout = 0;
    std::uint16_t primary = 0;  // the loadout's current primary weapon
};

// What the actions ask of the session, the shell, the front end and the
// other interface screens.
class InputActionHost {
public:
    virtual ~InputActionHost() = default;

    // Session.
    virtual bool playing() const = 0;
    virtual bool replay_viewed() const = 0;
    virtual ViewSubject view_subject() const = 0;
    virtual bool own_alive() const = 0;
    virtual bool has_content() const = 0;
    virtual bool declares_navigation() const = 0;
    virtual bool session_id_known() const = 0;  // of an observed player
    virtual bool viewed_present() const = 0;
    virtual std::uint8_t held_weapon() const = 0;
    virtual std::span<const defs::WeaponDef> weapons() const = 0;
    virtual std::span<const defs::ResolvedLoadout> loadouts() const = 0;
    virtual std::optional<CurrentLoadout> current_loadout() const = 0;
    virtual const defs::SelectionUi* selection_ui() const = 0;
    virtual ToolRequestSink& tool_requests() = 0;
    virtual core::Status<> request_reload() = 0;
    virtual core::Status<> select_tool(std::uint8_t weapon) = 0;
    // The spectator's switch to the next (or previous) observed player.
    virtual core::Status<> switch_observed(bool previous) = 0;
    // None when accepted, else the refusal's text.
    virtual std::optional<std::string> request_point(std::uint8_t mod_index, float yaw, float pitch) = 0;
    // The same for a point picked on the full map.
    virtual std::optional<std::string> request_map_point(std::uint8_t /*mod_index*/, const MapCell& /*cell*/) {
        return std::nullopt;
    }
    // The tool a selection action picks over the weapon table, the confirmed
    // choices (the selection state's) and the loadout, when it finds one.
    virtual std::optional<std::uint8_t> tool_for(ActionTag action, const SelectionState& choices) const = 0;
    // LastTool without loadouts: the weapon to take instead of `w`.
    virtual std::uint8_t last_tool_without_loadouts(std::uint8_t w, const SelectionState& choices) const = 0;

    // Shell.
    virtual bool cursor_captured() const = 0;
    virtual bool sprint_active() const = 0;
    virtual bool reload_held() const = 0;
    virtual bool scoreboard_held() const = 0;
    virtual RequestAngles angles() const = 0;
    virtual void exit_with_error(std::string text) = 0;
    virtual void toggle_diagnostics() = 0;
    virtual void apply_colour_action(ActionTag action) = 0;
    // With --trace-frames: the fire line goes to standard error.
    virtual void trace_fire(bool queued) = 0;

    // Other screens and the front end.
    virtual void set_screen(Screen screen) = 0;
    virtual void open_chat(bool team) = 0;
    virtual void open_team_selection() = 0;
    virtual void open_loadout_menu(std::uint8_t kind) = 0;  // 1 weapons, 3 grenades
    virtual void set_full_map_open(bool open) = 0;
    virtual bool replay_file_busy() const = 0;
    virtual bool replay_at_end() const = 0;  // at the end of a fully read recording
    virtual std::optional<std::uint8_t> replay_speed_index() const = 0;  // 0: 0.5x, 1: 1x, 2: 2x
    virtual void replay_control(ActionTag action) = 0;  // pause, step, back, forward, slower, faster
};

// The interface state the actions change, with the confirmed tool choices
// in its selection state.
struct ActionState {
    InterfaceState& state;
};

// Performs a pressed action.
void run_input_action(InputActionHost& host, ActionState& ui, InputAction action);

// Selects a weapon-table entry as the held tool, keeping the last tool and
// the confirmed choices.
void select_tool(InputActionHost& host, ActionState& ui, std::uint8_t weapon);

// The held weapon's primary (fire) or secondary action as a request;
// nothing without content or an n-th weapon.
core::Result<RaisedRequest> request_tool_fire(InputActionHost& host);
core::Result<RaisedRequest> request_tool_secondary(InputActionHost& host);

// The first sidearm-slot weapon the current loadout lets the player hold.
std::optional<std::uint8_t> find_loadout_sidearm(std::span<const defs::WeaponDef> weapons,
                                                 std::span<const defs::ResolvedLoadout> loadouts,
                                                 const std::optional<CurrentLoadout>& current);
bool throwable_needs_stock(const defs::WeaponDef& weapon) noexcept;
// Whether the current loadout lets the player hold weapon i.
bool loadout_allows_tool(std::span<const defs::ResolvedLoadout> loadouts, const std::optional<CurrentLoadout>& current,
                         std::uint16_t weapon) noexcept;

// The minimap's next level: 0 → 1 → 2 → 3 (hidden) → 0.
inline std::uint8_t next_minimap_level(std::uint8_t level) noexcept {
    return static_cast<std::uint8_t>((level + 1) % 4);
}

}  // namespace tovek::ui
