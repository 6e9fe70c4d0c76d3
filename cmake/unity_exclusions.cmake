# Files compiled on their own in unity builds (TOVEK_UNITY): each defines,
# in an unnamed namespace or as a macro, a name that another file of its
# target defines too, or reads a name another file shadows. Giving the name
# one home (a shared header) or renaming it lets the file join its batch.
# Test and benchmark sources need no entry: each keeps its local helpers in
# a namespace named after the file (tovek::world::terrain_test), and helpers
# several files share live in tests/support.
set(TOVEK_UNITY_SKIP
  src/client/frame/frame_budget.cpp
  src/client/app/presentation_tick.cpp
  src/client/presentation/view_motion.cpp
  src/defs/config_schema.cpp
  src/defs/hud.cpp
  src/defs/json/config_schema_json.cpp
  src/defs/json/mod_metadata_json.cpp
  src/defs/json/presentation_json.cpp
  src/defs/json/session_manifest_json.cpp
  src/defs/json/weather_json.cpp
  src/defs/weather_validation.cpp
  # Not a clash: it embeds the generated font table and depends on its
  # files, a dependency a batch would not carry.
  src/draw2d/pixel_font_data.cpp
  src/render/weather/cloud_deck.cpp
  src/render/weather/sky_bodies.cpp
  src/sim/body_step.cpp
  src/sim/daylight_cycle.cpp
  src/sim/projectile_sweep.cpp
  src/sim/smoke_field.cpp
  src/sim/tornado_sample.cpp
  src/sim/weather_sample.cpp
  src/ui/input_handlers.cpp
  src/ui/scoreboard.cpp
)
