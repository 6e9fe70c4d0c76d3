#pragma once
// The enabled modules' presentations as one: what the interface reads of
// the session's channels, commands, actions, signals and screens. Lists
// follow module order; a later module's interface section replaces an
// earlier one's, the first palette and black-key choice stand.

#include "defs/composition.hpp"
#include "defs/presentation.hpp"

namespace tovek::present {

// One module part's interface over the merged one: the title group when the
// part names a title, each section the part declares. Elements are left to
// the caller, which may keep their module with them.
void merge_interface_sections(defs::Ui& into, const defs::Ui& part);

defs::Presentation merged_presentation(const defs::ClientComposition& composition);

}  // namespace tovek::present
