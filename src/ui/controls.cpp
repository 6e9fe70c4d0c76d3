/*
 * Keeps an ordered list of binding rows, the built-in ones first and the session's mod actions
 * after them, and turns raw presses and releases into actions. handle_input searches the rows in
 * order, returns the action of a new press and records it in held or parked; sample_input then
 * reads held and the two latches to fill one tick. Held entries store the action found at press
 * time, so code that changes a row's inputs also empties them through clear_held. Saved settings
 * enter through the constructor and install_session_actions and leave through store_bindings,
 * which writes the rows before it trims old entries.
 */
#include "ui/controls.hpp"

#include <algorithm>
#include <array>

#include "defs/composition.hpp"
#include "defs/definition.hpp"

namespace tovek::ui {

using window::KeyCode;

namespace {

struct DefaultRow {
    ActionTag tag;
    std::string_view caption;
    BoundInput input;
};

BoundInput key(KeyCode k) { return BoundInput::of_key(k); }
KeyCode named(std::string_view name) { return *window::key_code_from_name(name); }

// Row order matters, because handle_input takes the first row that is active in the context and
// contains the input. Inputs repeat between rows: Space is both Jump and ReplayPause, and the
// context decides which one answers.
const std::array<DefaultRow, kBuiltInActionCount>& default_table() {
    static const std::array<DefaultRow, kBuiltInActionCount> table = {{
        {ActionTag::MoveForward, "Move forward", key(KeyCode::KeyW)},
        {ActionTag::MoveBackward, "Move backward", key(KeyCode::KeyS)},
        {ActionTag::MoveLeft, "Move left", key(KeyCode::KeyA)},
        {ActionTag::MoveRight, "Move right", key(KeyCode::KeyD)},
        {ActionTag::Jump, "Jump", key(KeyCode::Space)},
        {ActionTag::Crouch, "Crouch", key(KeyCode::ControlLeft)},
        {ActionTag::Sprint, "Sprint (hold)", key(KeyCode::ShiftLeft)},
        {ActionTag::PrimaryFire, "Primary fire / use", BoundInput::of_mouse(1)},
        {ActionTag::SecondaryFire, "Secondary fire / aim", BoundInput::of_mouse(2)},
        {ActionTag::Reload, "Reload", key(KeyCode::KeyR)},
        {ActionTag::SelectSpade, "Select melee tool", key(KeyCode::Digit1)},
        {ActionTag::SelectBlock, "Select building tool", key(KeyCode::Digit2)},
        {ActionTag::SelectWeapon, "Select primary weapon", key(KeyCode::Digit3)},
        {ActionTag::SelectGrenade, "Select / cycle throwable", key(KeyCode::Digit4)},
        {ActionTag::SelectSidearm, "Select sidearm", key(KeyCode::Digit5)},
        {ActionTag::SelectUtility, "Select / cycle utility", key(KeyCode::Digit6)},
        {ActionTag::PreviousTool, "Previous tool", BoundInput::wheel_up()},
        {ActionTag::NextTool, "Next tool", BoundInput::wheel_down()},
        {ActionTag::LastTool, "Last tool", key(KeyCode::KeyQ)},
        {ActionTag::OpenChat, "Global chat", key(KeyCode::KeyT)},
        {ActionTag::OpenTeamChat, "Team chat", key(KeyCode::KeyY)},
        {ActionTag::Scoreboard, "Scoreboard (hold)", key(KeyCode::Tab)},
        {ActionTag::ToggleMap, "Full map", key(KeyCode::KeyM)},
        {ActionTag::MapZoom, "Minimap zoom / hide", key(KeyCode::KeyN)},
        {ActionTag::MapReset, "Map: reset view", key(KeyCode::KeyR)},
        {ActionTag::MapZoomIn, "Map: zoom in", BoundInput::wheel_up()},
        {ActionTag::MapZoomOut, "Map: zoom out", BoundInput::wheel_down()},
        {ActionTag::MapDrag, "Map: pan (hold + move mouse)", BoundInput::of_mouse(1)},
        {ActionTag::Menu, "Menu", key(KeyCode::Escape)},
        {ActionTag::OpenTeamSelection, "Team selection", key(KeyCode::Comma)},
        {ActionTag::OpenWeaponSelection, "Weapon selection", key(KeyCode::Period)},
        {ActionTag::OpenGrenadeSelection, "Grenade selection", key(KeyCode::KeyB)},
        {ActionTag::Diagnostics, "Diagnostics", key(named("F3"))},
        {ActionTag::Help, "Context help", key(KeyCode::F1)},
        {ActionTag::ReplayPause, "Replay: pause / resume", key(KeyCode::Space)},
        {ActionTag::ReplayStep, "Replay: step forward", key(KeyCode::Period)},
        {ActionTag::ReplayBackward, "Replay: back 10 seconds", key(KeyCode::PageUp)},
        {ActionTag::ReplayForward, "Replay: forward 10 seconds", key(KeyCode::PageDown)},
        {ActionTag::ReplaySlower, "Replay: slower", key(KeyCode::ArrowLeft)},
        {ActionTag::ReplayFaster, "Replay: faster", key(KeyCode::ArrowRight)},
        {ActionTag::ColorLeft, "Colour left", key(KeyCode::ArrowLeft)},
        {ActionTag::ColorRight, "Colour right", key(KeyCode::ArrowRight)},
        {ActionTag::ColorUp, "Colour up", key(KeyCode::ArrowUp)},
        {ActionTag::ColorDown, "Colour down", key(KeyCode::ArrowDown)},
        {ActionTag::SampleColor, "Sample colour", key(KeyCode::KeyE)},
    }};
    return table;
}

constexpr std::array<KeyCode, 10> kModActionDefaultKeys = {KeyCode::KeyG, KeyCode::KeyF, KeyCode::KeyE,
                                                           KeyCode::KeyV, KeyCode::KeyB, KeyCode::KeyN,
                                                           KeyCode::KeyH, KeyCode::KeyJ, KeyCode::KeyK,
                                                           KeyCode::KeyL};

// A key F1..F24 other than F5, or an extra mouse button.
bool valid_help_input(const BoundInput& input) {
    if (input.kind == BoundInput::Kind::Mouse) return input.button >= 3;
    if (input.kind != BoundInput::Kind::Key) return false;
    const auto code = static_cast<std::uint8_t>(input.key);
    const auto f1 = static_cast<std::uint8_t>(KeyCode::F1);
    return code >= f1 && code <= static_cast<std::uint8_t>(KeyCode::F24) && code != f1 + 4;
}

bool is_wheel(const BoundInput& input) {
    return input.kind == BoundInput::Kind::WheelUp || input.kind == BoundInput::Kind::WheelDown;
}

bool contains(const std::vector<BoundInput>& inputs, const BoundInput& input) {
    return std::find(inputs.begin(), inputs.end(), input) != inputs.end();
}

// Returns either the whole saved list or the whole default, with no merging of the two. A saved
// empty list means unbound and is kept, unless the row is Menu or Help.
std::vector<BoundInput> resolve_saved(const DefaultRow& row, const Bindings& saved) {
    const std::vector<BoundInput> fallback{row.input};
    const auto it = saved.find("core." + std::string(action_name(row.tag)));
    if (it == saved.end()) return fallback;
    const std::vector<BoundInput>& inputs = it->second;
    if (inputs.size() > kMaxInputsPerBinding) return fallback;
    switch (row.tag) {
        case ActionTag::MapDrag:
            // Panning lasts while its input is held and a wheel turn has no held state, so a
            // single wheel entry discards the whole list.
            if (std::any_of(inputs.begin(), inputs.end(), is_wheel)) return fallback;
            break;
        case ActionTag::Menu:
            if (inputs.empty()) return fallback;
            break;
        case ActionTag::Help:
            if (inputs.empty() || !std::all_of(inputs.begin(), inputs.end(), valid_help_input)) return fallback;
            break;
        default: break;
    }
    return inputs;
}

void erase_equal(std::vector<HeldInput>& list, const BoundInput& input) {
    std::erase_if(list, [&](const HeldInput& h) { return h.input == input; });
}

}  // namespace

// Rows are added in table order, so the built-in rows keep the first 45 indices and mod rows
// follow them. capture_input and clear_binding take these indices.
Controls::Controls(const Bindings& saved) {
    held.reserve(16);
    parked.reserve(16);
    for (const DefaultRow& row : default_table()) {
        bindings.push_back(Binding{"core." + std::string(action_name(row.tag)), std::string(row.caption),
                                   resolve_saved(row, saved), {row.input}, InputAction::of(row.tag)});
    }
}

void Controls::clear_held() {
    held.clear();
    parked.clear();
    mod_latch = 0;
    jump_latch = false;
}

// Held entries carry mod indices that belong to the session being left, so they are emptied before
// the mod rows go.
void Controls::reset_session_actions() {
    clear_held();
    std::erase_if(bindings, [](const Binding& b) { return b.action.is_mod_kind(); });
    for (Binding& b : bindings) {
        if (b.action.tag == ActionTag::OpenWeaponSelection) {
            b.caption = "Weapon selection";
            break;
        }
    }
}

// The nesting order fixes each action's place in the result, and install_session_actions turns
// that place into the mod index behind the bits of sample_input. Changing the order therefore
// changes which action a bit stands for.
std::vector<SessionModAction> session_mod_actions(const defs::ClientComposition& composition) {
    std::vector<SessionModAction> out;
    for (const defs::PublicMod& mod : composition.mods) {
        for (const defs::ActivePart& part : defs::active_parts(mod)) {
            for (const defs::ActionDef& a : part.presentation->actions) {
                out.push_back({mod.metadata.id, a.id, a.label, a.target.has_value()});
            }
        }
    }
    return out;
}

bool composition_declares_loadouts(const defs::ClientComposition& composition) {
    return std::any_of(composition.definitions.begin(), composition.definitions.end(),
                       [](const defs::Definition& d) { return defs::payload_if<defs::LoadoutDef>(d) != nullptr; });
}

std::size_t Controls::install_session_actions(const defs::ClientComposition& composition, const Bindings& saved) {
    return install_session_actions(session_mod_actions(composition), composition_declares_loadouts(composition),
                                   saved);
}

// Begins by removing the previous session's rows, so repeated calls do not pile them up. The
// result counts what did not fit: 300 declared actions give 256 rows and a return value of 44.
std::size_t Controls::install_session_actions(const std::vector<SessionModAction>& actions, bool has_loadouts,
                                              const Bindings& saved) {
    reset_session_actions();
    if (has_loadouts) {
        for (Binding& b : bindings) {
            if (b.action.tag == ActionTag::OpenWeaponSelection) {
                b.caption = "Loadout selection";
                break;
            }
        }
    }
    const std::size_t installed = std::min(actions.size(), kMaxModActions);
    for (std::size_t n = 0; n < installed; ++n) {
        const SessionModAction& a = actions[n];
        const auto index = static_cast<std::uint8_t>(n);
        const InputAction action = a.point_target ? InputAction::point(index) : InputAction::mod(index);
        const std::string id = "mod." + a.mod_id + "." + a.action_id;

        const auto taken = [&](KeyCode k) {
            const BoundInput input = BoundInput::of_key(k);
            for (const Binding& b : bindings) {
                const ActionTag t = b.action.tag;
                // Both ranges rely on the map tags and the replay tags being consecutive in
                // ActionTag. A point-target action may not take a key of a map row as its default,
                // while a plain mod action may; replay rows block neither.
                const bool map_only = t >= ActionTag::MapReset && t <= ActionTag::MapDrag;
                const bool replay_only = t >= ActionTag::ReplayPause && t <= ActionTag::ReplayFaster;
                if (replay_only || (map_only && !a.point_target)) continue;
                if (contains(b.inputs, input)) return true;
            }
            for (const auto& [saved_id, inputs] : saved) {
                if (saved_id != id && contains(inputs, input)) return true;
            }
            return false;
        };
        // With the built-in bindings unchanged and nothing saved, the first action gets KeyG, the
        // second KeyF and the third KeyV, because SampleColor has KeyE. If no candidate is free
        // the default stays empty and the action starts unbound unless it has a saved entry.
        std::vector<BoundInput> defaults;
        for (const KeyCode k : kModActionDefaultKeys) {
            if (!taken(k)) {
                defaults.push_back(BoundInput::of_key(k));
                break;
            }
        }
        const auto it = saved.find(id);
        // The default is worked out even when a saved list is used, because restore_defaults needs
        // it. It is copied here before being moved into the row.
        std::vector<BoundInput> inputs =
            it != saved.end() && it->second.size() <= kMaxInputsPerBinding ? it->second : defaults;
        bindings.push_back(Binding{id, "[mod] " + a.label, std::move(inputs), std::move(defaults), action});
    }
    return actions.size() - installed;
}

std::optional<InputAction> Controls::handle_input(InputContext context, const BoundInput& input, bool pressed) {
    // A release drops the input from both lists whatever the context is, so a key let go while the
    // map is open does not resume afterwards.
    if (!pressed) {
        erase_equal(held, input);
        erase_equal(parked, input);
        return std::nullopt;
    }
    // A press of an input that is already recorded is ignored, so keyboard auto-repeat does not
    // trigger the action again.
    const auto same = [&](const HeldInput& h) { return h.input == input; };
    if (std::any_of(held.begin(), held.end(), same) || std::any_of(parked.begin(), parked.end(), same)) {
        return std::nullopt;
    }
    for (const Binding& b : bindings) {
        if (!action_active_in(b.action.tag, context) || !contains(b.inputs, input)) continue;
        // At 64 entries the action is still returned but not recorded, so it acts as a single
        // press that holds does not report.
        if (held.size() < kMaxHeldInputs) held.push_back({input, b.action});
        // The latch has 32 bits, so indices wrap: 33 sets the same bit as 1.
        if (b.action.tag == ActionTag::Mod) mod_latch |= std::uint32_t{1} << (b.action.mod_index % 32);
        if (b.action.tag == ActionTag::Jump) jump_latch = true;
        return b.action;
    }
    // Reached when no row active on the map uses the input. A movement or mod key pressed now is
    // remembered without returning an action, and set_map_parking makes it held when the map
    // closes.
    if (context == InputContext::Map &&
        (input.kind == BoundInput::Kind::Key || input.kind == BoundInput::Kind::Mouse)) {
        for (const Binding& b : bindings) {
            if ((is_movement_class(b.action.tag) || b.action.tag == ActionTag::Mod) && contains(b.inputs, input)) {
                parked.push_back({input, b.action});
                break;
            }
        }
    }
    return std::nullopt;
}

// Call it once for each opening and once for each closing, as a second opening in a row would
// clear parked and lose the kept keys. Example: KeyW held at opening moves to parked, so forward
// is 0 while the map is open; if it is still down at closing it returns to held and forward is 1
// again.
void Controls::set_map_parking(bool open) {
    if (open) {
        parked.clear();
        for (const HeldInput& h : held) {
            if (is_movement_class(h.action.tag) || h.action.tag == ActionTag::Mod) parked.push_back(h);
        }
        held.clear();
    } else {
        held = std::move(parked);
        parked.clear();
    }
    mod_latch = 0;
    jump_latch = false;
}

void Controls::release_held_actions() {
    // Depends on the numeric order of ActionTag, where the movement and fire tags take the values
    // up to 8; a tag inserted among them would shift this limit.
    const auto above_fire = [](const HeldInput& h) { return static_cast<std::uint8_t>(h.action.tag) > 8; };
    std::erase_if(held, above_fire);
    std::erase_if(parked, above_fire);
    mod_latch = 0;
    jump_latch = false;
}

// The same input in rows that share no context is no conflict, and neither is an index past the
// end.
std::optional<std::string> Controls::conflicting_binding(std::size_t row, const BoundInput& input) const {
    if (row >= bindings.size()) return std::nullopt;
    const ActionTag own = bindings[row].action.tag;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        if (i == row) continue;
        const Binding& b = bindings[i];
        if (actions_share_context(own, b.action.tag) && contains(b.inputs, input)) return b.caption;
    }
    return std::nullopt;
}

