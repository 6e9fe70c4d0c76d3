// The weather visuals at tick rate: after each tick they follow the weather
// at the tick from the camera, within the time one due tick may take less
// the frame's drawing cost, or the step's late allowance when that is none.

#include "client/app/app.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/presentation/weather_feed.hpp"

namespace tovek::client {

void App::update_weather_visuals() {
    const bool views_body =
        playing() && display_->view_presented() && display_->frame.view_context.subject.kind != ViewKind::None;
    const world::Position eye = sessions_->session.camera_position(shell_->tick_driver().lag_fraction());
    sim::Duration budget;
    if (!replay_playing()) {
        budget = shell_->tick_work_time(now(), display_->frame.draw_cost);
    }
    const LookAngles aimed = aimed_view_angles();
    present_->weather->after_tick(sessions_->session, views_body, eye, forward_vector(aimed.yaw, aimed.pitch), budget,
                        *shell_->services().clock);
}

}  // namespace tovek::client
