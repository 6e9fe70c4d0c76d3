/*
 * Decides whether a module's presentation can be accepted, returning the text of the first rule
 * that fails. validate_presentation drives the checks in a fixed order: control points, terrain
 * effects, death view and palette, then list sizes and ids, then the contents of each list and the
 * remaining UI. Ids are proved unique before events are indexed by id, because contact variants
 * are resolved through that index. The small predicates answer yes or no and leave the wording to
 * their caller, while the Status functions carry their own text. Text limits count UTF-8 bytes,
 * not characters.
 */
#include "defs/presentation_validation.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <unordered_map>

#include "defs/bounds_rules.hpp"
#include "defs/identifiers.hpp"
#include "defs/presentation.hpp"
#include "defs/presentation_templates.hpp"
#include "defs/refusal.hpp"
#include "defs/utf8.hpp"

namespace tovek::defs {

using namespace bounds;

namespace {

// Decodes whole code points rather than looking at bytes, so control characters that take more
// than one byte in UTF-8 can be recognised too.
bool has_control_character(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        const auto d = utf8::decode(text, at);
        if (is_control_character(d.cp)) return true;
        at += d.size;
    }
    return false;
}

// The white space at the start of the text, in bytes.
std::size_t leading_white_space(std::string_view text) noexcept {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto d = utf8::decode(text, at);
        if (!utf8::is_white_space(d.cp)) break;
        at += d.size;
    }
    return at;
}

// True when the last character of a non-empty text is white space.
bool ends_with_white_space(std::string_view text) noexcept {
    // On an empty text this would wrap round to the largest size, so both callers rule out empty
    // text first.
    std::size_t start = text.size() - 1;
    while (start > 0 && !utf8::is_boundary(text, start)) --start;
    // The step back has found the first byte of the last character. For a text ending in U+3000,
    // which takes three bytes, start moves back by two before decoding.
    return utf8::is_white_space(utf8::decode(text, start).cp);
}

// An empty text counts as blank, since both sides are then 0.
bool is_blank(std::string_view text) noexcept { return leading_white_space(text) == text.size(); }

// True when each key is a valid content id and none occurs twice. The key function must return a
// view into the list element, because the set keeps views and not copies.
template <class List, class Key>
bool ids_ok(const List& list, Key key) {
    std::set<std::string_view> seen;
    for (const auto& e : list) {
        const std::string_view id = key(e);
        if (!is_valid_content_id(id) || !seen.insert(id).second) return false;
    }
    return true;
}

bool control_points_ok(const ControlPointUi& c) {
    return is_valid_content_id(c.model) && is_valid_label(c.capturing) && is_valid_label(c.neutralizing) &&
           is_valid_label(c.contested);
}

// Pitch and roll are limited by size, so a tilt either way is accepted.
bool death_view_ok(const DeathView& d) noexcept {
    return d.duration_ms >= 100 && d.duration_ms <= 2000 && in(d.eye_height, 0.1f, 1.8f) &&
           in(std::fabs(d.pitch), 0, 1.5f) && in(std::fabs(d.roll), 0, 1.5f);
}

// The cap of 256 keeps every colour within reach of the 8-bit selected index, whose largest value
// is 255. An empty palette fails at n >= 1.
bool palette_ok(const Palette& p) {
    const std::size_t n = p.colors.size();
    return is_valid_label(p.label) && n >= 1 && n <= 256 && p.columns >= 1 && p.columns <= n && p.selected < n;
}

// The description must have content, and a help line may not be blank, but the help list itself
// may be empty and the syntax may be missing. Argument names follow the same rules as ids and must
// be unique within the command.
bool command_description_ok(const ChatCommand& c) {
    if (c.description.empty() || !is_bounded_text(c.description, 120)) return false;
    if (c.syntax && !is_valid_command_syntax(c, *c.syntax)) return false;
    for (const auto& line : c.help) {
        if (!is_bounded_text(line, 240) || is_blank(line)) return false;
    }
    return ids_ok(c.arguments, [](const ChatArgument& a) -> std::string_view { return a.name; });
}

