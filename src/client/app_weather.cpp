// The weather visuals at tick rate: after each tick they follow the weather
// at the tick from the camera, within the time one due tick may take less
// the frame's drawing cost.

#include "client/app.hpp"

namespace tovek::client {

void App::update_weather_visuals() {
    const bool views_body =
        playing() && first_view_frame_presented_ && frame_.view_context.subject.kind != ViewKind::None;
    const world::Position eye = session_.camera_position(ticks_driver_.lag_fraction());
    sim::Duration budget;
    if (!replay_playing()) {
        budget = sim::saturating_sub(ticks_driver_.time_per_due_tick(now()),
                                     sim::seconds_to_duration_min1(frame_.draw_cost));
    }
    const LookAngles aimed = aimed_look();
    weather_.after_tick(session_, views_body, eye, forward_vector(aimed.yaw, aimed.pitch), budget,
                        *services_.clock);
}

}  // namespace tovek::client
