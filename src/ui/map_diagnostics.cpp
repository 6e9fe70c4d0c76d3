/*
 * Formats the state of a drawn map as text records, each a record name followed by key=value
 * fields. The functions take the scene together with the result that draw_map filled from it, and
 * follow the index lists in that result back into the scene's contacts, reports and signals. The
 * scene must therefore still hold the same lists as when it was drawn. Nothing is printed here;
 * the strings go back to the caller.
 */
#include "ui/map_diagnostics.hpp"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "core/printed_form.hpp"
#include "defs/utf8.hpp"
#include "ui/sip_hash.hpp"

namespace tovek::ui {
namespace {

using core::fixed_decimals;

// Shortest round-trip digits without a forced fraction ("64", "0.5").
std::string plain(float v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminator, so the end pointer it returns sets the length.
    return std::string(buf, r.ptr);
}

std::string_view boolean(bool b) { return b ? "true" : "false"; }

std::string position_text(const std::optional<MapViewer>& viewer) {
    return viewer ? world::to_string(viewer->position) : std::string("none");
}

}  // namespace

// Walks the text one decoded character at a time and copies harmless ones byte for byte. A line
// feed comes out as "\x0a", so outside text can't break a record into two lines.
std::string escape_diagnostic_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char buf[16];
    for (std::size_t at = 0; at < text.size();) {
        const defs::utf8::Decoded d = defs::utf8::decode(text, at);
        const std::string_view bytes = text.substr(at, d.size);
        at += d.size;
        if (!d.valid || d.cp < 0x20 || d.cp == 0x7F) {
            // A control byte, or a byte that starts no character: its value.
            for (const char ch : bytes) {
                // The cast matters where char is signed: byte 0xE9 would otherwise widen to a
                // negative int and print as ffffffe9 instead of e9.
                std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(ch));
                out += buf;
            }
        } else if (defs::utf8::acts_on_terminal(d.cp)) {
            // C1 controls and the overrides and isolates that would reorder
            // the rest of a terminal line.
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(d.cp));
            out += buf;
        } else {
            // The backslash is doubled as well, so a name that literally contains \x0a reads \\x0a
            // and can't be confused with an escaped line feed.
            if (d.cp == '"' || d.cp == '\\') out.push_back('\\');
            out += bytes;
        }
    }
    return out;
}

std::uint64_t clipped_vertices(std::span<const draw2d::HudVertex> vertices, float width, float height) noexcept {
    std::uint64_t n = 0;
    for (const auto& v : vertices) {
        const float x = v.position[0], y = v.position[1];
        // Vertices exactly on the border count as inside. A NaN coordinate fails all four
        // comparisons and isn't counted.
        if (x < 0 || y < 0 || x > width || y > height) ++n;
    }
    return n;
}

// Writes both the eye and the viewed position, since the viewer may be somebody else or nobody.
// The body height is a fixed figure for the stance: 1.800 crouched, 2.700 otherwise.
std::string visibility_frame_line(const MapScene& scene, const MapDrawResult& result, std::uint64_t ticks,
                                  const world::Position& eye, bool crouched) {
    return "visibility_frame tick=" + std::to_string(ticks) + " eye=" + world::to_string(eye) +
           " position=" + position_text(scene.viewer) + " body_height=" + fixed_decimals(crouched ? 1.8 : 2.7, 3) +
           " enemies=" + std::to_string(result.counts.enemies) + " anchors=" + std::to_string(result.counts.anchors) +
           " objectives=" + std::to_string(result.counts.objectives);
}