// Arguments must be readable from left to right without doubt: once one is optional, all later
// ones must be, and one that takes the rest must be last and of kind Text. An optional argument
// followed by a required one is refused when the loop reaches the second.
core::Status<> validate_arguments(const std::vector<ChatArgument>& arguments) {
    bool optional_before = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const ChatArgument& a = arguments[i];
        const bool last = i + 1 == arguments.size();
        if ((optional_before && !a.optional) || (a.rest && (!last || a.kind != ArgumentKind::Text))) {
            return refuse("invalid chat argument order or rest completion");
        }
        // A list of choices is allowed only on a Text argument that doesn't take the rest; having
        // no choices suits any kind.
        bool choices_ok = a.choices.empty() || (a.kind == ArgumentKind::Text && !a.rest);
        std::set<std::string_view> seen;
        for (const auto& choice : a.choices) {
            if (!is_trimmed_text(choice) || !seen.insert(choice).second) choices_ok = false;
        }
        // The first argument can't carry a condition, as nothing comes before it.
        if (a.after && (i == 0 || !is_trimmed_text(*a.after))) choices_ok = false;
        if (!choices_ok) return refuse("invalid chat argument choices or condition");
        // Updated after the checks, so an argument is judged only by those before it.
        optional_before = optional_before || a.optional;
    }
    return core::ok_unit;
}

// The first event of each id, built once so that resolving every contact
// variant stays linear in the presentation's size.
using EventIndex = std::unordered_map<std::string_view, const EventDef*>;

// The keys and pointers refer to the given vector, which must not change while the index is in
// use. emplace keeps the first entry of an id, though validate_presentation has already refused
// duplicates by then.
EventIndex index_events(const std::vector<EventDef>& events) {
    EventIndex index;
    index.reserve(events.size());
    for (const auto& e : events) index.emplace(e.id, &e);
    return index;
}

// A contact variant is a leaf that only restyles the event naming it.
bool same_semantics(const EventDef& variant, const EventDef& event) noexcept {
    return !variant.water_variant && variant.ground_variants.empty() && variant.impact_variants.empty() &&
           variant.id != event.id && variant.audience == event.audience && variant.feed == event.feed &&
           variant.notice == event.notice && variant.marker_notice == event.marker_notice &&
           variant.local == event.local && variant.spatial == event.spatial &&
           variant.sound_kind == event.sound_kind && variant.weapons == event.weapons && variant.text == event.text;
}

core::Status<> check_variant(const EventIndex& events, const EventDef& event, std::string_view id) {
    const auto found = events.find(id);
    if (found == events.end()) return refuse("contact variant references an undeclared event");
    if (!same_semantics(*found->second, event)) return refuse("contact variant changes event semantics or forms a chain");
    return core::ok_unit;
}

// Runs from contact rules to feedback, with the text template last. The index must cover the same
// presentation, since each variant has to be declared there.
core::Status<> validate_event(const EventIndex& events, const EventDef& e) {
    // A depth above 0 makes sense only with a water variant to switch to: 0.5 without one is
    // refused, while 0 passes either way.
    const bool depth_ok = std::isfinite(e.water_min_depth) && e.water_min_depth >= 0 && e.water_min_depth <= 65535 &&
                          (!(e.water_min_depth > 0) || e.water_variant);
    if (!depth_ok) return refuse("invalid water contact depth");
    // Ground variants belong to Movement sounds and impact variants to Impact sounds. As an event
    // has a single sound kind, it can't carry both.
    if ((!e.ground_variants.empty() && e.sound_kind != SoundKind::Movement) ||
        (!e.impact_variants.empty() && e.sound_kind != SoundKind::Impact) || !all_keys_are_tokens(e.ground_variants) ||
        !all_keys_are_tokens(e.impact_variants)) {
        return refuse("material variants require the matching sound kind and valid material IDs");
    }
    if (e.water_variant) TOVEK_TRY_STATUS(check_variant(events, e, *e.water_variant));
    for (const auto& [key, id] : e.ground_variants) TOVEK_TRY_STATUS(check_variant(events, e, id));
    for (const auto& [key, id] : e.impact_variants) TOVEK_TRY_STATUS(check_variant(events, e, id));
    // The count is checked before the bursts, so an oversized list is refused without walking it.
    if (e.particles.size() > kMaxBurstsPerList) return refuse("event particle burst budget exceeded");
    for (const auto& b : e.particles) TOVEK_TRY_STATUS(validate_burst(b));
    // Any sound kind but Other needs both a sound and the spatial flag. A marker notice is allowed
    // only on an event for the whole audience in the Game feed. Text may be empty, with at most
    // 120 bytes.
    const bool feedback_ok = is_bounded_text(e.text, 120) && (!e.sound || is_valid_sound_role(*e.sound)) &&
                             in(e.camera_kick, 0, 5) && e.flash_ms <= 200 &&
                             (e.sound_kind == SoundKind::Other || (e.spatial && e.sound)) &&
                             (!e.marker_notice || (e.audience == Audience::All && e.feed == FeedKind::Game));
    if (!feedback_ok) return refuse("invalid event text/sound role/feedback");
    return validate_event_template(e.text);
}

