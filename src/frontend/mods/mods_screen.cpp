// The client-mods screen's pages and navigation, the import and approval of
// mod files, use on next join and removal, and the results of the mod-file
// job. The setting editors are in mods_settings.cpp.

#include "frontend/mods/mods_screen.hpp"

#include <algorithm>
#include <system_error>

namespace tovek::frontend {

// Turns the selected row into a change of page, a saved policy or a job on a worker, and the job's
// result back into state and rows. activate_mod_row hands a row's action to run_mod_action, and a
// text returned from there becomes an Attention page. Results arrive through poll_job in
// apply_result, which moves to another page only while result_may_navigate_ holds. rows_ and
// title_ are a cache over the page, offers, library and drafts, so a change to those needs
// build_mods_screen afterwards. Status texts follow a screen switch, because the switch clears
// them.
bool ClientModsScreen::on_mods_screens() const {
    const ui::Screen screen = host_.screen();
    return screen == ui::Screen::ClientMods || screen == ui::Screen::ModText;
}

void ClientModsScreen::refresh_entries() {
    offered_ = host_.offered_client_mods();
    // Without a session the host gives null; an empty list takes its place, so the rest of the
    // class can dereference offered_ without a check.
    if (!offered_) offered_ = std::make_shared<const std::vector<defs::Component>>();
    entries_ = collect_client_mod_rows(host_.client_mod_policy(), *offered_, library_);
}

// The view borrows: its pointers and string views refer to members of this object, so it must be
// used before any of them changes. build_mods_screen passes it straight on and keeps no copy.
ModsView ClientModsScreen::view() const {
    ModsView v;
    v.policy = &host_.client_mod_policy();
    v.offered = offered_.get();
    v.entries = &entries_;
    v.review = &review_;
    v.choices = &choices_;
    v.entry_key = entry_key_;
    v.entry_value = entry_value_;
    v.folder = &folder_;
    v.folder_items = &folder_items_;
    v.current = [this](std::string_view mod, std::string_view setting) { return current_mod_setting(mod, setting); };
    return v;
}

void ClientModsScreen::build_mods_screen() {
    // Comes first, because the rows and the title are both derived from the entries it renews.
    refresh_entries();
    rows_ = build_mods_rows(page_, view());
    title_ = mods_page_title(page_, entries_);
}

void ClientModsScreen::open() {
    page_ = ModsPage{};
    host_.set_screen(ui::Screen::ClientMods);
    build_mods_screen();
    // A running job is kept, since replacing it would lose its result, for example a stored file
    // whose grant is not yet in the policy.
    if (job_.active()) return;
    // The closure owns a copy of the policy, so the worker does not read the host's while the
    // interface thread may replace it.
    job_ = host_.start_job([policy = host_.client_mod_policy()] { return load_mod_library(policy); });
    host_.set_status("Reading mod descriptions\u2026");
}

void ClientModsScreen::show_client_mods(ModsPage page) {
    page_ = std::move(page);
    text_target_.reset();
    host_.set_screen(ui::Screen::ClientMods);
    build_mods_screen();
}

void ClientModsScreen::push_mods_view(std::string message) {
    ModsPage attention;
    attention.kind = ModsPageKind::Attention;
    attention.message = std::move(message);
    // Attention pages never nest: Back always reaches a page with content.
    attention.back = page_.kind == ModsPageKind::Attention && page_.back ? page_.back
                                                                          : std::make_shared<const ModsPage>(page_);
    show_client_mods(std::move(attention));
}

void ClientModsScreen::mods_back() {
    // Back withdraws the running job's leave to change the page; the job itself goes on and its
    // result is still applied.
    result_may_navigate_ = false;
    if (host_.screen() == ui::Screen::ModText) {
        text_target_.reset();
        host_.set_screen(ui::Screen::ClientMods);
        build_mods_screen();
        return;
    }
    const std::optional<ModsPage> parent = mods_parent_page(page_);
    // While a job runs the candidate must stay: a Stored result needs review_ to build the grant,
    // and without it the approval would be dropped.
    if (page_.kind == ModsPageKind::Review && !job_.active()) review_.reset();
    if (!parent) {
        host_.set_screen(ui::Screen::Settings);
        return;
    }
    show_client_mods(*parent);
}

void ClientModsScreen::activate_mod_row(int step) {
    const std::uint64_t selected = host_.selected_row();
    // The action is copied, because running it can rebuild rows_ and destroy the row it came from.
    // A selection past the last row gives the default action, which is Inert.
    const ModsAction action = selected < rows_.size() ? rows_[selected].action : ModsAction{};
    if (job_.active() && action.kind != ModsAction::Kind::Back) return;
    if (auto message = run_mod_action(action, step)) push_mods_view(std::move(*message));
}

std::optional<std::string> ClientModsScreen::run_mod_action(const ModsAction& action, int step) {
    using Kind = ModsAction::Kind;
    // Left and Right act on just these three kinds; on other rows they do nothing, so a stray
    // arrow key cannot remove a mod or approve a file.
    if (step != 0 && action.kind != Kind::ToggleUse && action.kind != Kind::EditSetting &&
        action.kind != Kind::ToggleChoice) {
        return std::nullopt;
    }
    // Renewed before the action is carried out, so checks such as the one for required mods see
    // the present offers and not those of the last build.
    refresh_entries();
    switch (action.kind) {
        case Kind::Inert: return std::nullopt;
        case Kind::Back: mods_back(); return std::nullopt;
        case Kind::Open:
            if (action.page.kind == ModsPageKind::Entry) {
                // An Entry page needs its key and value drafts filled before its rows are built,
                // which open_entry_page does.
                open_entry_page(action.page);
            } else {
                show_client_mods(action.page);
            }
            return std::nullopt;
        case Kind::Import: return import();
        case Kind::Approve: return approve();
        case Kind::ToggleUse: return toggle_use(action.mod);
        case Kind::Remove: return remove(action.mod);
        case Kind::Browse: return browse(action.path);
        case Kind::EditSetting: return edit_setting(action.mod, action.setting, step);
        case Kind::ToggleChoice: {
            // Changes the draft only; nothing is saved before SaveChoices. A value switched back
            // on goes to the end: from a, b, switching a off and on again gives b, a.
            const auto same = std::find(choices_.begin(), choices_.end(), action.value);
            if (same != choices_.end()) {
                choices_.erase(same);
            } else {
                choices_.push_back(action.value);
            }
            build_mods_screen();
            return std::nullopt;
        }
        case Kind::SaveChoices: return save_choices();
        case Kind::RestoreDefaults: return restore_defaults(action.mod);
        case Kind::EditText: edit_mod_text(ModTextTarget{action.text, page_.mod, page_.setting}); return std::nullopt;
        case Kind::SaveEntry: return store_entry(true);
        case Kind::RemoveEntry: return store_entry(false);
    }
    return std::nullopt;
}

void ClientModsScreen::start_job(std::function<ModFileResult()> work) {
    // Starting a job abandons the running one: its result is never seen.
    job_ = host_.start_job(std::move(work));
    result_may_navigate_ = true;
}

std::optional<std::string> ClientModsScreen::import() {
    // The starting folder is the one last listed, else the user's profile, else the working
    // directory.
    std::filesystem::path start = ".";
    if (folder_) {
        start = *folder_;
    } else if (auto profile = host_.user_profile()) {
        start = *profile;
    }
    show_client_mods(page_of(ModsPageKind::Folder));
    start_job([start] { return list_mod_folder(start); });
    host_.set_status("Choose a client WASM file.");
    return std::nullopt;
}

std::optional<std::string> ClientModsScreen::browse(const std::filesystem::path& path) {
    // Whether the path names a folder is asked on the worker too: the
    // interface thread touches no file.
    start_job([path] {
        std::error_code ec;
        // The error-code overload does not throw; a path that cannot be queried counts as no
        // folder and goes to the reader, whose result then reports on it.
        if (std::filesystem::is_directory(path, ec)) return list_mod_folder(path);
        return read_client_mod_file(path);
    });
    host_.set_status("Reading\u2026");
    return std::nullopt;
}

void ClientModsScreen::take_dropped_file(const std::filesystem::path& path) {
    if (job_.active()) return;
    // A drop names one file to review: it is read as such, and a folder is
    // refused by the reader rather than opened in the chooser.
    start_job([path] { return read_client_mod_file(path); });
    build_mods_screen();
    host_.set_status("Reading client mod\u2026");
}

std::optional<std::string> ClientModsScreen::approve() {
    if (!review_) return "No file to approve.";
    // Checked before anything is written; the policy itself is built again
    // once the stored copy's location is known.
    if (auto checked = resolve_mod_policy(host_.client_mod_policy(), *review_, review_->hash); !checked.ok()) {
        return checked.error().message();
    }
    // The worker gets its own copy of the bytes and the hash. review_ stays filled, because the
    // Stored result is matched with it later.
    start_job([data = review_->data, hash = review_->hash, settings = host_.settings_file()] {
        return store_client_mod(data, hash, settings);
    });
    host_.set_status("Adding mod\u2026");
    return std::nullopt;
}

std::optional<std::string> ClientModsScreen::toggle_use(const std::string& mod) {
    settings::Policy next = host_.client_mod_policy();
    if (next.selected.contains(mod)) {
        next.selected.erase(mod);
    } else {
        next.selected.insert(mod);
        // The trial selection is resolved in the copy before saving, so a refusal leaves the
        // policy in use as it was.
        if (auto resolved = resolve_client_mod_selection(next, entries_, *offered_); !resolved.ok()) {
            return resolved.error().message();
        }
    }
    if (auto refused = save_client_mod_policy(next)) return refused;
    build_mods_screen();
    host_.set_status("Saved \u2022 applies on your next join");
    return std::nullopt;
}

std::optional<std::string> ClientModsScreen::remove(const std::string& mod) {
    // A mod the present session requires is refused first, whatever the player's own selection
    // says.
    if (std::any_of(offered_->begin(), offered_->end(),
                    [&](const defs::Component& c) { return c.hash == mod && c.required; })) {
        return "Leave the server before removing a required mod.";
    }
    const settings::Policy& policy = host_.client_mod_policy();
    // The dependency check needs a selection that resolves; when it does not, there is no list to
    // search and the removal goes on.
    if (auto resolved = resolve_client_mod_selection(policy, entries_, *offered_); resolved.ok()) {
        const auto& listed = resolved->components;
        const bool lists_it = std::any_of(listed.begin(), listed.end(), [&](const defs::Component& c) { return c.hash == mod; });
        const ClientModRow* entry = find_mod_entry(entries_, mod);
        if (lists_it && entry != nullptr) {
            const std::string& id = entry->declaration ? entry->declaration->id : entry->id;
            // Dependencies name ids, not hashes. If the mod's id is "base" and a listed component
            // has "base" among its dependencies, the removal is refused with that component's
            // label.
            for (const defs::Component& c : listed) {
                const auto& deps = c.metadata.dependencies;
                if (std::find(deps.begin(), deps.end(), id) != deps.end()) {
                    return c.metadata.label + " needs this mod. Disable it before removing its dependency.";
                }
            }
        }
    }
    settings::Policy next = policy;
    next.selected.erase(mod);
    // The mod's stored settings live in its grant, so they go with it.
    std::erase_if(next.grants, [&](const settings::Grant& g) { return g.hash == mod; });
    if (auto refused = save_client_mod_policy(next)) return refused;
    library_.erase(mod);
    show_client_mods(page_of(ModsPageKind::List));
    // The stored file is removed only after the policy without the grant was saved; a refused save
    // therefore leaves grant and file together.
    start_job([mod, settings = host_.settings_file()] { return remove_stored_client_mod(mod, settings); });
    host_.set_status("Approval removed \u2022 active session changes on next join");
    return std::nullopt;
}

void ClientModsScreen::let_go_of_ended_offers() {
    // An empty list holds nothing worth releasing, and new offers are picked up by the next
    // refresh_entries.
    if (offered_->empty()) return;
    const auto current = host_.offered_client_mods();
    // The pointers are compared, not the contents: a new session offering an equal list still
    // replaces the old one.
    if (current && current.get() == offered_.get()) return;
    // The session that offered them has ended, or another took its place:
    // the screen shows what is offered now, and lets go of the old offers
    // (and of their share of the loading ledger) at once.
    if (on_mods_screens()) {
        build_mods_screen();
        return;
    }
    offered_ = std::make_shared<const std::vector<defs::Component>>();
    entries_ = collect_client_mod_rows(host_.client_mod_policy(), *offered_, library_);
}

void ClientModsScreen::poll_job() {
    let_go_of_ended_offers();
    if (!job_.active()) return;
    std::optional<ModFileResult> result = job_.poll();
    if (!result) return;
    // The slot is emptied once the result is taken, so that rows can act again; activate_mod_row
    // refuses everything but Back while a job is active.
    job_ = ModFileJob{};
    apply_result(std::move(*result));
}

void ClientModsScreen::apply_result(ModFileResult result) {
    using Kind = ModFileResult::Kind;
    const bool on_screens = on_mods_screens();
    // Both must hold: the player has not pressed Back since the job began, and a client-mods
    // screen still shows.
    const bool navigate = result_may_navigate_ && on_screens;
    switch (result.kind) {
        case Kind::Failed:
            if (navigate) {
                push_mods_view(std::move(result.text));
            } else if (on_screens) {
                // After Back a failure is told in the status line, without taking the player off
                // the page they went to.
                host_.set_status(std::move(result.text));
            }
            return;
        case Kind::Loaded:
            library_ = std::move(result.library);
            if (on_screens) {
                build_mods_screen();
                host_.set_status("Changes apply on your next join.");
            }
            return;
        case Kind::Listed:
            // Kept even when the player has gone elsewhere, so that the next import starts in this
            // folder.
            folder_ = std::move(result.listing.folder);
            folder_items_ = std::move(result.listing.entries);
            if (navigate) show_client_mods(page_of(ModsPageKind::Folder));
            return;
        case Kind::Read:
            // A candidate that arrives after Back is dropped, and review_ keeps what it had.
            if (navigate && result.candidate) {
                review_ = std::move(result.candidate);
                show_client_mods(page_of(ModsPageKind::Review));
            }
            return;
        case Kind::Stored: {
            if (!review_) return;
            // The candidate is used up here even if the save below is refused; another approval
            // needs the file read again.
            const ModCandidate candidate = std::move(*review_);
            review_.reset();
            // Resolved against the policy as it is now, with result.text as the stored copy's
            // location.
            auto next = resolve_mod_policy(host_.client_mod_policy(), candidate, result.text);
            std::optional<std::string> refused;
            if (!next.ok()) {
                refused = next.error().message();
            } else {
                refused = save_client_mod_policy(*next);
            }
            if (refused) {
                if (on_screens) host_.set_status(std::move(*refused));
                return;
            }
            // Added before the pages are built, so that the new entry already has its declaration.
            library_.insert_or_assign(candidate.hash, candidate.declaration);
            if (navigate) show_client_mods(page_of(ModsPageKind::Details, candidate.hash));
            if (on_screens) {
                // Needed when no page change took place: the page the player went to must show the
                // new approval too.
                build_mods_screen();
                host_.set_status("Approved \u2022 applies on your next join");
            }
            return;
        }
        case Kind::Removed:
            if (on_screens) build_mods_screen();
            return;
    }
}

}  // namespace tovek::frontend