std::string map_stats_line(const MapScene& scene, const MapDrawResult& result, const MapStatsExtra& extra) {
    const auto extent = world_extent(scene.bounds);
    // Worked out from the bounds again, just as draw_panel does it, so the sector name and the
    // grid size agree with the lines on the map.
    const SectorGrid grid = sector_grid(extent[0], extent[1]);
    const MapWindow& w = result.window;
    // Sixteen hexadecimal digits and the terminator; the zero padding keeps the hash the same
    // width for every value.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, overview_digest(extra.pixels));
    std::string line = "map_stats full=" + std::string(boolean(scene.full));
    line += " sector=" + (scene.viewer ? sector_name(scene.viewer->position, scene.bounds, grid) : std::string("none"));
    line += " grid=" + std::to_string(grid.columns) + "x" + std::to_string(grid.rows);
    line += " sector_size=" + std::to_string(grid.step);
    line += " position=" + position_text(scene.viewer);
    line += " view=" + fixed_decimals(w.origin[0], 1) + "," + fixed_decimals(w.origin[1], 1) + "," + fixed_decimals(w.size[0], 1) + "," +
            fixed_decimals(w.size[1], 1);
    const MapCounts& c = result.counts;
    line += " teammates=" + std::to_string(c.teammates) + " enemies=" + std::to_string(c.enemies) +
            " sensors=" + std::to_string(c.sensors) + " fading=" + std::to_string(c.fading);
    line += " local=" + std::string(boolean(scene.viewer && scene.viewer->own_body));
    line += " anchors=" + std::to_string(c.anchors) + " objectives=" + std::to_string(c.objectives);
    line += " rect=" + plain(w.rect[0]) + "," + plain(w.rect[1]) + "," + plain(w.rect[2]) + "," + plain(w.rect[3]);
    line += " pending=" + std::to_string(extra.pending) + " work=" + std::to_string(extra.work);
    // A pixel is four bytes, so 65536 bytes of image are reported as 16384 pixels.
    line += " pixels=" + std::to_string(extra.pixels.size() / 4) + " hash=" + hash;
    line += " vertices=" + std::to_string(extra.vertices) + " clipped=" + std::to_string(extra.clipped);
    // With nobody viewed the subject is 0 and the team below is -1, because 0 is itself a valid
    // team index.
    line += " subject=" + std::to_string(scene.viewer ? scene.viewer->id : 0);
    line += " team=" + std::to_string(scene.viewer ? static_cast<std::int32_t>(scene.viewer->team) : -1);
    line += " view_marker=" + std::string(boolean(scene.viewer.has_value()));
    return line;
}

std::vector<std::string> map_contact_lines(const MapScene& scene, const MapDrawResult& result) {
    std::vector<std::string> lines;
    // The shade isn't stored in the draw result. It is computed again from the scene's tick,
    // fraction, hold and fade, which gives the drawn value as long as these haven't changed since.
    const double now = contact_time(scene);
    for (const std::size_t i : result.drawn_contacts) {
        const MapContact& c = scene.contacts[i];
        // draw_map records a contact after it got a shade, so with an unchanged scene the fallback
        // of opacity 0 isn't reached.
        const auto shade = contact_shade(c, now, scene.hold_ticks, scene.fade_ticks).value_or(ContactShade{0, false});
        lines.push_back("map_contact kind=" + std::string(name(c.kind)) + " id=" + std::to_string(c.id) +
                        " team=" + std::to_string(c.team) + " position=" + world::to_string(c.position) +
                        " yaw=" + fixed_decimals(c.yaw, 4) + " opacity=" + fixed_decimals(shade.opacity, 3) +
                        " current=" + std::string(boolean(shade.current)));
    }
    return lines;
}

std::vector<std::string> map_report_lines(const MapScene& scene, const MapDrawResult& result) {
    std::vector<std::string> lines;
    for (const std::size_t i : result.drawn_reports) {
        const MapSensorReport& r = scene.reports[i];
        // Both times are printed as stored in the report, not as the age that decided whether it
        // was drawn.
        lines.push_back("map_sensor_report position=" + world::to_string(r.position) +
                        " observed=" + std::to_string(r.observed) + " expires=" + std::to_string(r.expires));
    }
    return lines;
}