// Returns the refusal text, or nothing once the input is accepted; an index past the end also
// returns nothing and changes nothing. An accepted input replaces the whole list, so a row with
// two inputs has one afterwards.
std::optional<std::string> Controls::capture_input(std::size_t row, const BoundInput& input) {
    if (row >= bindings.size()) return std::nullopt;
    const ActionTag tag = bindings[row].action.tag;
    if (tag == ActionTag::Help && !valid_help_input(input)) {
        return "Use a function key (except F5) or an extra mouse button for help.";
    }
    if (tag == ActionTag::MapDrag && is_wheel(input)) return "Pan needs a held key or mouse button.";
    if (input == BoundInput::of_key(KeyCode::Escape) && tag != ActionTag::Menu) {
        return "Escape is the emergency menu/cancel key.";
    }
    if (auto caption = conflicting_binding(row, input)) {
        return "Already used by " + *caption + ". Clear that binding first.";
    }
    bindings[row].inputs = {input};
    clear_held();
    return std::nullopt;
}

bool Controls::clear_binding(std::size_t row) {
    if (row >= bindings.size()) return false;
    const ActionTag tag = bindings[row].action.tag;
    if (tag == ActionTag::Menu || tag == ActionTag::Help) return false;
    bindings[row].inputs.clear();
    clear_held();
    return true;
}