// A marker needs at least one of its two models; the one that is set must still be a valid role
// once "{team}" is filled in.
bool markers_ok(const MarkerUi& m) {
    if (!m.model && !m.anchor_model) return false;
    if (m.model && !is_valid_marker_role(*m.model)) return false;
    if (m.anchor_model && !is_valid_marker_role(*m.anchor_model)) return false;
    for (const auto& label : m.labels) {
        if (!is_bounded_text(label, 16)) return false;
    }
    return in(m.free_height, 0, 4) && each_within(m.attached_offset, 4) && each_within(m.crouched_attached_offset, 4);
}

// Repeated mechanisms are refused. An empty list passes, as it has a meaning of its own.
bool selection_ok(const SelectionUi& s) {
    if (!is_valid_label(s.team_title) || !is_valid_label(s.weapon_title)) return false;
    std::set<WeaponMechanism> seen;
    for (auto m : s.weapon_choices) {
        if (!seen.insert(m).second) return false;
    }
    return true;
}

// Dispatches on the kind of element held by the variant. std::visit needs an overload for every
// alternative, so a new kind of element won't compile until its rule is added here.
bool hud_element_ok(const HudElement& element, const std::vector<ActionDef>& actions) {
    struct Check {
        const std::vector<ActionDef>& actions;
        bool operator()(const hud::Text& e) const { return is_bounded_text(e.text, 96); }
        bool operator()(const hud::PlayerCounter& e) const {
            // The only field numbers a counter may show; any other is refused whatever its label.
            constexpr std::array<std::uint8_t, 8> kFields{2, 6, 7, 8, 9, 16, 17, 56};
            return is_bounded_text(e.label, 24) && std::find(kFields.begin(), kFields.end(), e.field) != kFields.end();
        }
        // The prompt must name an action declared in this same presentation.
        bool operator()(const hud::ActionPrompt& e) const {
            return is_bounded_text(e.text, 64) &&
                   std::any_of(actions.begin(), actions.end(), [&](const ActionDef& a) { return a.id == e.action; });
        }
        bool operator()(const hud::Loadout& e) const {
            return is_bounded_text(e.health, 16) && is_bounded_text(e.ammo, 16) && is_bounded_text(e.blocks, 16) &&
                   is_bounded_text(e.projectiles, 16);
        }
        bool operator()(const hud::Air& e) const { return is_bounded_text(e.label, 16); }
    };
    return std::visit(Check{actions}, element.value);
}

}  // namespace

// The length is in bytes, so a 16-byte limit holds 16 ASCII letters but only 8 letters of two
// bytes each. Empty text passes; callers that need content test for it themselves.
bool is_bounded_text(std::string_view text, std::size_t n) noexcept {
    return text.size() <= n && !has_control_character(text);
}

// The emptiness test must stay first, as ends_with_white_space reads the last byte.
bool is_trimmed_text(std::string_view text) noexcept {
    return !text.empty() && leading_white_space(text) == 0 && !ends_with_white_space(text) &&
           !has_control_character(text);
}

// The syntax has to begin with the command itself. For a command named "kick", "/kick <player>"
// gives the first word "/kick", whose 5 bytes are the 4 of the name and the slash; "/kicks" has 6
// and fails.
bool is_valid_command_syntax(const ChatCommand& command, std::string_view syntax) noexcept {
    if (!is_bounded_text(syntax, 240) || syntax.empty() || leading_white_space(syntax) != 0 ||
        ends_with_white_space(syntax)) {
        return false;
    }
    // The first word ends at the first white space character.
    std::size_t end = 0;
    while (end < syntax.size()) {
        const auto d = utf8::decode(syntax, end);
        if (utf8::is_white_space(d.cp)) break;
        end += d.size;
    }
    const std::string_view word = syntax.substr(0, end);
    // The size test comes first and proves that the word has at least one byte before word[0] is
    // read.
    return word.size() == command.name.size() + 1 && word[0] == '/' && word.substr(1) == command.name;
}

// Used for event and terrain bursts alike. The two sizes form a range, so the first may equal but
// not exceed the second: 0.1 and 0.4 pass, the reverse does not.
core::Status<> validate_burst(const Burst& b) {
    const bool ok = is_valid_content_id(b.model) && b.count >= 1 && b.count <= 96 && b.lifetime_ms >= 50 &&
                    b.lifetime_ms <= 6000 && in(b.size[0], 0.01f, 1.2f) && in(b.size[1], 0.01f, 1.2f) &&
                    b.size[0] <= b.size[1] && in(b.speed, 0, 16) && in(b.lift, -4, 12) && in(b.gravity, -4, 30) &&
                    in(b.drag, 0, 10) && in(b.bounce, 0, 0.6f) && in(b.spread, 0, 2) && each_within(b.offset, 2) &&
                    each_within(b.velocity, 16);
    if (!ok) return refuse("invalid bounded particle burst");
    return core::ok_unit;
}

