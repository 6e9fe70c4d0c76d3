// The frame's file jobs: the map export and the replay file work, each
// advanced within the share of the frame it is given; what they end with
// becomes the notice the frame shows.

#include "client/app/app.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/parts/replay_host.hpp"
#include "net/session/log_line.hpp"

namespace tovek::client {

void App::pump_map_export(sim::Duration share) {
    if (auto failure = menus_->pump_map_export(share)) {
        shell_->services().errors->line("map export: " + net::escape_log_text(*failure));
    }
}

void App::pump_replay_work(sim::Duration share) {
    frontend::ReplayWorkEvent event = menus_->replay_file_work.pump(to_chrono(share), shell_->options().trace_frames);
    switch (event.kind) {
        case frontend::ReplayWorkEvent::Kind::Nothing:
            return;
        case frontend::ReplayWorkEvent::Kind::Saved:
            menus_->set_replay_notice("Replay saved.");
            break;
        case frontend::ReplayWorkEvent::Kind::Failed:
            // While leaving, the menus write the line.
            if (!shell_->exiting()) shell_->services().errors->line("replay: " + net::escape_log_text(event.text));
            menus_->set_replay_notice(event.text);
            break;
        case frontend::ReplayWorkEvent::Kind::Loaded:
            play_recording(std::move(event.recording));
            return;
    }
    menus_->replay_menus->apply_replay_work_result(std::move(event));
}

void App::play_recording(net::SharedRecording recording) {
    if (auto refused = menus_->replay_menus->start_replay_playback(std::move(recording), frontend::ReplaySeek{})) {
        shell_->services().errors->line("replay: " + net::escape_log_text(*refused));
        menus_->set_replay_notice(*refused);
    }
}

void App::stop_replay() { menus_->replay_menus->stop_replay(); }

}  // namespace tovek::client
