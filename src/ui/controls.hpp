#pragma once
// The player's key bindings and the inputs held down: presses resolved in
// the context the player is in, held inputs for the per-tick record, the
// full map's parking of movement, binding capture with its refusals, one
// extra row per client-mod action of the session, and input captions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/bound_input.hpp"
#include "sim/tick_input.hpp"
#include "ui/input_action.hpp"
#include "ui/key_labels.hpp"

namespace tovek::defs {
struct ClientComposition;
}

namespace tovek::ui {

using settings::BoundInput;
using settings::Bindings;

struct Binding {
    std::string id;       // "core.{action}" or "mod.{mod}.{action}"
    std::string caption;  // shown on the Controls screen
    std::vector<BoundInput> inputs;    // 0, 1 or 2; none = unbound
    std::vector<BoundInput> defaults;  // what restoring puts back
    InputAction action;
};

struct HeldInput {
    BoundInput input;
    InputAction action;
};

// One client-mod action of the session, in installation order.
struct SessionModAction {
    std::string mod_id;
    std::string action_id;
    std::string label;
    bool point_target = false;
};

inline constexpr std::size_t kMaxHeldInputs = 64;
inline constexpr std::size_t kMaxInputsPerBinding = 2;
// An 8-bit index names a mod action; past this many, later actions would
// fire earlier ones.
inline constexpr std::size_t kMaxModActions = 256;

class Controls {
public:
    std::vector<Binding> bindings;
    std::vector<HeldInput> held;
    std::vector<HeldInput> parked;
    KeyLabels key_labels;
    std::optional<std::uint64_t> cached_layout;
    std::uint32_t mod_latch = 0;
    bool jump_latch = false;

    // The 45 built-in rows from the saved map: a saved list that breaks its
    // row's rules falls back to the row's default.
    explicit Controls(const Bindings& saved = {});

    // The session's client-mod actions (from the composition's enabled
    // modules) as rows after the built-in ones. Returns how many actions the
    // session declared beyond the 256 that can be installed.
    std::size_t install_session_actions(const defs::ClientComposition& composition, const Bindings& saved);
    std::size_t install_session_actions(const std::vector<SessionModAction>& actions, bool has_loadouts,
                                        const Bindings& saved);
    void reset_session_actions();

    std::optional<InputAction> handle_input(InputContext context, const BoundInput& input, bool pressed);
    void set_map_parking(bool open);
    // Drops held tool, interface and mod actions (a new subject is viewed);
    // movement and fire stay.
    void release_held_actions();
    // Empties the held and parked lists and both latches.
    void clear_held();

    std::optional<std::string> capture_input(std::size_t row, const BoundInput& input);
    std::optional<std::string> conflicting_binding(std::size_t row, const BoundInput& input) const;
    bool clear_binding(std::size_t row);
    void restore_defaults();
    void to_settings(Bindings& map) const;

    std::string describe_action(ActionTag tag, std::uint8_t mod_index = 0) const;
    std::optional<ActionTag> mod_action_kind(std::uint8_t mod_index) const;
    std::string input_label(const BoundInput& input) const;

    // One tick's record; consumes the latches. Inactive: only the angles.
    sim::TickInput sample_input(float yaw, float pitch, bool active);

    // Whether an input bound to `tag` is held down now.
    bool holds(ActionTag tag) const noexcept;
};

// The session's client-mod actions, in installation order: enabled modules,
// each with its declaration's actions, then those of its selected features.
std::vector<SessionModAction> session_mod_actions(const defs::ClientComposition& composition);
bool composition_declares_loadouts(const defs::ClientComposition& composition);

// The rows a save may drop to fit the file's 1,024 entries: `mod.*` ids that
// are no row of this session, in id order, dropped until it fits.
void drop_stale_mod_bindings(Bindings& map, const Controls& controls, std::size_t max_entries);
// The bindings as every save writes them: the rows into the map, then the
// stale client-mod rows dropped as above.
void store_bindings(const Controls& controls, Bindings& map, std::size_t max_entries);

}  // namespace tovek::ui