core::Status<> validate_presentation(const Presentation& p) {
    const Ui& ui = p.ui;
    if (ui.control_points && !control_points_ok(*ui.control_points)) {
        return refuse("invalid control-point presentation");
    }
    if (const auto& t = p.terrain_effects) {
        const std::array<const std::vector<Burst>*, 4> lists{&t->remove, &t->collapse, &t->damage, &t->place};
        // All four lists are measured before any burst is looked at, so a budget refusal takes
        // precedence over a bad burst in an earlier list.
        for (const auto* list : lists) {
            if (list->size() > kMaxBurstsPerList) return refuse("terrain particle burst budget exceeded");
        }
        for (const auto* list : lists) {
            for (const auto& b : *list) {
                TOVEK_TRY_STATUS(validate_burst(b));
                // This rule applies to terrain bursts alone, which is why it stands here and not
                // in validate_burst.
                if (b.anchor != BurstAnchor::Event) return refuse("terrain particles require an event anchor");
            }
        }
    }
    if (ui.death_view && !death_view_ok(*ui.death_view)) return refuse("invalid death view presentation");
    if (p.palette && !palette_ok(*p.palette)) return refuse("invalid native colour palette");
    // The sizes are bounded before the id checks build a set from each list.
    if (p.actions.size() > kMaxPresentationActions || p.signals.size() > kMaxPresentationSignals ||
        p.events.size() > kMaxPresentationEvents || p.channels.size() > kMaxPresentationChannels) {
        return refuse("presentation handles exceed wire representation");
    }
    const auto by_id = [](const auto& e) -> std::string_view { return e.id; };
    // Each list gets its own set, so the same id may appear in two different lists.
    if (!ids_ok(p.actions, by_id) || !ids_ok(p.signals, by_id) || !ids_ok(p.events, by_id) ||
        !ids_ok(p.channels, by_id) ||
        !ids_ok(p.commands, [](const ChatCommand& c) -> std::string_view { return c.name; })) {
        return refuse("duplicate or invalid presentation ID");
    }
    for (const auto& c : p.commands) {
        if (!command_description_ok(c)) return refuse("invalid chat command description/arguments");
        TOVEK_TRY_STATUS(validate_arguments(c.arguments));
    }
    for (const auto& a : p.actions) {
        if (!is_valid_label(a.label)) return refuse("invalid action label");
    }
    for (const auto& s : p.signals) {
        if (!is_valid_label(s.label)) return refuse("invalid team signal label");
    }
    if (!p.events.empty()) {
        // Built once for all events; the ids are known to be unique here, so a variant id leads to
        // exactly one event.
        const EventIndex events = index_events(p.events);
        for (const auto& e : p.events) TOVEK_TRY_STATUS(validate_event(events, e));
    }
    for (const auto& c : p.channels) {
        if (!is_valid_label(c.label)) return refuse("invalid channel label");
    }
    // These labels may be empty, unlike the action, signal and channel labels above, which go
    // through is_valid_label.
    for (const std::string* text : {&ui.title, &ui.score_label, &ui.rounds_label, &ui.death_label, &ui.respawn_label}) {
        if (!is_bounded_text(*text, 48)) return refuse("invalid UI label");
    }
    if (ui.markers && !markers_ok(*ui.markers)) return refuse("invalid marker presentation");
    if (ui.selection && !selection_ok(*ui.selection)) return refuse("invalid selection UI");
    if (ui.scoreboard && !(is_bounded_text(ui.scoreboard->kills, 12) && is_bounded_text(ui.scoreboard->deaths, 12))) {
        return refuse("invalid scoreboard UI");
    }
    if (const auto& ph = ui.phase) {
        if (!is_bounded_text(ph->round_finished, 48) || !is_bounded_text(ph->match_finished, 48) ||
            !is_bounded_text(ph->next_round, 48)) {
            return refuse("invalid phase UI");
        }
    }
    // Comes after the actions have been checked, as action prompts are matched against their ids.
    for (const auto& element : ui.elements) {
        if (!hud_element_ok(element, p.actions)) return refuse("invalid custom HUD primitive");
    }
    return core::ok_unit;
}

}  // namespace tovek::defs
