/*
 * Folds the presentations of a composition's active parts into one value, walking modules in order
 * and each module's parts in order. Lists are concatenated with duplicates kept, while
 * single-valued fields follow either a first-set or a last-set rule.
 */
#include "present/merged_presentation.hpp"

namespace tovek::present {

void merge_interface_sections(defs::Ui& into, const defs::Ui& ui) {
    // The title gates the whole group: a part with a title but an empty score_label clears the
    // earlier label, and a part with only a score_label changes nothing.
    if (!ui.title.empty()) {
        into.title = ui.title;
        into.score_label = ui.score_label;
        into.rounds_label = ui.rounds_label;
        into.death_label = ui.death_label;
        into.respawn_label = ui.respawn_label;
    }
    if (ui.death_view) into.death_view = ui.death_view;
    if (ui.markers) into.markers = ui.markers;
    if (ui.control_points) into.control_points = ui.control_points;
    if (ui.selection) into.selection = ui.selection;
    if (ui.scoreboard) into.scoreboard = ui.scoreboard;
    if (ui.phase) into.phase = ui.phase;
}

defs::Presentation merged_presentation(const defs::ClientComposition& composition) {
    defs::Presentation out;
    const auto append = [](auto& into, const auto& from) { into.insert(into.end(), from.begin(), from.end()); };
    for (const defs::PublicMod& mod : composition.mods) {
        for (const defs::ActivePart& part : defs::active_parts(mod)) {
            const defs::Presentation& p = *part.presentation;
            merge_interface_sections(out.ui, p.ui);
            append(out.ui.elements, p.ui.elements);
            append(out.actions, p.actions);
            append(out.signals, p.signals);
            append(out.events, p.events);
            append(out.channels, p.channels);
            append(out.commands, p.commands);
            // The first part to set these keeps them, unlike terrain_effects below: if A then B
            // declare both, the result has A's palette and B's terrain effects.
            if (!out.player_black_key && p.player_black_key) out.player_black_key = p.player_black_key;
            if (!out.palette && p.palette) out.palette = p.palette;
            if (p.terrain_effects) out.terrain_effects = p.terrain_effects;
        }
    }
    return out;
}

}  // namespace tovek::present
