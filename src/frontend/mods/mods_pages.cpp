/*
 * Builds the mod screens as plain rows, each carrying the action it stands for; nothing is carried
 * out here. A page value names the screen and its mod and setting, and the view supplies the state
 * to show, through pointers that are dereferenced unchecked and so must be set for the page being
 * built. Pages that show whether a mod will run resolve the whole selection again, so their rows
 * follow the current policy. A mod that has vanished from the entries leaves a shorter page, still
 * closed by a way back.
 */
#include "frontend/mods/mods_pages.hpp"

#include <algorithm>
#include <map>
#include <span>

#include "defs/client_mod_checks.hpp"
#include "frontend/mods/mod_texts.hpp"
#include "frontend/screens/list_search.hpp"

namespace tovek::frontend {

namespace {

using Kind = ModsAction::Kind;

ModsAction action(Kind kind) {
    ModsAction a;
    a.kind = kind;
    return a;
}

ModsAction open(ModsPage page) {
    ModsAction a = action(Kind::Open);
    a.page = std::move(page);
    return a;
}

// Copies the names into the action, so it stays valid after the entries it was built from are
// rebuilt.
ModsAction for_mod(Kind kind, std::string_view mod, std::string_view setting = {}) {
    ModsAction a = action(kind);
    a.mod = std::string(mod);
    a.setting = std::string(setting);
    return a;
}

void push_mods_row(std::vector<ModsRow>& rows, std::string label, std::string detail, ModsAction a) {
    rows.push_back(ModsRow{std::move(label), std::move(detail), std::move(a)});
}

// Page lines as inert rows: a labelled line shows its text as the detail.
void push_line_rows(std::vector<ModsRow>& rows, const std::vector<ModLine>& lines) {
    for (const ModLine& line : lines) {
        if (line.label.empty()) {
            push_mods_row(rows, line.text, {}, action(Kind::Inert));
        } else {
            push_mods_row(rows, line.label, line.text, action(Kind::Inert));
        }
    }
}

// Uses the same wrapper as the detail lines, so notices and descriptions share one width.
void push_wrapped_rows(std::vector<ModsRow>& rows, std::string_view text) {
    std::vector<ModLine> lines;
    push_wrapped_text(lines, text);
    push_line_rows(rows, lines);
}

bool offered_key(const ModsView& view, std::string_view key) {
    return std::any_of(view.offered->begin(), view.offered->end(),
                       [&](const defs::Component& c) { return c.hash == key; });
}

// Tells whether the resolved plan contains the file. `required` is written only when it is found,
// so the caller has to initialise it. A failed resolution counts as not included.
bool included(const core::Result<defs::ClientPlan>& resolution, std::string_view key, bool* required = nullptr) {
    if (!resolution.ok()) return false;
    for (const defs::Component& c : resolution->components) {
        if (c.hash != key) continue;
        if (required != nullptr) *required = c.required;
        return true;
    }
    return false;
}

void list_rows(std::vector<ModsRow>& rows, const ModsView& view) {
    push_mods_row(rows, "Add mod\u2026", "WASM file", action(Kind::Import));
    const auto& entries = *view.entries;
    // Resolved once for the whole list, not once per row.
    const auto resolution = resolve_client_mod_selection(*view.policy, entries, *view.offered);
    // The keys are views into the ids of the entries, which outlive this map.
    std::map<std::string_view, std::size_t> id_counts;
    for (const ClientModRow& e : entries) ++id_counts[e.id];
    for (const ClientModRow& e : entries) {
        const bool approved = mod_approved(*view.policy, e.hash);
        const bool selected = view.policy->selected.contains(e.hash);
        std::string detail;
        // The first match wins, from most to least pressing. A required mod with a broken file
        // reads "File unavailable", and a selected offer without a grant still reads as not
        // approved.
        if (e.problem) {
            detail = "File unavailable";
        } else if (e.required) {
            detail = approved ? "Required" : "Required \u2022 needs approval";
        } else if (!approved) {
            detail = "Server offer \u2022 not approved";
        } else if (selected) {
            // The selection resolves or fails as a whole, so one faulty mod marks each selected
            // row that gets this far.
            detail = resolution.ok() ? "On" : "On \u2022 needs attention";
        } else if (resolution.ok() && !resolution->components.empty() && included(resolution, e.hash)) {
            // Neither selected nor required, yet part of the plan.
            detail = "Dependency";
        } else {
            detail = "Off";
        }
        std::string label = mod_entry_label(e);
        // Versions sharing an id could look alike, so each gets the first 8 characters of its hash
        // after the prefix: "sha256:1a2b3c4d5e6f" adds "1a2b3c4d". A mod with a unique id stays
        // unmarked.
        if (id_counts[e.id] > 1) {
            constexpr std::string_view kPrefix = "sha256:";
            const std::string_view hex = std::string_view(e.hash).starts_with(kPrefix)
                                             ? std::string_view(e.hash).substr(kPrefix.size())
                                             : std::string_view(e.hash);
            label += " \u2022 " + std::string(hex.substr(0, 8));
        }
        push_mods_row(rows, std::move(label), std::move(detail), open(page_of(ModsPageKind::Details, e.hash)));
    }
}

// Shows whether the mod will run, then links to its other pages. With no matching entry it adds
// nothing, which leaves only the Back row.
void details_rows(std::vector<ModsRow>& rows, const ModsPage& page, const ModsView& view) {
    const ClientModRow* e = find_mod_entry(*view.entries, page.mod);
    if (e == nullptr) return;
    const bool approved = mod_approved(*view.policy, e->hash);
    const bool selected = view.policy->selected.contains(e->hash);
    const auto resolution = resolve_client_mod_selection(*view.policy, *view.entries, *view.offered);
    // Starts false because the lookup leaves it untouched when the plan failed or lacks this file.
    bool required_by_plan = false;
    const bool in_plan = included(resolution, e->hash, &required_by_plan);
    if (!approved) {
        push_mods_row(rows, "Use on next join", "Needs independent approval", action(Kind::Inert));
    } else if (e->required) {
        push_mods_row(rows, "Use on next join", "Required by server", action(Kind::Inert));
    } else if (!selected && in_plan && !required_by_plan) {
        // Inert because switching it here would not stop it: another mod pulls it in. Once the
        // player selects it as well, the toggle below appears and changes only that selection.
        push_mods_row(rows, "Use on next join", "Used by another mod", action(Kind::Inert));
    } else {
        push_mods_row(rows, "Use on next join", selected ? "On" : "Off", for_mod(Kind::ToggleUse, e->hash));
    }
    // A mod that declares no settings gets no link to an empty page.
    if (e->declaration && !e->declaration->config.empty()) {
        push_mods_row(rows, "Settings", e->offered ? "Set by server" : "",
                      open(page_of(ModsPageKind::Settings, e->hash)));
    }
    push_mods_row(rows, "About & permissions", {}, open(page_of(ModsPageKind::About, e->hash)));
    // An approved mod with a problem gets both this row and the removal below, so the file can be
    // replaced or the grant dropped.
    if (!approved || e->problem) push_mods_row(rows, "Import independent WASM file\u2026", {}, action(Kind::Import));
    if (approved) push_mods_row(rows, "Remove approval & local copy", {}, for_mod(Kind::Remove, e->hash));
}

void about_rows(std::vector<ModsRow>& rows, const ModsPage& page, const ModsView& view) {
    const ClientModRow* e = find_mod_entry(*view.entries, page.mod);
    std::vector<ModLine> lines;
    const bool offered = e != nullptr && e->offered;
    // Passes the page's own key, so the identity is shown even when no entry matches it.
    mod_detail_lines(lines, e != nullptr ? e->declaration : std::nullopt, page.mod,
                     offered ? "Offered by this server" : "Imported file");
    push_line_rows(rows, lines);
    if (e != nullptr && e->problem) push_wrapped_rows(rows, *e->problem);
    if (!mod_approved(*view.policy, page.mod)) {
        push_wrapped_rows(rows, "Not approved. Import this exact WASM from a source you trust. A server offer is not "
                                "permission to run code.");
    }
    // Concerns the whole selection, so the message can name a different mod from the one on this
    // page.
    const auto resolution = resolve_client_mod_selection(*view.policy, *view.entries, *view.offered);
    if (!resolution.ok()) push_wrapped_rows(rows, resolution.error().message());
}

void settings_rows(std::vector<ModsRow>& rows, const ModsPage& page, const ModsView& view) {
    const ClientModRow* e = find_mod_entry(*view.entries, page.mod);
    if (e == nullptr || !e->declaration) return;
    // Editing needs a grant, because that is where the player's settings are kept. For an offered
    // file the server's settings apply, so the rows are only shown.
    const bool editable = mod_approved(*view.policy, e->hash) && !offered_key(view, e->hash);
    for (const defs::Config& config : e->declaration->config) {
        std::optional<defs::ConfigValue> value = view.current(e->hash, config.name);
        // A setting the player has not changed shows the default its schema gives.
        if (!value) value = defs::client_schema_default(config.schema);
        push_mods_row(rows, readable_mod_name(config.name), config_value_label(*value),
                      editable ? for_mod(Kind::EditSetting, e->hash, config.name) : action(Kind::Inert));
    }
    if (editable) push_mods_row(rows, "Restore mod defaults", {}, for_mod(Kind::RestoreDefaults, e->hash));
}

// Shows the choices being edited, which need not be saved yet. Without a matching list schema only
// the save and back rows appear.
void choices_rows(std::vector<ModsRow>& rows, const ModsPage& page, const ModsView& view) {
    const ClientModRow* e = find_mod_entry(*view.entries, page.mod);
    const defs::Config* config = e != nullptr ? find_mod_setting(*e, page.setting) : nullptr;
    const auto* list = config != nullptr ? std::get_if<defs::ClientConfigSchema::List>(&config->schema.variant) : nullptr;
    if (list != nullptr) {
        for (const std::string& value : list->values) {
            // Rows follow the order of the declared values, not the order in which they were
            // picked, so toggling does not move them.
            const bool on = std::find(view.choices->begin(), view.choices->end(), value) != view.choices->end();
            ModsAction a = action(Kind::ToggleChoice);
            // The raw value goes into the action; the label is only its readable form and could
            // not be matched against the schema.
            a.value = value;
            push_mods_row(rows, readable_mod_name(value), on ? "On" : "Off", std::move(a));
        }
    }
    push_mods_row(rows, "Save choices", {}, action(Kind::SaveChoices));
}

void dictionary_rows(std::vector<ModsRow>& rows, const ModsPage& page, const ModsView& view) {
    const std::optional<defs::ConfigValue> value = view.current(page.mod, page.setting);
    if (value) {
        // A missing value, or one of another type, leaves just the row for adding an entry.
        if (const auto* dictionary = std::get_if<defs::ConfigDictionary>(&value->held)) {
            for (const auto& [key, text] : *dictionary) {
                ModsPage entry = page_of(ModsPageKind::Entry, page.mod, page.setting);
                // Marks the page as editing an existing entry. The key as it was is kept apart
                // from the typed one, so a renamed entry can still be traced.
                entry.old_key = key;
                push_mods_row(rows, key, text, open(std::move(entry)));
            }
        }
    }
    push_mods_row(rows, "Add entry\u2026", {}, open(page_of(ModsPageKind::Entry, page.mod, page.setting)));
}

// Both text rows use the same action kind and differ only in their target, which says which field
// the typed text belongs to.
void entry_rows(std::vector<ModsRow>& rows, const ModsPage& page, const ModsView& view) {
    ModsAction key = action(Kind::EditText);
    key.text = ModTextTarget::Kind::EntryKey;
    ModsAction value = action(Kind::EditText);
    value.text = ModTextTarget::Kind::EntryValue;
    push_mods_row(rows, "Key", std::string(view.entry_key), std::move(key));
    push_mods_row(rows, "Value", std::string(view.entry_value), std::move(value));
    push_mods_row(rows, "Save entry", {}, action(Kind::SaveEntry));
    // A new entry has no old key, so there is nothing to remove yet.
    if (page.old_key) push_mods_row(rows, "Remove entry", {}, action(Kind::RemoveEntry));
}

void review_rows(std::vector<ModsRow>& rows, const ModsView& view) {
    // The view points to an optional candidate. When it is empty the page is left with its Cancel
    // row alone.
    if (!view.review->has_value()) return;
    const ModCandidate& candidate = **view.review;
    std::vector<ModLine> lines;
    mod_detail_lines(lines, candidate.declaration, candidate.hash, candidate.label);
    push_line_rows(rows, lines);
    push_wrapped_rows(rows, "Only approve files obtained from a source you trust. Approval applies to this exact file; "
                            "changed files need new approval.");
    // The detail says what approval does to the selection: it stays as it is, so a file approved
    // before keeps its choice and a new one starts off.
    push_mods_row(rows, "Approve permissions & add",
                  mod_approved(*view.policy, candidate.hash) ? "Keeps current choice" : "Off unless required",
                  action(Kind::Approve));
}

void folder_rows(std::vector<ModsRow>& rows, const ModsView& view) {
    ModsAction edit = action(Kind::EditText);
    edit.text = ModTextTarget::Kind::FolderPath;
    const auto& folder = *view.folder;
    push_mods_row(rows, "Folder / file path\u2026", folder ? folder->string() : std::string(), std::move(edit));
    // The root is its own parent, so comparing the two hides the row there; "/" would otherwise
    // lead to itself. A bare relative name has no parent path and gets no row either.
    if (folder && folder->has_parent_path() && folder->parent_path() != *folder) {
        ModsAction up = action(Kind::Browse);
        up.path = folder->parent_path();
        push_mods_row(rows, "Parent folder", {}, std::move(up));
    }
    // Folders and files carry the same action, so whoever handles it has to tell them apart by the
    // path.
    for (const ModFolderEntry& item : *view.folder_items) {
        ModsAction browse = action(Kind::Browse);
        browse.path = item.path;
        push_mods_row(rows, item.label, {}, std::move(browse));
    }
}

}  // namespace

// Sets only the kind, mod and setting. An old key, a message or a page to return to must be added
// by the caller.
ModsPage page_of(ModsPageKind kind, std::string_view mod, std::string_view setting) {
    ModsPage p;
    p.kind = kind;
    p.mod = std::string(mod);
    p.setting = std::string(setting);
    return p;
}

// For display only: "hud_scale" becomes "Hud scale". Just a leading ASCII letter is raised, so
// other scripts pass through unchanged.
std::string readable_mod_name(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '_', ' ');
    if (!out.empty() && out.front() >= 'a' && out.front() <= 'z') out.front() = static_cast<char>(out.front() - 'a' + 'A');
    return out;
}

