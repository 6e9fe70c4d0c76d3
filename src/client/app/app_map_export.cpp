// The save-map screen in the application: opening it with a proposed path
// and submitting the typed one, which snapshots the installed map and
// starts the export job.

#include "client/app/app.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/app/interface_host.hpp"
#include "frontend/screens/map_export_screen.hpp"
#include "map/map_export.hpp"
#include "map/native_decoder.hpp"
#include "platform/os/memory.hpp"
#include "platform/os/paths.hpp"
#include "ui/app_screens.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {

// Forwards the export state held by the menus and drives the screen through the interface's edit
// line and hint text. Opening fills the line with the running job's target or with a path proposed
// from the map's name and the world revision. Submitting gathers the state for one check, encodes
// the world with its description and hands the encoder to the menus, which start the job. Refusals
// and errors come back as hint text.
bool App::Ports::map_export_running() const { return app_.menus_->map_export_running(); }

bool App::Ports::map_export_result_waiting() const { return app_.menus_->export_notice_waiting(); }

std::optional<std::string> App::Ports::map_export_status_text() const { return app_.menus_->map_export_status(); }

void App::Ports::show_map_export() {
    ui::AppContext context = app_.ui_context();
    ui::set_screen(context, ui::Screen::MapExport);
    ui::InterfaceState& st = app_.screens_->interface;
    // A running job takes precedence: the line shows where it is writing, and the return leaves
    // the hint text unset here.
    if (app_.menus_->map_export_running()) {
        st.edit.set_text(app_.menus_->map_export_target());
        return;
    }
    const auto& held = app_.sessions_->session.record().map_description;
    // The record, the description in it and its document can each be absent. Without a document
    // there is no name to propose from, so the screen stays open without a proposal.
    if (!held || !held->description || !held->description->document) return;
    st.edit.set_text(frontend::proposed_map_export_path(held->description->document->info.name,
                                                        app_.sessions_->session.record().world_revision, os::profile_dir()));
    st.hint_text = std::string(frontend::kMapExportNotice);
}

void App::Ports::submit_map_export() {
    ui::InterfaceState& st = app_.screens_->interface;
    const net::SessionRecord& r = app_.sessions_->session.record();
    // The encoding below dereferences the world and these three levels with no test of its own, so
    // it relies on the check stopping a submit where either ready flag is false.
    const bool has_description = r.map_description && r.map_description->description &&
                                 r.map_description->description->document;
    frontend::MapExportSubmit submit;
    submit.export_running = app_.menus_->map_export_running();
    submit.playing = app_.playing();
    submit.typed = st.edit.text;
    submit.world_ready = r.world.has_value();
    submit.description_ready = has_description;
    const auto checked = frontend::check_map_export_submit(submit);
    // The check answers in two layers: an empty optional ends the submit without a word, an error
    // inside it becomes the hint, and only a value goes on to the encoding.
    if (!checked) return;
    if (!*checked) {
        st.hint_text = checked->error().text();
        return;
    }
    // The snapshot shares the world's terrain pages and water; the document
    // is copied.
    auto encoder = map::export_native_map(*r.world, *r.map_description->description->document,
                                          map::PayloadKind::DiskMap, [] { return os::memory_status(); });
    if (!encoder) {
        st.hint_text = std::string(encoder.error().text);
        return;
    }
    app_.menus_->start_map_export(std::move(*encoder), **checked);
    st.hint_text = "Preparing map\u2026";
}

}  // namespace tovek::client
