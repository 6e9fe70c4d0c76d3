#pragma once
// Who the camera is prepared for, and how a tick changed it: the small
// values the presentation's bookkeeping keeps without the frame's world
// preparation (world_preparation.cpp answers the two operations).

#include <cstdint>

namespace tovek::client {

// The subject the camera is prepared for.
enum class ViewKind : std::uint16_t { OwnPlayer = 0, ObservedPlayer = 1, None = 2 };

struct ViewSubject {
    ViewKind kind = ViewKind::None;
    std::uint16_t life = 0;
    std::uint64_t id = 0;  // kinds OwnPlayer and ObservedPlayer only
    std::uint32_t epoch = 0;
    friend bool operator==(const ViewSubject&, const ViewSubject&) = default;
};

struct ViewContext {
    ViewSubject subject;
    bool view_prepared = false;
};

// Stores `current` when it differs from the stored subject (kind and epoch,
// and for a player its id and life) and clears `view_prepared`; answers
// whether it changed. The caller then resets what belongs to the old
// subject.
bool update_view_context(ViewContext& context, const ViewSubject& current) noexcept;

// How a tick changed who is viewed: another kind of subject or another
// player, or another life of the own player (an observed player's new life
// is the same subject, whose death the view follows).
enum class SubjectChange : std::uint8_t { None, OwnLife, Subject };
SubjectChange subject_change(const ViewSubject& before, const ViewSubject& after) noexcept;

}  // namespace tovek::client
