#pragma once
// The handle check of one observed player's sample.

#include "net/session/session_content.hpp"
#include "protocol/observer_view.hpp"

namespace tovek::net {

// An observer sample names an undefined team, weapon or loadout, or its
// engaged jetpack names no jetpack control of the content: the rule the
// players of a replicated state follow.
bool observer_handles_undefined(const protocol::ObservedPlayer& sample, const SessionContent& content) noexcept;

}  // namespace tovek::net
