#include "net/jetpack_list.hpp"

namespace tovek::net {

core::Result<std::vector<JetpackEntry>> build_jetpack_list(std::span<const defs::Definition> definitions,
                                                           const defs::ClientComposition& composition) {
    std::vector<JetpackEntry> list;
    for (const defs::Definition& d : definitions) {
        const defs::WeaponDef* weapon = defs::payload_if<defs::WeaponDef>(d);
        if (weapon == nullptr || !weapon->jetpack) continue;
        const defs::JetpackDef& j = *weapon->jetpack;
        // The look-up compares each of the composition's few actions in
        // place, so a content of many jetpacks stays linear.
        const auto index = composition.public_action_index(j.action);
        if (!index) return core::fail(core::invalid_data(kInvalidJetpackControl));
        list.push_back(JetpackEntry{j, *index});
    }
    return list;
}

}  // namespace tovek::net
