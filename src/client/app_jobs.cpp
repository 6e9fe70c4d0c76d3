// The frame's file jobs: the map export and the replay file work, each
// advanced within the share of the frame it is given; what they end with
// becomes the notice the frame shows.

#include "client/app.hpp"
#include "client/menu_host.hpp"
#include "client/shell_host.hpp"
#include "client/replay_host.hpp"
#include "client/frame_state.hpp"
#include "net/session/log_line.hpp"

namespace tovek::client {

// The job object in map_export doubles as the running flag: while the outcome is Nothing the early
// return leaves it in place for the next call. Saved and Failed reach the reset at the end, so a
// finished job is never pumped again.
void App::pump_map_export(sim::Duration share) {
    if (!menus_->map_export) return;
    const frontend::MapExportOutcome outcome = menus_->map_export->pump(to_chrono(share));
    switch (outcome.kind) {
        case frontend::MapExportOutcome::Kind::Nothing:
            return;
        case frontend::MapExportOutcome::Kind::Saved:
            menus_->pending_export = map_export_notice(std::nullopt, false).text;
            break;
        case frontend::MapExportOutcome::Kind::Failed:
            menus_->pending_export = map_export_notice(outcome.text, false).text;
            // The notice takes the outcome's text as it stands, while the log gets the escaped
            // form.
            shell_->services.errors->line("map export: " + net::escape_log_text(outcome.text));
            break;
    }
    menus_->map_export.reset();
}

// Saved and Failed fall through to the menus, which take the whole event after its text has been
// copied into the notice. Nothing and Loaded return before that; for Loaded the recording has
// already been moved out of the event, so it must not be passed on.
void App::pump_replay_work(sim::Duration share) {
    frontend::ReplayWorkEvent event = menus_->replay_file_work.pump(to_chrono(share), shell_->options.trace_frames);
    switch (event.kind) {
        case frontend::ReplayWorkEvent::Kind::Nothing:
            return;
        case frontend::ReplayWorkEvent::Kind::Saved:
            menus_->pending_replay = "Replay saved.";
            break;
        case frontend::ReplayWorkEvent::Kind::Failed:
            // While leaving, the menus write the line.
            if (!shell_->exiting) shell_->services.errors->line("replay: " + net::escape_log_text(event.text));
            menus_->pending_replay = event.text;
            break;
        case frontend::ReplayWorkEvent::Kind::Loaded:
            play_recording(std::move(event.recording));
            return;
    }
    menus_->replay_menus->apply_replay_work_result(std::move(event));
}

void App::play_recording(net::SharedRecording recording) {
    // A returned text means playback was refused; it is logged and shown as the notice. An empty
    // result leaves pending_replay untouched.
    if (auto refused = menus_->replay_menus->start_replay_playback(std::move(recording), frontend::ReplaySeek{})) {
        shell_->services.errors->line("replay: " + net::escape_log_text(*refused));
        menus_->pending_replay = *refused;
    }
}

void App::stop_replay() { menus_->replay_menus->stop_replay(); }

}  // namespace tovek::client
