#pragma once
// The application as the client-mods screen sees it: the settings' client
// mod policy and its writing, the current session's offers, the menu's
// screen, selection, status line and edit field.

#include <memory>
#include <vector>

#include "frontend/mods/mods_screen.hpp"

namespace tovek::client {

class App;

class ClientModsHostOfApp final : public frontend::ClientModsHost {
public:
    explicit ClientModsHostOfApp(App& app) : app_(app) {}

    const settings::Policy& client_mod_policy() const override;
    std::optional<std::string> write_client_mod_policy(const settings::Policy& policy) override;
    std::shared_ptr<const std::vector<defs::Component>> offered_client_mods() const override;
    std::optional<std::filesystem::path> settings_file() const override;
    std::optional<std::filesystem::path> user_profile() const override;
    ui::Screen screen() const override;
    void set_screen(ui::Screen screen) override;
    std::uint64_t selected_row() const override;
    void set_status(std::string text) override;
    std::string edit_text() const override;
    void set_edit_text(std::string_view text) override;

private:
    App& app_;
};

}  // namespace tovek::client