std::vector<std::string> map_signal_lines(const MapScene& scene, const MapDrawResult& result) {
    std::vector<std::string> lines;
    for (const std::size_t i : result.drawn_signals) {
        const MapSignal& s = scene.signals[i];
        // The kind is the signal's index into the scene's signal definitions, not a name.
        lines.push_back("map_signal kind=" + std::to_string(s.definition) + " issuer=" + std::to_string(s.issuer) +
                        " team=" + std::to_string(s.team) + " position=" + world::to_string(s.position) +
                        " issued=" + std::to_string(s.issued) + " expires=" + std::to_string(s.expires));
    }
    return lines;
}

// The fields centered, legend_entries and title are constant text; the others come from the view,
// the frame and the captions. On a minimap the panel is all zeros, since draw_map sets the frame
// for the full map alone.
std::string map_ui_stats_line(const MapScene& scene, const MapDrawResult& result, bool captured,
                              const MapUiCaptions& captions) {
    const MapView& v = scene.view;
    const Rect& f = result.frame;
    // NONE without a viewer, YOU when the viewed body is one's own, PLAYER when it is another's.
    const std::string_view view_label = !scene.viewer ? "NONE" : scene.viewer->own_body ? "YOU" : "PLAYER";
    return "map_ui_stats centered=true zoom=" + fixed_decimals(v.zoom, 4) + " center=" + fixed_decimals(v.centre[0], 5) + "," +
           fixed_decimals(v.centre[1], 5) + " dragging=" + std::string(boolean(v.dragging)) +
           " captured=" + std::string(boolean(captured)) + " panel=" + fixed_decimals(f[0], 1) + "," + fixed_decimals(f[1], 1) + "," +
           fixed_decimals(f[2], 1) + "," + fixed_decimals(f[3], 1) + " legend_entries=0 view_label=" + std::string(view_label) +
           " title=false reset=" + escape_diagnostic_text(captions.reset) +
           " zoom_in=" + escape_diagnostic_text(captions.zoom_in) +
           " zoom_out=" + escape_diagnostic_text(captions.zoom_out) + " pan=" + escape_diagnostic_text(captions.pan) +
           " close=" + escape_diagnostic_text(captions.close);
}

// Writes one record for each contact among the kept candidates, nearest first, and then exactly
// one map_tooltip record, whether or not a tooltip was shown.
std::vector<std::string> map_tooltip_lines(const MapDrawResult& result) {
    std::vector<std::string> lines;
    for (const auto& slot : result.candidates.slots) {
        // Empty slots are passed over, as are control points, reports and signals, which have no
        // contact kind or team to print.
        if (!slot || slot->first.kind != TooltipCandidate::Kind::Contact) continue;
        const TooltipCandidate& c = slot->first;
        lines.push_back("map_tooltip_contact kind=" + std::string(name(c.contact_kind)) + " id=" + std::to_string(c.id) +
                        " team=" + std::to_string(c.team) + " current=" + std::string(boolean(c.current)));
    }
    if (!result.tooltip) {
        lines.emplace_back("map_tooltip visible=false count=0");
        return lines;
    }
    const MapTooltip& t = *result.tooltip;
    std::string text = "[";
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
        if (i > 0) text += ", ";
        // Escaping happens before the quotes are added, so a quotation mark inside a name can't
        // end the list item early. Two lines read ["YOU", "SENSOR CONTACT"].
        text += "\"" + escape_diagnostic_text(t.lines[i]) + "\"";
    }
    text += "]";
    // count is the number of lines shown and extra the number of marks in reach that didn't fit:
    // six in reach give count=4 extra=2.
    lines.push_back("map_tooltip visible=true count=" + std::to_string(t.lines.size()) +
                    " extra=" + std::to_string(t.extra) + " rect=" + fixed_decimals(t.box[0], 1) + "," + fixed_decimals(t.box[1], 1) +
                    "," + fixed_decimals(t.box[2], 1) + "," + fixed_decimals(t.box[3], 1) + " text=" + text);
    return lines;
}

}  // namespace tovek::ui
