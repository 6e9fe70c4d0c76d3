#pragma once
// The client-mods screen as the player works it: the page shown and its
// rows, the row actions (approval, use on next join, removal, the folder
// chooser, the setting editors), the typed-text editor and the one mod-file
// job whose result the idle step applies. Everything runs on the interface
// thread; files are read and written by the job's worker only. The
// application implements ClientModsHost for what lies outside the screen.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "defs/client_components.hpp"
#include "frontend/mods/mod_files.hpp"
#include "frontend/mods/mod_review.hpp"
#include "frontend/mods/mods_pages.hpp"
#include "settings/client_policy.hpp"
#include "ui/interface_state.hpp"

namespace tovek::frontend {

class ClientModsHost {
public:
    virtual ~ClientModsHost() = default;
    virtual const settings::Policy& client_mod_policy() const = 0;
    // Writes the settings with this policy and, only once written, adopts
    // them; the writer's text when the write failed.
    virtual std::optional<std::string> write_client_mod_policy(const settings::Policy& policy) = 0;
    // The client mods the current session's server offers, shared with the
    // session rather than copied (none without one).
    virtual std::shared_ptr<const std::vector<defs::Component>> offered_client_mods() const { return nullptr; }
    virtual std::optional<std::filesystem::path> settings_file() const { return std::nullopt; }
    // Where the folder chooser starts when it has shown no folder yet.
    virtual std::optional<std::filesystem::path> user_profile() const { return std::nullopt; }
    virtual ui::Screen screen() const = 0;
    // The interface's screen switch: the selection back to the first row,
    // the status line and the edit field cleared.
    virtual void set_screen(ui::Screen screen) = 0;
    virtual std::uint64_t selected_row() const = 0;
    virtual void set_status(std::string text) = 0;
    virtual std::string edit_text() const = 0;
    // The edit field's text with the caret at its end.
    virtual void set_edit_text(std::string_view text) = 0;
    virtual ModFileJob start_job(std::function<ModFileResult()> work) { return ModFileJob::start(std::move(work)); }
};

class ClientModsScreen {
public:
    explicit ClientModsScreen(ClientModsHost& host) : host_(host) {}

    const std::string& title() const noexcept { return title_; }
    const std::vector<ModsRow>& rows() const noexcept { return rows_; }
    const ModsPage& page() const noexcept { return page_; }
    const std::optional<ModTextTarget>& text_target() const noexcept { return text_target_; }
    std::size_t field_limit() const noexcept { return field_limit_; }
    bool job_running() const noexcept { return job_.active(); }
    const ModLibrary& library() const noexcept { return library_; }

    // The Settings screen's entry: the List page, and the read of the mod
    // descriptions when no job runs.
    void open();
    void build_mods_screen();
    void show_client_mods(ModsPage page);
    void push_mods_view(std::string message);
    void mods_back();
    // Step 0 for Enter or a click, -1 or +1 for Left or Right.
    void activate_mod_row(int step);
    std::optional<std::string> run_mod_action(const ModsAction& action, int step);
    // A file dropped on the window while a client-mods screen shows: read
    // for review, unless a job runs.
    void take_dropped_file(const std::filesystem::path& path);
    // Enter on the ModText screen.
    void commit_mod_text();
    // The idle step: lets go of the offers of a session that has ended, and
    // applies the job's result once it came.
    void poll_job();

    // Settings.
    std::optional<defs::ConfigValue> current_mod_setting(std::string_view mod, std::string_view setting) const;
    std::optional<std::string> apply_mod_setting(std::string_view mod, std::string_view setting,
                                                 const defs::ConfigValue& value);
    std::optional<std::string> save_client_mod_policy(const settings::Policy& policy);
    void edit_mod_text(const ModTextTarget& target);

private:
    bool on_mods_screens() const;
    // The session's offers and the entries they give with the policy and the library.
    void refresh_entries();
    // Drops the offers the host no longer gives.
    void let_go_of_ended_offers();
    ModsView view() const;
    void start_job(std::function<ModFileResult()> work);
    void apply_result(ModFileResult result);
    std::optional<std::string> import();
    std::optional<std::string> browse(const std::filesystem::path& path);
    std::optional<std::string> approve();
    std::optional<std::string> toggle_use(const std::string& mod);
    std::optional<std::string> remove(const std::string& mod);
    std::optional<std::string> edit_setting(const std::string& mod, const std::string& setting, int step);
    std::optional<std::string> save_choices();
    std::optional<std::string> restore_defaults(const std::string& mod);
    std::optional<std::string> store_entry(bool save);
    void open_entry_page(const ModsPage& page);
    const defs::Config* declared_setting(std::string_view mod, std::string_view setting) const;

    ClientModsHost& host_;
    ModsPage page_;
    std::shared_ptr<const std::vector<defs::Component>> offered_ = std::make_shared<const std::vector<defs::Component>>();
    std::vector<ClientModRow> entries_;
    std::string title_;
    std::vector<ModsRow> rows_;
    std::optional<ModCandidate> review_;
    std::string entry_key_;
    std::string entry_value_;
    std::vector<std::string> choices_;
    std::optional<std::filesystem::path> folder_;
    std::vector<ModFolderEntry> folder_items_;
    ModFileJob job_;
    bool result_may_navigate_ = false;
    std::optional<ModTextTarget> text_target_;
    std::size_t field_limit_ = 0;
    ModLibrary library_;
};

}  // namespace tovek::frontend
