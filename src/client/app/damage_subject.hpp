#pragma once
// Whose hits the damage indicators show: the viewed player and the life it
// is viewed in, or nobody. The view's bookkeeping and the event feed both
// read it, so they never disagree and take turns emptying the indicators.

#include <optional>

#include "client/presentation/view_subject.hpp"
#include "ui/damage_indicators.hpp"

namespace tovek::client {

inline std::optional<ui::DamageSubject> damage_subject_of(const ViewSubject& s) {
    if (s.kind == ViewKind::None) return std::nullopt;
    return ui::DamageSubject{s.id, s.life};
}

}  // namespace tovek::client
