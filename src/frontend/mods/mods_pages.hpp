#pragma once
// The pages of the client-mods screen and the rows each shows: the list of
// mods with their statuses, one mod's details, about and settings pages,
// the three nested setting editors, the review of a file about to be
// approved, the folder chooser and the attention page. Every page is a
// title and a list of rows (label, detail, action); the rows follow from
// the state given here alone, so building them reads no file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "defs/client_components.hpp"
#include "defs/client_config.hpp"
#include "frontend/mods/mod_files.hpp"
#include "frontend/mods/mod_review.hpp"
#include "settings/client_policy.hpp"

namespace tovek::frontend {

// In the order the key handler numbers them (it steps values on the
// Details, Settings, Choices and Entry pages).
enum class ModsPageKind : std::uint8_t {
    List, Details, About, Settings, Choices, Dictionary, Entry, Review, Attention, Folder
};

// A page and what it shows: a mod by its key, a setting by its declared
// name, the dictionary key an Entry page edits (none: a new entry), the
// Attention page's message and the page Back returns to from it.
struct ModsPage {
    ModsPageKind kind = ModsPageKind::List;
    std::string mod;
    std::string setting;
    std::optional<std::string> old_key;
    std::string message;
    std::shared_ptr<const ModsPage> back;
};

// A page of `kind` about `mod` (and one of its settings), with no way back.
ModsPage page_of(ModsPageKind kind, std::string_view mod = {}, std::string_view setting = {});

// What the ModText screen edits.
struct ModTextTarget {
    enum class Kind : std::uint8_t { SettingValue, EntryKey, EntryValue, FolderPath };
    Kind kind = Kind::SettingValue;
    std::string mod;
    std::string setting;
};

struct ModsAction {
    enum class Kind : std::uint8_t {
        Inert, Back, Open, Import, Approve, ToggleUse, Remove, EditSetting, ToggleChoice, SaveChoices,
        RestoreDefaults, EditText, SaveEntry, RemoveEntry, Browse
    };
    Kind kind = Kind::Inert;
    ModsPage page;                   // Open
    std::string mod;                 // ToggleUse, Remove, EditSetting, RestoreDefaults
    std::string setting;             // EditSetting
    std::string value;               // ToggleChoice
    ModTextTarget::Kind text = ModTextTarget::Kind::SettingValue;  // EditText
    std::filesystem::path path;      // Browse
};

struct ModsRow {
    std::string label;
    std::string detail;
    ModsAction action;
};

// Everything a page's rows follow from.
struct ModsView {
    const settings::Policy* policy = nullptr;
    const std::vector<defs::Component>* offered = nullptr;
    const std::vector<ClientModRow>* entries = nullptr;
    const std::optional<ModCandidate>* review = nullptr;
    const std::vector<std::string>* choices = nullptr;
    std::string_view entry_key;
    std::string_view entry_value;
    const std::optional<std::filesystem::path>* folder = nullptr;
    const std::vector<ModFolderEntry>* folder_items = nullptr;
    // A setting's current value: the server's, the player's, or the default.
    std::function<std::optional<defs::ConfigValue>(std::string_view mod, std::string_view setting)> current;
};

// "_" as spaces and a leading ASCII lower-case letter in upper case.
std::string readable_mod_name(std::string_view name);
// The declaration's label when known, else the id.
std::string mod_entry_label(const ClientModRow& entry);
const ClientModRow* find_mod_entry(const std::vector<ClientModRow>& entries, std::string_view key);
const defs::Config* find_mod_setting(const ClientModRow& entry, std::string_view setting);
bool mod_approved(const settings::Policy& policy, std::string_view key);

// The page's title; "CLIENT MOD" for the details of a mod no longer listed.
std::string mods_page_title(const ModsPage& page, const std::vector<ClientModRow>& entries);
// The page's rows, the last one always Back ("Cancel" on the Review page).
std::vector<ModsRow> build_mods_rows(const ModsPage& page, const ModsView& view);
// The page Back leads to; none from the List page (it leaves the screen).
std::optional<ModsPage> mods_parent_page(const ModsPage& page);

}  // namespace tovek::frontend