void Controls::restore_defaults() {
    for (Binding& b : bindings) b.inputs = b.defaults;
    clear_held();
}

// Entries that match no row stay untouched, so bindings of mods absent from this session survive
// until drop_stale_mod_bindings needs the space.
void Controls::to_settings(Bindings& map) const {
    for (const Binding& b : bindings) map[b.id] = b.inputs;
}

std::string Controls::describe_action(ActionTag tag, std::uint8_t mod_index) const {
    for (const Binding& b : bindings) {
        if (b.action.tag != tag) continue;
        // Tags above 44 are the mod kinds, where several rows can share a tag and the index tells
        // them apart. For a built-in tag mod_index is ignored.
        if (static_cast<std::uint8_t>(tag) > 44 && b.action.mod_index != mod_index) continue;
        if (b.inputs.empty()) return "Unbound";
        std::string out;
        for (const BoundInput& input : b.inputs) {
            if (!out.empty()) out += " / ";
            out += input_label(input);
        }
        return out;
    }
    return "Unbound";
}

std::optional<ActionTag> Controls::mod_action_kind(std::uint8_t mod_index) const {
    for (const Binding& b : bindings) {
        if (b.action.is_mod_kind() && b.action.mod_index == mod_index) return b.action.tag;
    }
    return std::nullopt;
}

