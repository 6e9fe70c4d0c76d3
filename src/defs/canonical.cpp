#include "defs/canonical.hpp"

#include "defs/compact_run.hpp"

namespace tovek::defs {

// The position record belongs to the world model, which has no JSON; its one
// writer lives here with the records that hold positions.
// Positions are many in large documents: each goes out as one run.
void value(Writer& w, const world::EncodedPosition& v) {
    CompactRun<192> run;
    run.position(v).write(w);
}

void write_tick_seconds(Writer& w, std::uint16_t ticks) { w.seconds_from_ticks(ticks); }
void write_tick_seconds(Writer& w, std::uint32_t ticks) { w.seconds_from_ticks(ticks); }

void write_tick_seconds_range(Writer& w, const DurationRange& range) {
    w.begin_array();
    w.seconds_from_ticks(range.min);
    w.seconds_from_ticks(range.max);
    w.end_array();
}

}  // namespace tovek::defs
