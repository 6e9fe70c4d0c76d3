// The vocabulary of the help overlays: for each context its title and rows
// of key text and description. Key texts of actions come from the player's
// bindings; every overlay ends with the Help key's row.

#include <algorithm>

#include "defs/body.hpp"
#include "defs/hud.hpp"
#include "defs/presentation.hpp"
#include "defs/weapon.hpp"
#include "ui/help_topics.hpp"
#include "ui/input_actions.hpp"
#include "ui/selection_screens.hpp"

namespace tovek::ui {

namespace {

using Rows = std::vector<HelpRow>;

// Copies both texts into the row, so callers may pass temporaries such as a freshly built key text
// or a lowered description.
void push_help_row(Rows& rows, std::string_view key, std::string_view description) {
    rows.push_back({std::string(key), std::string(description)});
}

std::string key_of(const AppContext& app, ActionTag tag) { return app.controls.describe_action(tag); }

void push_action(Rows& rows, const AppContext& app, ActionTag tag, std::string_view description) {
    push_help_row(rows, key_of(app, tag), description);
}

const char* kEditRows[][2] = {
    {"\u2190\u2192 / Home / End", "Move text cursor (Ctrl moves by word)"},
    {"Ctrl+A/C/X/V", "Select input / copy selection / cut input / paste"},
};

// Shared by two overlays: the one shown over a watched replay uses these texts as written, and the
// playback rows of the menus lower them and put a prefix in front. The order here is the order of
// the rows in both.
constexpr std::array<std::pair<ActionTag, std::string_view>, 6> kReplayActions = {{
    {ActionTag::ReplayPause, "Pause / resume"},
    {ActionTag::ReplayStep, "Advance one tick while paused"},
    {ActionTag::ReplayBackward, "Back 10 seconds without changing pause or speed"},
    {ActionTag::ReplayForward, "Forward 10 seconds without changing pause or speed"},
    {ActionTag::ReplaySlower, "Slower playback"},
    {ActionTag::ReplayFaster, "Faster playback"},
}};

// Changes only the bytes A to Z, so bytes of multi-byte UTF-8 characters pass through untouched.
// "Pause / resume" becomes "pause / resume", which lets it follow a prefix in mid-sentence.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The first seven rows carry the names of menu entries in the key column, not keys, and appear
// whether or not a replay is being viewed.
void playback_rows(Rows& rows, const AppContext& app) {
    push_help_row(rows, "Pause / resume", "Pause or resume the recorded perspective");
    push_help_row(rows, "Playback speed", "Choose 0.5x, 1x or 2x; Enter / click cycles");
    push_help_row(rows, "Step forward", "Advance one simulation step while paused and silent");
    push_help_row(rows, "Back 10 seconds", "Rebuild the earlier scene silently; keep pause and speed, including at EOF");
    push_help_row(rows, "Forward 10 seconds", "Advance silently through recorded events; keep pause and speed");
    push_help_row(rows, "Restart playback", "Start the current recording again at 1x");
    push_help_row(rows, "Stop playback", "Close playback and return to Replays");
    // The bound replay keys are listed only while a replay is viewed, so without one the rows end
    // with the menu entries.
    if (!app.session.replay_viewed()) return;
    for (const auto& [tag, text] : kReplayActions)
        push_action(rows, app, tag, "While watching: " + lower_ascii(text));
}

// Screens without a case of their own, such as the name and coordinator entry screens, get the
// title MENU. Chat never reaches this function from the overlay builder, which handles it
// beforehand.
std::string screen_title(const AppContext& app, Screen screen) {
    switch (screen) {
        case Screen::Help: return "HELP";
        case Screen::Settings: return "SETTINGS";
        case Screen::Controls: return "BINDINGS";
        case Screen::ClientMods:
        case Screen::ModText: return "CLIENT MODS";
        case Screen::MapExport: return "SAVE MAP";
        case Screen::Replays: return "REPLAYS";
        case Screen::RecordingConfirm: return "SAVE RECORDING?";
        case Screen::ReplaySave: return "SAVE REPLAY";
        case Screen::ReplayOpen: return "OPEN REPLAY";
        case Screen::Team: return "TEAM";
        case Screen::Loadout: return "LOADOUT";
        case Screen::Weapon:
            // The grenade category is tested first, so it wins even when a primary choice is set;
            // only then does a nonzero primary choice select PRIMARY over WEAPON.
            if (app.state.selection.weapon_category == kCategoryGrenade) return "GRENADE";
            return app.state.selection.primary_choice != 0 ? "PRIMARY" : "WEAPON";
        default: return "MENU";
    }
}

void chat_rows(Rows& rows) {
    static constexpr const char* kChat[][2] = {
        {"Enter", "Send message or command"},
        {"Tab / Shift+Tab", "Cycle commands or player names in the input"},
        {"Tab without a match", "Switch channel in ordinary chat"},
        {"Tab without arguments", "Show command format in chat"},
        {"/help [command]", "Show commands or command help"},
        {"\u2191 / \u2193", "Recall sent messages"},
        {"Wheel", "Scroll chat history"},
        {"PgUp / PgDn", "Page chat history"},
        {"Ctrl+Enter", "Switch channel (Shift reverses)"},
        {"Click channel", "Switch channel; ALL shows all, TEAM only team chat"},
        {"Click sender", "Insert player name or command player argument"},
        {"Click web link", "Open link in the browser"},
        {"Drag text", "Select input or chat history"},
        {"Right-click", "Copy selection; otherwise paste into input"},
        {"Click latest", "Return to newest messages"},
        {"\u2190\u2192 / Home / End", "Move text cursor (Ctrl moves by word)"},
        {"Ctrl+A/C/X/V", "Select input / copy selection / cut input / paste"},
        {"Esc", "Close chat"},
    };
    for (const auto& [key, text] : kChat) push_help_row(rows, key, text);
}

// Works in two stages: screens that take a line of text get a short fixed set of rows and return
// at once, and the others get the shared list navigation followed by rows of their own. The caller
// adds the Help row afterwards.
void screen_rows(Rows& rows, const AppContext& app, Screen screen) {
    // Doubles as the marker for a text entry screen: it stays null for the others, and that null
    // leads on to the list navigation rows. A new text entry screen therefore needs a case below,
    // or its help will describe moving through a list.
    const char* save = nullptr;
    switch (screen) {
        case Screen::ModText:
        case Screen::CoordinatorAddress:
        case Screen::CoordinatorKey:
        case Screen::Name: save = "Save value"; break;
        case Screen::MapExport: save = "Save terrain and map metadata; no players or scores"; break;
        case Screen::ReplaySave: save = "Save the completed recording locally"; break;
        case Screen::ReplayOpen: save = "Open a local replay file"; break;
        default: break;
    }
    if (save != nullptr) {
        push_help_row(rows, "Enter", save);
        for (const auto& [key, text] : kEditRows) push_help_row(rows, key, text);
        push_help_row(rows, "Esc", "Back / cancel");
        return;
    }
    // A nonzero primary choice means the weapon screen is being used as part of a loadout choice,
    // so it shows the same Loadout row as the loadout screen does.
    const bool primary_choice = app.state.selection.primary_choice != 0;
    if (screen == Screen::Loadout || (screen == Screen::Weapon && primary_choice))
        push_help_row(rows, "Loadout",
                      "Choose a profile and its primary weapon. The complete choice applies on your next spawn.");
    push_help_row(rows, "\u2191\u2193 / Tab / Shift+Tab", "Move selection");
    push_help_row(rows, "Home / End", "Select first / last entry");
    push_help_row(rows, "Enter / Space / click", "Activate selected entry");
    push_help_row(rows, "Wheel / PgUp / PgDn", "Scroll / page overflowing lists without selecting");
    const ReplayState replay = app.front_end.replay_state();
    // The speed can be changed from the arrows only with a playback that has not reached its end
    // and has no seek pending. When this is false, the menu and replay screens fall through to the
    // paging text.
    const bool speed = replay.playback && !replay.at_end && !replay.seek_pending;
    // Exactly one row for the left and right arrows comes out of this chain. For example, the
    // Replays screen with a viewed replay at its end describes paging, and Settings describes
    // changing a value regardless of any replay.
    if ((screen == Screen::Menu || screen == Screen::Replays) && app.session.replay_viewed() && speed)
        push_help_row(rows, "\u2190 / \u2192", "Change playback speed when selected");
    else if (screen == Screen::Settings || screen == Screen::ClientMods)
        push_help_row(rows, "\u2190 / \u2192", "Change an editable setting");
    else
        push_help_row(rows, "\u2190 / \u2192", "Page overflowing lists");
    if (screen == Screen::Controls) {
        push_help_row(rows, "Enter / click binding", "Record a new key, mouse button or wheel binding");
        push_help_row(rows, "Del / Backspace", "Clear selected binding");
    } else if (screen == Screen::Replays) {
        push_help_row(rows, "Record next join", "Arm recording before joining a server");
        push_help_row(rows, "Stop recording", "Finish recording without leaving the server");
        push_help_row(rows, "Save recording", "Save the completed recording to a local file");
        push_help_row(rows, "Open replay", "Leave the server, then open a saved replay");
        push_help_row(rows, "Drag and drop", "Drop a .treplay file into this menu after leaving the server");
        // The Replays screen lists the playback entries even with no replay viewed, whereas the
        // Menu branch below requires one.
        playback_rows(rows, app);
    } else if (screen == Screen::Menu && app.session.replay_viewed()) {
        playback_rows(rows, app);
    } else if (screen == Screen::RecordingConfirm) {
        push_help_row(rows, "Save", "Save the recording before continuing");
        push_help_row(rows, "Discard", "Continue without saving this recording");
        push_help_row(rows, "Cancel", "Keep the recording and cancel the requested action");
    }
    // The recording question needs its own text, because Esc there both cancels the requested
    // action and keeps the recording.
    push_help_row(rows, "Esc", screen == Screen::RecordingConfirm ? "Cancel and keep the recording" : "Back / cancel");
}

// Starts with the navigation common to all front screens, adds the rows of the server list, then
// the editing keys for the two screens described as having text fields. Esc comes last, since on
// the joining screen it cancels the attempt.
void front_end_rows(Rows& rows, FrontScreen front) {
    push_help_row(rows, "\u2191\u2193 / Shift+Tab / Tab", "Move selection or focus");
    push_help_row(rows, "Click empty space", "Clear focus and selection");
    push_help_row(rows, "Enter / Space / click", "Activate selected control");
    if (front == FrontScreen::Servers) {
        push_help_row(rows, "Double-click server", "Join server");
        push_help_row(rows, "\u2190 / \u2192", "Move between list, filters and buttons");
        push_help_row(rows, "Wheel / PgUp / PgDn", "Scroll / page the list without changing selection");
        push_help_row(rows, "Home / End", "Select first / last server");
        push_help_row(rows, "Ctrl+F", "Focus search");
        push_help_row(rows, "F5", "Refresh servers");
        push_help_row(rows, "Click star", "Toggle favorite");
    }
    if (front == FrontScreen::Servers || front == FrontScreen::Direct) {
        push_help_row(rows, "\u2190\u2192 / Home / End", "Move cursor in focused text field");
        push_help_row(rows, "Ctrl+A/C/X/V", "Select input / copy selection / cut input / paste");
    }
    push_help_row(rows, "Esc", front == FrontScreen::Joining ? "Cancel / return to server selection" : "Back");
}

// Any front screen not named here is titled HOME.
const char* front_end_title(FrontScreen front) {
    switch (front) {
        case FrontScreen::Servers: return "SERVER LIST";
        case FrontScreen::Direct: return "DIRECT JOIN";
        case FrontScreen::Joining: return "CONNECTING";
        default: return "HOME";
    }
}

// Used both for spectators and for players who are not on a team yet, so rows added here show up
// in both overlays.
void joining_rows(Rows& rows, const AppContext& app) {
    push_action(rows, app, ActionTag::OpenChat, "Global chat");
    push_action(rows, app, ActionTag::OpenTeamSelection, "Choose team");
    push_action(rows, app, ActionTag::Menu, "Menu");
    push_help_row(rows, "Click game", "Capture mouse and resume play");
}

// Gives null when nothing is held or when the session has no content, and also passes on whatever
// the content lookup returns. Callers must test the result before reading it.
const defs::WeaponDef* held_weapon_def(const AppContext& app) {
    const auto held = app.session.held_weapon();
    const net::SessionContent* content = app.session.content();
    return held && content != nullptr ? content->weapon(*held) : nullptr;
}

// Returns a description specific to the held tool, or null when the action needs no row beyond the
// caption of its binding. The caller asks twice, once for the primary and once for the secondary
// action.
const char* tool_action_text(const defs::WeaponDef& w, defs::WeaponAction action) {
    using A = defs::WeaponAction;
    switch (action) {
        case A::Fire:
            // Firing is described only for tools that place something. The first property that is
            // set decides, so a definition with both a surface charge and a mine is described as a
            // charge; an ordinary gun matches none and yields null.
            if (w.surface_charge) return "Place a charge on a solid block face";
            if (w.recon) return "Place a station on solid ground to reveal nearby enemy positions";
            if (w.supply) return "Place supplies on solid ground to heal nearby teammates";
            if (w.mine) return "Place a pressure mine on solid ground; shots and shovel hits disarm it";
            if (w.emplacement) return "Place an automatic gun on solid ground to cover visible enemies";
            return nullptr;
        case A::Prime: return "Hold to prime; release to throw";
        case A::Place: return "Place a block";
        case A::PlaceLine: return "Hold to plan a block line; release to build";
        case A::UseAlly: return "Treat the teammate under the crosshair";
        case A::UseSelf: return "Treat yourself";
        case A::PlaceStencil: return "Hold to preview cover; release to build";
        case A::Detonate: return "Detonate your armed charges, even with empty stock";
        case A::Repair: return "Hold to repair the friendly target under the crosshair using blocks";
        default: return nullptr;
    }
}

// Looks only at the first movement definition of the session. Missing content, a missing
// definition or a swim speed of 0 all count as not swimming, which keeps the plain jump and crouch
// captions.
bool swims(const AppContext& app) {
    const net::SessionContent* content = app.session.content();
    if (content == nullptr) return false;
    const defs::MovementDef* movement = content->nth<defs::MovementDef>(0);
    return movement != nullptr && movement->motion.swim_speed > 0.0f;
}

// The local player's record field that holds its health.
constexpr std::uint8_t kHealthCounter = 2;

// Alive and Dead read the same health counter, so at 0 only Dead holds and at 1 only Alive does.
// The marker condition follows the viewed player, who need not be the local one.
bool prompt_shown(const AppContext& app, defs::PromptCondition when) {
    switch (when) {
        case defs::PromptCondition::Always: return true;
        case defs::PromptCondition::Alive: return app.session.player_counter(kHealthCounter) > 0;
        case defs::PromptCondition::Dead: return app.session.player_counter(kHealthCounter) == 0;
        case defs::PromptCondition::HasAttachedMarker: return app.session.viewed_player_carries_marker();
    }
    // Reached only by a value outside the listed conditions; such a prompt is left out.
    return false;
}

// The session's client-mod actions: the HUD's prompts whose condition holds,
// each with its action's key text, then every other action that has a
// binding, with its caption (point actions only while alive and not
// watching a replay).
void mod_action_rows(Rows& rows, const AppContext& app) {
    const defs::Presentation* p = app.session.presentation();
    // Without a presentation there are no prompts and no action list to check bindings against, so
    // no rows are added at all.
    if (p == nullptr) return;
    // Actions beyond the limit are not considered installed. Every index used with the flags below
    // must stay under this count.
    const std::size_t installed = std::min(p->actions.size(), kMaxModActions);
    // Records which actions the prompts have already covered, so the second pass over the bindings
    // does not list them again.
    std::vector<bool> prompted(installed, false);
    for (const defs::HudElement& e : p->ui.elements) {
        const auto* prompt = std::get_if<defs::hud::ActionPrompt>(&e.value);
        if (prompt == nullptr || !prompt_shown(app, prompt->when)) continue;
        // The search stops at the installed count instead of the end of the list, so a prompt that
        // names an action past the limit finds nothing and is skipped.
        const auto it = std::find_if(p->actions.begin(), p->actions.begin() + static_cast<std::ptrdiff_t>(installed),
                                     [&](const defs::ActionDef& a) { return a.id == prompt->action; });
        if (it == p->actions.begin() + static_cast<std::ptrdiff_t>(installed)) continue;
        const auto index = static_cast<std::uint8_t>(it - p->actions.begin());
        // The flag is set even if the action turns out to have no key. It is not tested in this
        // loop, so two visible prompts for the same action give two rows.
        prompted[index] = true;
        // An action without a binding kind still keeps its prompt and shows "Unbound" in the key
        // column, so the player learns that it exists.
        const std::optional<ActionTag> kind = app.controls.mod_action_kind(index);
        push_help_row(rows, kind ? app.controls.describe_action(*kind, index) : std::string("Unbound"), prompt->text);
    }
    for (const Binding& b : app.controls.bindings) {
        // The bounds test must come before the flag is read, because a binding may carry an index
        // at or past the installed count. Such a binding is not filtered here and is listed by its
        // caption.
        if (!b.action.is_mod_kind() || (b.action.mod_index < installed && prompted[b.action.mod_index])) continue;
        if (b.action.tag == ActionTag::Point && (!app.session.own_body_alive() || app.session.replay_viewed()))
            continue;
        push_help_row(rows, app.controls.describe_action(b.action.tag, b.action.mod_index), b.caption);
    }
}

// Whether a tool key has a weapon of its kind to hold: one the current
// loadout lets the player hold, as the keys themselves require; in a
// session without loadouts, any weapon of that kind.
template <class Kind>
bool loadout_allows_kind(const AppContext& app, Kind kind) {
    const net::SessionContent* content = app.session.content();
    if (content == nullptr) return false;
    const auto loadouts = app.session.loadouts();
    // Stays empty when the session reports no current loadout; the loadout test below receives
    // that empty value and decides what it allows.
    std::optional<CurrentLoadout> current;
    if (const auto choice = app.session.current_loadout()) current = CurrentLoadout{choice->loadout, choice->primary};
    // At most the first 256 weapons are examined, so a matching weapon at index 256 or later does
    // not make its key appear.
    const std::size_t n = std::min<std::size_t>(content->weapons(), 256);
    for (std::size_t i = 0; i < n; ++i) {
        if (!kind(*content->weapon(i))) continue;
        // The kind is checked first and the search ends at the first weapon that passes both
        // tests. A matching weapon that the loadout forbids does not end it, since a later one of
        // the same kind may be allowed.
        if (loadouts.empty() || loadout_allows_tool(loadouts, current, static_cast<std::uint16_t>(i))) return true;
    }
    return false;
}

// Suits keys that stand for how a tool works, such as melee, build and utility; the sidearm and
// throwable keys go by loadout slot through the function below.
bool allows_mechanism(const AppContext& app, defs::WeaponMechanism mechanism) {
    return loadout_allows_kind(app, [mechanism](const defs::WeaponDef& w) { return w.mechanism == mechanism; });
}

bool allows_slot(const AppContext& app, defs::LoadoutSlot slot) {
    return loadout_allows_kind(app, [slot](const defs::WeaponDef& w) { return w.loadout == slot; });
}

// The Reload key cancels a treatment or repair while one is under way.
std::optional<std::string> reload_caption(const AppContext& app, const defs::WeaponDef* held) {
    // A null tool or no task under way means the binding keeps its usual caption. For a tool with
    // both properties, repair is tested first and gives the text.
    if (held == nullptr || !app.session.own_task_under_way()) return std::nullopt;
    if (held->repair) return "Cancel repair";
    if (held->treatment) return "Cancel treatment";
    return std::nullopt;
}

// Walks the bindings in their stored order and drops those that would do nothing useful now, then
// adds the mod actions and finally what the held tool does. Inside the switch, continue drops the
// binding altogether, while break lets it go on to the caption step.
void team_rows(Rows& rows, const AppContext& app) {
    using defs::LoadoutSlot;
    using defs::WeaponMechanism;
    const defs::WeaponDef* held = held_weapon_def(app);
    const bool shield = held != nullptr && held->shield.has_value();
    const bool content = app.session.content() != nullptr;
    for (const Binding& b : app.controls.bindings) {
        const ActionTag tag = b.action.tag;
        switch (tag) {
            // These are left out because other code lists them: the map keys have their own
            // overlay, the Help key is added to every overlay at the end, and the mod and point
            // actions come from the mod rows below.
            case ActionTag::MapReset:
            case ActionTag::MapZoomIn:
            case ActionTag::MapZoomOut:
            case ActionTag::MapDrag:
            case ActionTag::Help:
            case ActionTag::Mod:
            case ActionTag::Point: continue;
            case ActionTag::PrimaryFire:
            case ActionTag::SecondaryFire:
            case ActionTag::Reload:
                // A held shield hides the fire and reload keys; the rows near the end explain the
                // plate instead.
                if (shield) continue;
                break;
            case ActionTag::OpenGrenadeSelection:
                // With fewer than two grenades to choose from, the selection key offers no choice:
                // a count of 1 hides the row and 2 shows it.
                if (!content || count_selection_choices(app, kCategoryGrenade) < 2) continue;
                break;
            case ActionTag::SelectWeapon:
                if (!app.session.current_loadout()) continue;
                break;
            case ActionTag::SelectSpade:
                if (!allows_mechanism(app, WeaponMechanism::Melee)) continue;
                break;
            case ActionTag::SelectBlock:
                if (!allows_mechanism(app, WeaponMechanism::Build)) continue;
                break;
            case ActionTag::SelectSidearm:
                if (!allows_slot(app, LoadoutSlot::Sidearm)) continue;
                break;
            case ActionTag::SelectGrenade:
                if (!allows_slot(app, LoadoutSlot::Throwable)) continue;
                break;
            case ActionTag::SelectUtility:
                // The loadout test finds no weapon without a utility one.
                if (!allows_mechanism(app, WeaponMechanism::Utility)) continue;
                break;
            case ActionTag::ColorLeft:
            case ActionTag::ColorRight:
            case ActionTag::ColorUp:
            case ActionTag::ColorDown:
            case ActionTag::SampleColor:
                // The color keys are listed only while a build tool is in hand, so this row set
                // changes as the player switches tools.
                if (held == nullptr || held->mechanism != defs::WeaponMechanism::Build) continue;
                break;
            default: break;
        }
        // Works on a copy, so the replacements below change the help text only and leave the
        // binding's own caption alone.
        std::string caption = b.caption;
        if (swims(app) && tag == ActionTag::Jump) caption = "Jump / swim up";
        if (swims(app) && tag == ActionTag::Crouch) caption = "Crouch / dive";
        // When there is no replacement, value_or hands back the moved caption and the assignment
        // restores it, so the move does not lose the text.
        if (tag == ActionTag::Reload) caption = reload_caption(app, held).value_or(std::move(caption));
        push_help_row(rows, app.controls.describe_action(tag), caption);
    }
    if (content) mod_action_rows(rows, app);
    if (held != nullptr && held->shield) {
        push_help_row(rows, "Selected", "Protection follows the held plate");
        push_help_row(rows, "Switch tools", "Remove the plate's protection");
    } else if (held != nullptr) {
        // These rows come in addition to the fire bindings listed above, and only when the tool
        // has a description. A gun whose primary action is plain fire adds nothing here.
        if (const char* text = tool_action_text(*held, held->primary))
            push_action(rows, app, ActionTag::PrimaryFire, text);
        if (const char* text = tool_action_text(*held, held->secondary))
            push_action(rows, app, ActionTag::SecondaryFire, text);
    }
    push_help_row(rows, "Click game", "Capture mouse and resume play");
}

}  // namespace

// The meaning of argument depends on the context: a Screen value for screens, a FrontScreen value
// for the front end, and unused for the scoreboard, map and play contexts. Each branch sets the
// title and fills the rows, and all of them meet at the Help row.
HelpOverlay chat_help_rows(const AppContext& app, HelpContext context, std::uint8_t argument) {
    HelpOverlay overlay;
    Rows& rows = overlay.rows;
    switch (context) {
        case HelpContext::Screen: {
            const auto screen = static_cast<Screen>(argument);
            if (screen == Screen::Chat) {
                overlay.title = "CHAT";
                chat_rows(rows);
            } else if (screen == Screen::Replays && app.state.screen == Screen::Game) {
                // The Replays screen asked for while the application itself is on the game screen
                // means a replay is being watched directly, so the playback keys are listed in
                // place of the menu's entries. Opened as a menu, the same screen takes the branch
                // below.
                overlay.title = "REPLAY";
                for (const auto& [tag, text] : kReplayActions) push_action(rows, app, tag, text);
                push_action(rows, app, ActionTag::Menu, "Open playback menu");
            } else {
                overlay.title = screen_title(app, screen);
                screen_rows(rows, app, screen);
            }
            break;
        }
        case HelpContext::FrontEnd: {
            const auto front = static_cast<FrontScreen>(argument);
            overlay.title = front_end_title(front);
            front_end_rows(rows, front);
            break;
        }
        case HelpContext::Scoreboard:
            overlay.title = "SCOREBOARD";
            push_action(rows, app, ActionTag::Scoreboard, "Hold to view the scoreboard");
            push_help_row(rows, "\u2191\u2193 / \u2190\u2192 / Wheel", "Change page when the list overflows");
            push_help_row(rows, "PgUp / PgDn", "Previous / next page");
            push_help_row(rows, "Home / End", "First / last page");
            break;
        case HelpContext::Map:
            overlay.title = "MAP";
            push_action(rows, app, ActionTag::MapZoomIn, "Zoom in at the pointer");
            push_action(rows, app, ActionTag::MapZoomOut, "Zoom out at the pointer");
            push_action(rows, app, ActionTag::MapDrag, "Hold and move the mouse to pan");
            push_action(rows, app, ActionTag::MapReset, "Fit the entire map");
            push_action(rows, app, ActionTag::ToggleMap, "Close map");
            // Pointing needs a living own body in a live session, so these rows vanish for the
            // dead and during replays. Each point binding gets its own row, told apart by its mod
            // index.
            if (app.playing() && app.session.own_body_alive() && !app.session.replay_viewed()) {
                for (const Binding& b : app.controls.bindings)
                    if (b.action.tag == ActionTag::Point)
                        push_help_row(rows, app.controls.describe_action(ActionTag::Point, b.action.mod_index),
                                      b.caption + " at the pointer");
            }
            push_help_row(rows, "Hover a marker", "Show player, objective or team signal information");
            push_help_row(rows, "Esc", "Close map");
            break;
        case HelpContext::Play: {
            // The participation is asked for only while playing; otherwise None leads to the
            // joining overlay, the same one shown to a player who has not picked a team.
            const Participation part = app.playing() ? app.session.participation() : Participation::None;
            if (part == Participation::Spectating) {
                overlay.title = "SPECTATOR";
                push_action(rows, app, ActionTag::PrimaryFire, "Next player");
                push_action(rows, app, ActionTag::SecondaryFire, "Previous player");
                push_action(rows, app, ActionTag::Scoreboard, "Hold to view scoreboard");
                // The map keys make sense for a spectator only with a player in view, since the
                // map shown is that of the observed team.
                if (app.session.player_viewed()) {
                    push_action(rows, app, ActionTag::ToggleMap, "Full map of the observed team");
                    push_action(rows, app, ActionTag::MapZoom, "Minimap zoom / hide");
                }
                push_action(rows, app, ActionTag::OpenTeamChat, "Spectator chat");
                joining_rows(rows, app);
            } else if (part == Participation::OnTeam) {
                overlay.title = "PLAY";
                team_rows(rows, app);
            } else {
                overlay.title = "JOINING A TEAM";
                joining_rows(rows, app);
            }
            break;
        }
    }
    // Must stay after the switch, so that the Help key closes the list whichever context was
    // chosen.
    push_action(rows, app, ActionTag::Help, kOpenCloseHelp);
    return overlay;
}

}  // namespace tovek::ui