// Falls back to the id while no declaration is known, as for a grant whose file is missing.
std::string mod_entry_label(const ClientModRow& entry) {
    return entry.declaration ? entry.declaration->label : entry.id;
}

// The result points into `entries` and is valid only while that vector stays unchanged.
const ClientModRow* find_mod_entry(const std::vector<ClientModRow>& entries, std::string_view key) {
    for (const ClientModRow& e : entries) {
        if (e.hash == key) return &e;
    }
    return nullptr;
}

// Null both when the mod has no declaration and when the name is not declared, so callers need one
// check.
const defs::Config* find_mod_setting(const ClientModRow& entry, std::string_view setting) {
    if (!entry.declaration) return nullptr;
    return find_named(std::span<const defs::Config>(entry.declaration->config), setting);
}

// Approval is the existence of a grant for this exact hash. A changed file has another hash and so
// is not approved, even under the same id.
bool mod_approved(const settings::Policy& policy, std::string_view key) {
    return grant_with_hash(policy, key) != nullptr;
}

std::string mods_page_title(const ModsPage& page, const std::vector<ClientModRow>& entries) {
    switch (page.kind) {
        case ModsPageKind::List: return "CLIENT MODS";
        case ModsPageKind::Details: {
            const ClientModRow* e = find_mod_entry(entries, page.mod);
            return e != nullptr ? mod_entry_label(*e) : "CLIENT MOD";
        }
        case ModsPageKind::About: return "ABOUT THIS MOD";
        case ModsPageKind::Settings: return "MOD SETTINGS";
        case ModsPageKind::Choices:
        case ModsPageKind::Dictionary: return readable_mod_name(page.setting);
        case ModsPageKind::Entry: return "MOD SETTING ENTRY";
        case ModsPageKind::Review: return "REVIEW CLIENT MOD";
        case ModsPageKind::Attention: return "MOD NEEDS ATTENTION";
        case ModsPageKind::Folder: return "ADD CLIENT MOD";
    }
    // Reached only by a value outside the listed kinds. With no default case, compilers can warn
    // when a new kind is not handled.
    return {};
}

