// The frame's file jobs: the map export and the replay file work, each
// advanced within the share of the frame it is given; what they end with
// becomes the notice the frame shows.

#include "client/app.hpp"
#include "client/replay_host.hpp"
#include "client/frame_state.hpp"
#include "net/session/log_line.hpp"

namespace tovek::client {

void App::pump_map_export(sim::Duration share) {
    if (!map_export_) return;
    const frontend::MapExportOutcome outcome = map_export_->pump(to_chrono(share));
    switch (outcome.kind) {
        case frontend::MapExportOutcome::Kind::Nothing:
            return;
        case frontend::MapExportOutcome::Kind::Saved:
            pending_export_ = map_export_notice(std::nullopt, false).text;
            break;
        case frontend::MapExportOutcome::Kind::Failed:
            pending_export_ = map_export_notice(outcome.text, false).text;
            services_.errors->line("map export: " + net::escape_log_text(outcome.text));
            break;
    }
    map_export_.reset();
}

void App::pump_replay_work(sim::Duration share) {
    frontend::ReplayWorkEvent event = replay_file_work_.pump(to_chrono(share), options_.trace_frames);
    switch (event.kind) {
        case frontend::ReplayWorkEvent::Kind::Nothing:
            return;
        case frontend::ReplayWorkEvent::Kind::Saved:
            pending_replay_ = "Replay saved.";
            break;
        case frontend::ReplayWorkEvent::Kind::Failed:
            // While leaving, the menus write the line.
            if (!exiting_) services_.errors->line("replay: " + net::escape_log_text(event.text));
            pending_replay_ = event.text;
            break;
        case frontend::ReplayWorkEvent::Kind::Loaded:
            play_recording(std::move(event.recording));
            return;
    }
    replay_menus_->apply_replay_work_result(std::move(event));
}

void App::play_recording(net::SharedRecording recording) {
    if (auto refused = replay_menus_->start_replay_playback(std::move(recording), frontend::ReplaySeek{})) {
        services_.errors->line("replay: " + net::escape_log_text(*refused));
        pending_replay_ = *refused;
    }
}

void App::stop_replay() { replay_menus_->stop_replay(); }

}  // namespace tovek::client
