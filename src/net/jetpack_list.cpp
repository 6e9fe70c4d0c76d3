#include "net/jetpack_list.hpp"

#include <functional>
#include <map>
#include <optional>

namespace tovek::net {
namespace {

// The handles of the composition's first 256 declared actions with their
// numbers, numbered as ClientComposition::public_action_index numbers
// them (the first of a repeated handle counts): one walk of the actions
// for the whole list instead of one per jetpack.
std::map<std::string, std::uint8_t, std::less<>> numbered_actions(const defs::ClientComposition& composition) {
    std::map<std::string, std::uint8_t, std::less<>> out;
    std::uint64_t number = 0;
    for (const auto& mod : composition.mods) {
        for (const auto& part : defs::active_parts(mod)) {
            for (const auto& a : part.presentation->actions) {
                if (number == 256) return out;
                out.try_emplace("mod." + mod.metadata.id + "." + a.id, static_cast<std::uint8_t>(number));
                ++number;
            }
        }
    }
    return out;
}

}  // namespace

core::Result<std::vector<JetpackEntry>> build_jetpack_list(std::span<const defs::Definition> definitions,
                                                           const defs::ClientComposition& composition) {
    std::vector<JetpackEntry> list;
    std::optional<std::map<std::string, std::uint8_t, std::less<>>> actions;
    for (const defs::Definition& d : definitions) {
        const defs::WeaponDef* weapon = defs::payload_if<defs::WeaponDef>(d);
        if (weapon == nullptr || !weapon->jetpack) continue;
        const defs::JetpackDef& j = *weapon->jetpack;
        if (!actions) actions = numbered_actions(composition);
        const auto index = actions->find(j.action);
        if (index == actions->end()) return core::fail(core::invalid_data(kInvalidJetpackControl));
        list.push_back(JetpackEntry{j, index->second});
    }
    return list;
}

}  // namespace tovek::net