// Sends the page to its builder and adds the closing row itself, so the builders must not add one.
std::vector<ModsRow> build_mods_rows(const ModsPage& page, const ModsView& view) {
    std::vector<ModsRow> rows;
    switch (page.kind) {
        case ModsPageKind::List: list_rows(rows, view); break;
        case ModsPageKind::Details: details_rows(rows, page, view); break;
        case ModsPageKind::About: about_rows(rows, page, view); break;
        case ModsPageKind::Settings: settings_rows(rows, page, view); break;
        case ModsPageKind::Choices: choices_rows(rows, page, view); break;
        case ModsPageKind::Dictionary: dictionary_rows(rows, page, view); break;
        case ModsPageKind::Entry: entry_rows(rows, page, view); break;
        case ModsPageKind::Review: review_rows(rows, view); break;
        case ModsPageKind::Attention: push_wrapped_rows(rows, page.message); break;
        case ModsPageKind::Folder: folder_rows(rows, view); break;
    }
    // Kept last and outside the switch, so a page whose mod or candidate is gone can still be
    // left.
    push_mods_row(rows, page.kind == ModsPageKind::Review ? "Cancel" : "Back", {}, action(Kind::Back));
    return rows;
}

// Works out the way back from the page alone, without a history: Entry leads to Dictionary, then
// Settings, Details and List, whose empty result means there is nothing above it.
std::optional<ModsPage> mods_parent_page(const ModsPage& page) {
    switch (page.kind) {
        case ModsPageKind::List: return std::nullopt;
        case ModsPageKind::Details:
        case ModsPageKind::Review:
        case ModsPageKind::Folder: return page_of(ModsPageKind::List);
        case ModsPageKind::About:
        case ModsPageKind::Settings: return page_of(ModsPageKind::Details, page.mod);
        case ModsPageKind::Choices:
        case ModsPageKind::Dictionary: return page_of(ModsPageKind::Settings, page.mod);
        // The setting must be passed on here, because the dictionary page looks up its value and
        // title by it. The settings page above lists them all and needs only the mod.
        case ModsPageKind::Entry: return page_of(ModsPageKind::Dictionary, page.mod, page.setting);
        case ModsPageKind::Attention:
            // A notice can appear over any page, so it carries its own return page; without one it
            // goes to the list.
            return page.back ? std::optional<ModsPage>(*page.back) : std::optional<ModsPage>(page_of(ModsPageKind::List));
    }
    return std::nullopt;
}

}  // namespace tovek::frontend
