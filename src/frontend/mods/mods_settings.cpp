// The client-mods screen's setting editors: a setting's current value,
// storing a checked value in the mod's grant (a default is never stored),
// stepping values with Left and Right, the list choices, the dictionary
// entries and the typed-text editor. The settings file is written before
// any change is adopted.

#include <algorithm>
#include <cmath>
#include <limits>

#include "defs/client_mod_checks.hpp"
#include "frontend/mods/mod_texts.hpp"
#include "frontend/mods/mods_screen.hpp"
#include "settings/client_policy_checks.hpp"

namespace tovek::frontend {

namespace {

// Turns steps and typed text into setting values and stores them in a copy of the policy, which
// replaces the one in use once it is checked and written. edit_setting chooses by schema:
// switches, enums and stepped numbers go straight to apply_mod_setting, while lists and
// dictionaries open pages of their own. Those pages work on the drafts choices_, entry_key_ and
// entry_value_, which save_choices and store_entry later hand to apply_mod_setting. Typed text
// passes from edit_mod_text over the ModText screen to commit_mod_text, with text_target_
// recording where it belongs.
constexpr std::size_t kDefaultFieldLimit = 64;
constexpr std::size_t kPathFieldLimit = 4096;

using Schema = defs::ClientConfigSchema;

// Null means the present session does not offer the mod. Otherwise the pointer leads into the
// given list and lasts no longer than it.
const defs::Component* offered_component(const std::vector<defs::Component>& offered, std::string_view mod) {
    for (const defs::Component& c : offered) {
        if (c.hash == mod) return &c;
    }
    return nullptr;
}

// Moves by one whatever the size of the step, then clamps: 5 stepped up with a maximum of 5 stays
// 5, and 12 stepped down in 0 to 10 gives 10. The caller must make sure that min is not above max,
// as std::clamp requires.
std::int64_t step_integer(std::int64_t value, int step, std::int64_t min, std::int64_t max) {
    // Saturating: stepping past the ends of the 64-bit range stays inside it.
    std::int64_t next = value;
    if (step > 0 && value < std::numeric_limits<std::int64_t>::max()) next = value + 1;
    if (step < 0 && value > std::numeric_limits<std::int64_t>::min()) next = value - 1;
    return std::clamp(next, min, max);
}

double step_float(double value, int step, double min, double max) {
    // Six decimals, so 0.3 stepped up is stored as 0.4 exactly as written.
    const double scaled = std::round((value + 0.1 * step) * 1'000'000.0);
    // Clamped after rounding, so a bound with more than six decimals still holds: 0.3 stepped up
    // with a maximum of 0.33333333 gives 0.33333333.
    return std::clamp(scaled / 1'000'000.0, min, max);
}

defs::ConfigValue value_of(defs::ConfigValue::Held held) {
    defs::ConfigValue v;
    v.held = std::move(held);
    return v;
}

}  // namespace

// Null stands for both failures, a mod that is not listed and a setting its entry does not
// declare.
const defs::Config* ClientModsScreen::declared_setting(std::string_view mod, std::string_view setting) const {
    const ClientModRow* entry = find_mod_entry(entries_, mod);
    return entry != nullptr ? find_mod_setting(*entry, setting) : nullptr;
}

std::optional<defs::ConfigValue> ClientModsScreen::current_mod_setting(std::string_view mod,
                                                                       std::string_view setting) const {
    // The server's offer wins over the player's grant. A setting missing from the offer has no
    // value here, even if the grant stores one.
    if (const defs::Component* offer = offered_component(*offered_, mod)) {
        const auto it = offer->config.find(std::string(setting));
        if (it == offer->config.end()) return std::nullopt;
        return it->second;
    }
    const settings::Grant* grant = grant_with_hash(host_.client_mod_policy(), mod);
    if (grant == nullptr) return std::nullopt;
    if (auto it = grant->config.find(std::string(setting)); it != grant->config.end()) return it->second;
    // Since defaults are not stored, a setting absent from the grant is read from the schema.
    if (const defs::Config* config = declared_setting(mod, setting)) return defs::client_schema_default(config->schema);
    return std::nullopt;
}

std::optional<std::string> ClientModsScreen::save_client_mod_policy(const settings::Policy& policy) {
    // Checked before the host sees it, so a policy that breaks the rules is never written. An
    // empty return means saved; a text is the reason for refusal.
    if (auto checked = settings::validate_client_policy(policy); !checked.ok()) return checked.error().message();
    return host_.write_client_mod_policy(policy);
}

std::optional<std::string> ClientModsScreen::apply_mod_setting(std::string_view mod, std::string_view setting,
                                                               const defs::ConfigValue& value) {
    // Must precede the lookups below, so that the offer check and the declaration reflect the
    // present session.
    refresh_entries();
    if (offered_component(*offered_, mod) != nullptr) return "This session's mod settings are set by the server.";
    const defs::Config* config = declared_setting(mod, setting);
    if (config == nullptr) return "Setting is no longer available.";
    auto checked = defs::check_client_config_value(config->schema, value);
    if (!checked.ok()) return "Choose " + config_schema_hint(config->schema) + ".";
    settings::Policy next = host_.client_mod_policy();
    // The grant is looked up in the copy, so the edits below do not touch the policy in use until
    // the save succeeds.
    settings::Grant* grant = grant_with_hash(next, mod);
    if (grant == nullptr) return "Approve the mod first.";
    // A default is never stored (two NaN floats are never equal, so a NaN is).
    if (*checked == defs::client_schema_default(config->schema)) {
        // Erasing a setting that was not stored does nothing, so choosing the default twice does
        // no harm.
        grant->config.erase(std::string(setting));
    } else {
        grant->config.insert_or_assign(std::string(setting), std::move(*checked));
    }
    if (auto refused = save_client_mod_policy(next)) return refused;
    host_.set_status("Saved \u2022 applies on your next join");
    build_mods_screen();
    return std::nullopt;
}

std::optional<std::string> ClientModsScreen::edit_setting(const std::string& mod, const std::string& setting,
                                                          int step) {
    const defs::Config* config = declared_setting(mod, setting);
    if (config == nullptr) return "Missing setting schema.";
    const std::optional<defs::ConfigValue> current = current_mod_setting(mod, setting);
    if (!current) return "Missing setting value.";
    // Enter counts as a step forward for switches and enums; numbers treat Enter apart and open
    // the editor.
    const int s = step == 0 ? 1 : step;
    const auto& held = current->held;
    const Schema::Variant& schema = config->schema.variant;
    const auto open_editor = [&]() -> std::optional<std::string> {
        edit_mod_text(ModTextTarget{ModTextTarget::Kind::SettingValue, mod, setting});
        return std::nullopt;
    };
    // Schema and held value must both fit. A value of another type falls through to the typed
    // editor at the end. Left and Right both flip the switch.
    if (std::holds_alternative<Schema::Bool>(schema) && std::holds_alternative<bool>(held)) {
        return apply_mod_setting(mod, setting, value_of(!std::get<bool>(held)));
    }
    if (const auto* e = std::get_if<Schema::Enum>(&schema); e && std::holds_alternative<std::string>(held)) {
        // A schema without values cannot be stepped.
        if (e->values.empty()) return "Missing setting schema.";
        const auto found = std::find(e->values.begin(), e->values.end(), std::get<std::string>(held));
        const auto count = static_cast<std::int64_t>(e->values.size());
        // A value that is not among the choices counts as the first one, so Right moves on to the
        // second.
        const std::int64_t at = found == e->values.end() ? 0 : found - e->values.begin();
        // Wraps at both ends. The added count is needed because % keeps the sign: with 3 values,
        // Left from 0 gives -1, then 2, and Right from 2 gives 0.
        const std::int64_t next = ((at + s) % count + count) % count;
        return apply_mod_setting(mod, setting, value_of(e->values[static_cast<std::size_t>(next)]));
    }
    if (std::holds_alternative<std::int64_t>(held) &&
        (std::holds_alternative<Schema::Integer>(schema) || std::holds_alternative<Schema::AutoInteger>(schema))) {
        if (step == 0) return open_editor();
        const auto [min, max] = std::holds_alternative<Schema::Integer>(schema)
                                    ? std::pair{std::get<Schema::Integer>(schema).min, std::get<Schema::Integer>(schema).max}
                                    : std::pair{std::get<Schema::AutoInteger>(schema).min,
                                                std::get<Schema::AutoInteger>(schema).max};
        // Refused here because step_integer clamps, and std::clamp is undefined for a minimum
        // above the maximum.
        if (min > max) return "Missing setting schema.";
        return apply_mod_setting(mod, setting, value_of(step_integer(std::get<std::int64_t>(held), s, min, max)));
    }
    if (const auto* f = std::get_if<Schema::Float>(&schema); f && std::holds_alternative<double>(held)) {
        if (step == 0) return open_editor();
        // Written as a negation so that NaN bounds are refused too; min > max would be false for
        // them.
        if (!(f->min <= f->max)) return "Missing setting schema.";
        return apply_mod_setting(mod, setting, value_of(step_float(std::get<double>(held), s, f->min, f->max)));
    }
    if (std::holds_alternative<Schema::List>(schema) && std::holds_alternative<std::vector<std::string>>(held)) {
        if (step != 0) return std::nullopt;
        // The draft is filled before the page is shown, because showing it builds the rows from
        // choices_.
        choices_ = std::get<std::vector<std::string>>(held);
        ModsPage choices;
        choices.kind = ModsPageKind::Choices;
        choices.mod = mod;
        choices.setting = setting;
        show_client_mods(std::move(choices));
        host_.set_status(config_schema_hint(config->schema));
        return std::nullopt;
    }
    if (std::holds_alternative<Schema::Dictionary>(schema)) {
        if (step != 0) return std::nullopt;
        ModsPage dictionary;
        dictionary.kind = ModsPageKind::Dictionary;
        dictionary.mod = mod;
        dictionary.setting = setting;
        show_client_mods(std::move(dictionary));
        return std::nullopt;
    }
    // Reached by strings and by values whose type does not fit their schema: Enter opens the
    // editor, Left and Right do nothing.
    if (step != 0) return std::nullopt;
    return open_editor();
}

std::optional<std::string> ClientModsScreen::save_choices() {
    if (page_.kind != ModsPageKind::Choices) return std::nullopt;
    const ModsPage page = page_;
    // On refusal the page and the draft stay, so the player can come back and change the choices.
    if (auto refused = apply_mod_setting(page.mod, page.setting, value_of(choices_))) return refused;
    ModsPage settings_page;
    settings_page.kind = ModsPageKind::Settings;
    settings_page.mod = page.mod;
    show_client_mods(std::move(settings_page));
    return std::nullopt;
}

std::optional<std::string> ClientModsScreen::restore_defaults(const std::string& mod) {
    settings::Policy next = host_.client_mod_policy();
    for (settings::Grant& g : next.grants) {
        // An empty config is how defaults are stored: current_mod_setting then falls back to the
        // schema for each setting. Selection and approval are untouched.
        if (g.hash == mod) g.config.clear();
    }
    if (auto refused = save_client_mod_policy(next)) return refused;
    build_mods_screen();
    host_.set_status("Mod defaults restored \u2022 applies on next join");
    return std::nullopt;
}

void ClientModsScreen::open_entry_page(const ModsPage& page) {
    // Both drafts are reset before the page shows, so nothing remains of an entry edited earlier.
    // A new entry starts with an empty key and value, and so does the value of a key no longer in
    // the dictionary.
    entry_key_ = page.old_key.value_or(std::string());
    entry_value_.clear();
    if (page.old_key) {
        if (auto value = current_mod_setting(page.mod, page.setting)) {
            if (const auto* dictionary = std::get_if<defs::ConfigDictionary>(&value->held)) {
                if (auto it = dictionary->find(*page.old_key); it != dictionary->end()) entry_value_ = it->second;
            }
        }
    }
    show_client_mods(page);
}

std::optional<std::string> ClientModsScreen::store_entry(bool save) {
    if (page_.kind != ModsPageKind::Entry) return std::nullopt;
    const ModsPage page = page_;
    const std::optional<defs::ConfigValue> current = current_mod_setting(page.mod, page.setting);
    const auto* held = current ? std::get_if<defs::ConfigDictionary>(&current->held) : nullptr;
    if (held == nullptr) return "Missing dictionary setting.";
    // Only a new or renamed key can clash. With keys a and b, renaming a to b is refused, as it
    // would overwrite b's value; saving a under its own key is not.
    if (save && (!page.old_key || entry_key_ != *page.old_key) && held->contains(entry_key_)) {
        return "That key already exists.";
    }
    defs::ConfigDictionary next = *held;
    // The old key goes first, so a rename leaves no second entry: from a=1, b=2, editing a into
    // c=3 gives b=2, c=3. With save false this erasure is the whole change.
    if (page.old_key) next.erase(*page.old_key);
    if (save) next.insert_or_assign(entry_key_, entry_value_);
    // The whole dictionary is stored as one value, so the schema check covers the other entries as
    // well as this one.
    if (auto refused = apply_mod_setting(page.mod, page.setting, value_of(std::move(next)))) return refused;
    ModsPage dictionary;
    dictionary.kind = ModsPageKind::Dictionary;
    dictionary.mod = page.mod;
    dictionary.setting = page.setting;
    show_client_mods(std::move(dictionary));
    return std::nullopt;
}

void ClientModsScreen::edit_mod_text(const ModTextTarget& target) {
    std::string text;
    std::size_t limit = kDefaultFieldLimit;
    std::string prompt;
    switch (target.kind) {
        case ModTextTarget::Kind::SettingValue: {
            const defs::Config* config = declared_setting(target.mod, target.setting);
            if (config == nullptr) return;
            if (auto value = current_mod_setting(target.mod, target.setting)) text = config_value_label(*value);
            // A string schema sets its own byte limit; other settings, such as numbers, keep the
            // default one.
            if (const auto* s = std::get_if<Schema::String>(&config->schema.variant)) {
                limit = static_cast<std::size_t>(s->max_bytes);
            }
            prompt = config_schema_hint(config->schema);
            break;
        }
        case ModTextTarget::Kind::EntryKey:
        case ModTextTarget::Kind::EntryValue: {
            // Entry texts take their mod and setting from the page, not from the target, so they
            // can be edited on an Entry page only.
            if (page_.kind != ModsPageKind::Entry) return;
            const defs::Config* config = declared_setting(page_.mod, page_.setting);
            const auto* d = config != nullptr ? std::get_if<Schema::Dictionary>(&config->schema.variant) : nullptr;
            if (d == nullptr) return;
            const bool key = target.kind == ModTextTarget::Kind::EntryKey;
            text = key ? entry_key_ : entry_value_;
            limit = static_cast<std::size_t>(key ? d->key_max_bytes : d->value_max_bytes);
            prompt = d->purpose;
            break;
        }
        case ModTextTarget::Kind::FolderPath:
            text = folder_ ? folder_->string() : std::string();
            limit = kPathFieldLimit;
            prompt = "Folder or client .wasm file path";
            break;
    }
    // Set once the checks above have passed; an early return leaves the present screen and target
    // as they were.
    text_target_ = target;
    field_limit_ = limit;
    // A text-entry screen: the switch keeps the text set after it.
    host_.set_screen(ui::Screen::ModText);
    host_.set_edit_text(text);
    // Comes after the switch, which would clear the prompt.
    host_.set_status(std::move(prompt));
}

void ClientModsScreen::commit_mod_text() {
    if (!text_target_) return;
    refresh_entries();
    const ModTextTarget target = *text_target_;
    const std::string typed = host_.edit_text();
    switch (target.kind) {
        // Typed keys and values go to the drafts only; the dictionary changes when store_entry
        // runs.
        case ModTextTarget::Kind::EntryKey: entry_key_ = typed; break;
        case ModTextTarget::Kind::EntryValue: entry_value_ = typed; break;
        case ModTextTarget::Kind::FolderPath:
            if (auto message = browse(typed)) {
                host_.set_status(std::move(*message));
                return;
            }
            break;
        case ModTextTarget::Kind::SettingValue: {
            const defs::Config* config = declared_setting(target.mod, target.setting);
            if (config == nullptr) {
                host_.set_status("Missing setting schema.");
                return;
            }
            // Text that does not parse keeps the editor open with what was typed, so it can be
            // corrected. The same goes for a value refused below.
            auto parsed = parse_mod_setting_text(config->schema, typed);
            if (!parsed.ok()) {
                host_.set_status(parsed.error().message());
                return;
            }
            if (auto refused = apply_mod_setting(target.mod, target.setting, *parsed)) {
                host_.set_status(std::move(*refused));
                return;
            }
            break;
        }
    }
    // Reached once the text was accepted. page_ was not changed by typing, so the page the editor
    // was opened from comes back, rebuilt with the new text or value.
    text_target_.reset();
    host_.set_screen(ui::Screen::ClientMods);
    build_mods_screen();
}

}  // namespace tovek::frontend
