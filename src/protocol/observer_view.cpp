/*
 * Encodes and decodes what an observer sees: a message header, one subject byte and an optional
 * player sample. The subject byte doubles as a kind and a team index, and a sample may accompany
 * only a player subject. Both directions apply observed_player_valid and also refuse a sample
 * whose id equals the message's session. The writer does this before it puts out any byte, the
 * reader once the sample is complete.
 */
#include "protocol/observer_view.hpp"

#include "protocol/view_angles.hpp"
#include "protocol/wire_position.hpp"

namespace tovek::protocol {
namespace {

// The subject byte is a team index from 0 to 253; the two values above that range stand for the
// other kinds.
constexpr std::uint8_t SUBJECT_PLAYER = 254;
constexpr std::uint8_t SUBJECT_NOBODY = 255;

}  // namespace

// Judges the sample alone. The rule that the id differs from the session needs the message, so the
// payload functions check it.
bool observed_player_valid(const ObservedPlayer& p) noexcept {
    if (p.id == 0 || p.life == 0) return false;
    // Remaining and total are zero together or not at all: 0 of 0 and 5 of 30 pass, 0 of 30 and 31
    // of 30 fail.
    if (p.task_remaining > p.task_total || (p.task_remaining == 0) != (p.task_total == 0)) return false;
    if (p.task_remaining != 0 && !p.alive) return false;
    if (p.flags[3] && !p.alive) return false;
    // With the check above, flags[4] requires flags[3], which in turn requires alive.
    if (!p.flags[3] && p.flags[4]) return false;
    if (p.link && p.link->flag && !p.alive) return false;
    if (p.link && p.link->index == 255) return false;
    if (!body_state_valid(p.body) || !view_angles_valid(p.yaw, p.pitch)) return false;
    return p.team <= TEAM_INDEX_MAX && p.weapon != 255;
}

DecodeStatus read_payload(ReadCursor& in, ObserverView& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.tick, in.read_u32());
    TOVEK_TRY(const std::uint8_t subject, in.read_u8());
    if (subject == SUBJECT_NOBODY) {
        m.subject = ObservedSubject{};
    } else if (subject == SUBJECT_PLAYER) {
        m.subject = ObservedSubject{ObservedSubject::Kind::Player, 0};
    } else {
        // Any byte left here is below 254, so it needs no further range check.
        m.subject = ObservedSubject{ObservedSubject::Kind::Team, subject};
    }
    TOVEK_TRY(const std::uint8_t flag, in.read_u8());
    if (flag > 1) return core::fail(DecodeError::Invalid);
    // A message without a sample ends here, even with a player subject, and m.sample is left as it
    // was.
    if (flag == 0) return core::ok_unit;

    // Filled locally and stored in m only after the checks pass, so a refused sample never reaches
    // m.sample.
    ObservedPlayer p;
    TOVEK_TRY(p.id, in.read_u64());
    TOVEK_TRY(p.loadout, read_optional_u16(in));
    TOVEK_TRY(p.link, read_player_link(in));
    TOVEK_TRY(p.body, read_body_state(in));
    TOVEK_TRY(p.yaw, read_finite_f32(in));
    TOVEK_TRY(p.pitch, read_finite_f32(in));
    TOVEK_TRY(p.team, read_team_index(in));
    TOVEK_TRY(p.life, in.read_u16());
    TOVEK_TRY(p.weapon, in.read_u8());
    if (p.weapon == 255) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(p.stamp, in.read_u32());
    // The colour and the alive flag are taken as one group of four bytes.
    if (in.remaining() < 4) return core::fail(DecodeError::Length);
    for (auto& c : p.block_color) {
        TOVEK_TRY(c, in.read_u8());
    }
    TOVEK_TRY(p.alive, in.read_bool());
    for (auto& f : p.flags) {
        TOVEK_TRY(f, in.read_bool());
    }
    TOVEK_TRY(p.task_remaining, in.read_u16());
    // The place of this check decides the error: a sample under another subject is Invalid even
    // when the input ends before task_total.
    if (m.subject.kind != ObservedSubject::Kind::Player) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(p.task_total, in.read_u16());
    if (!observed_player_valid(p) || p.id == m.session) return core::fail(DecodeError::Invalid);
    m.sample = p;
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const ObserverView& m) {
    std::uint8_t subject = SUBJECT_NOBODY;
    switch (m.subject.kind) {
    case ObservedSubject::Kind::Nobody: subject = SUBJECT_NOBODY; break;
    case ObservedSubject::Kind::Player: subject = SUBJECT_PLAYER; break;
    case ObservedSubject::Kind::Team:
        // A larger index could be read back as SUBJECT_PLAYER or SUBJECT_NOBODY.
        if (m.subject.team > TEAM_INDEX_MAX) return core::fail(EncodeError::Invalid);
        subject = m.subject.team;
        break;
    // An enum class can hold a value outside its enumerators through a cast; such a subject is
    // refused.
    default: return core::fail(EncodeError::Invalid);
    }
    // Done before the first put, so these refusals leave the output untouched.
    if (m.sample) {
        const ObservedPlayer& p = *m.sample;
        if (m.subject.kind != ObservedSubject::Kind::Player || !observed_player_valid(p) || p.id == m.session) {
            return core::fail(EncodeError::Invalid);
        }
    }
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u32(m.tick);
    out.put_u8(subject);
    out.put_bool(m.sample.has_value());
    if (!m.sample) return core::ok_unit;
    const ObservedPlayer& p = *m.sample;
    out.put_u64(p.id);
    write_optional_u16(out, p.loadout);
    TOVEK_TRY_STATUS(write_player_link(out, p.link));
    TOVEK_TRY_STATUS(write_body_state(out, p.body));
    out.put_f32(p.yaw);
    out.put_f32(p.pitch);
    out.put_u8(p.team);
    out.put_u16(p.life);
    out.put_u8(p.weapon);
    out.put_u32(p.stamp);
    out.put_bytes(p.block_color);
    out.put_bool(p.alive);
    for (bool f : p.flags) out.put_bool(f);
    out.put_u16(p.task_remaining);
    out.put_u16(p.task_total);
    return core::ok_unit;
}

}  // namespace tovek::protocol