std::string Controls::input_label(const BoundInput& input) const {
    if (input.kind == BoundInput::Kind::Key && is_character_key(input.key)) {
        if (const auto it = key_labels.find(input.key); it != key_labels.end()) return it->second;
        return "Position " + fixed_label(input);
    }
    return fixed_label(input);
}

bool Controls::holds(ActionTag tag) const noexcept {
    return std::any_of(held.begin(), held.end(), [&](const HeldInput& h) { return h.action.tag == tag; });
}

// The latches keep a tap that begins and ends between two ticks. If Space is pressed and released
// before this call, held no longer has it, yet jump is true for this one tick and false on the
// next.
sim::TickInput Controls::sample_input(float yaw, float pitch, bool active) {
    sim::TickInput out;
    out.yaw = yaw;
    out.pitch = pitch;
    // Inactive ticks also empty the latches, so a tap made meanwhile does not fire once input is
    // active again.
    if (!active) {
        mod_latch = 0;
        jump_latch = false;
        return out;
    }
    std::uint32_t bits = mod_latch;
    mod_latch = 0;
    for (const HeldInput& h : held) {
        if (h.action.tag == ActionTag::Mod) bits |= std::uint32_t{1} << (h.action.mod_index % 32);
    }
    out.actions = bits;
    out.forward = static_cast<std::int8_t>((holds(ActionTag::MoveForward) ? 1 : 0) - (holds(ActionTag::MoveBackward) ? 1 : 0));
    out.strafe = static_cast<std::int8_t>((holds(ActionTag::MoveRight) ? 1 : 0) - (holds(ActionTag::MoveLeft) ? 1 : 0));
    out.jump = jump_latch || holds(ActionTag::Jump);
    jump_latch = false;
    out.crouch = holds(ActionTag::Crouch);
    out.sprint = holds(ActionTag::Sprint);
    out.primary = holds(ActionTag::PrimaryFire);
    out.secondary = holds(ActionTag::SecondaryFire);
    return out;
}

// The size is tested before each step, so removal stops as soon as the limit is met. Built-in
// entries and current rows are kept, which means the map can still exceed max_entries at the end.
void drop_stale_mod_bindings(Bindings& map, const Controls& controls, std::size_t max_entries) {
    for (auto it = map.begin(); it != map.end() && map.size() > max_entries;) {
        const bool is_row = std::any_of(controls.bindings.begin(), controls.bindings.end(),
                                        [&](const Binding& b) { return b.id == it->first; });
        if (it->first.starts_with("mod.") && !is_row) {
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

void store_bindings(const Controls& controls, Bindings& map, std::size_t max_entries) {
    controls.to_settings(map);
    drop_stale_mod_bindings(map, controls, max_entries);
}

}  // namespace tovek::ui
