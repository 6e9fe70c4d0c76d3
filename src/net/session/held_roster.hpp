#pragma once
// The roster the server sent last, held so that a reader can tell whether
// it is still the one it prepared its own view from: each roster taken in
// is a new value, never changed in place, whose identity no later roster
// shares, whichever session, replay or social state holds
// it, as long as the reader keeps the identity it was given.

#include <memory>

#include "protocol/social_message.hpp"

namespace tovek::net {

class HeldRoster {
public:
    // What a reader keeps: equal to the held roster's identity while that
    // roster is the one held.
    using Identity = std::weak_ptr<const protocol::social::Roster>;

    HeldRoster& operator=(protocol::social::Roster roster) {
        roster_ = std::make_shared<const protocol::social::Roster>(std::move(roster));
        return *this;
    }
    void reset() noexcept { roster_.reset(); }

    bool has_value() const noexcept { return roster_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    const protocol::social::Roster& operator*() const noexcept { return *roster_; }
    const protocol::social::Roster* operator->() const noexcept { return roster_.get(); }

    Identity identity() const noexcept { return roster_; }
    // Whether `kept` is this roster's identity (none held matches none kept
    // only if nothing was kept).
    bool is(const Identity& kept) const noexcept {
        return !kept.owner_before(roster_) && !roster_.owner_before(kept);
    }

private:
    std::shared_ptr<const protocol::social::Roster> roster_;
};

}  // namespace tovek::net
