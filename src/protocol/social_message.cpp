/*
 * Turns a Social message into bytes and back: session, epoch, then a sub-kind byte that picks one
 * of seven bodies. Requests and events nest once more, each behind a kind byte of its own. Each
 * reader has a writer that puts the same fields in the same order, so a change to one side needs
 * the matching change in the other. The byte values are the positions of the alternatives in the
 * header's variants, and the readers' case numbers repeat them by hand. Names, chat lines and
 * titles pass the same display rule in both directions.
 */
#include "protocol/social_message.hpp"

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "protocol/distinct_ids.hpp"
#include "protocol/text.hpp"
#include "protocol/wire_position.hpp"

namespace tovek::protocol {
namespace {

using namespace social;

// An entry without its name bytes: id 8, name length 2, team 1, kills 2, deaths 2, ping 2, ready
// 1. A valid name adds at least one byte, so this is a lower bound.
constexpr std::size_t ROSTER_ENTRY_MIN = 18;
// The count travels in 16 bits; a larger roster would wrap in the cast in write_roster.
constexpr std::size_t ROSTER_ENTRIES_MAX = 65'535;
// The direction byte is 0 for none, otherwise 1 + sector + 16 when the flag is set. Sector 15 with
// the flag gives 1 + 15 + 16 = 32.
constexpr std::uint8_t DIRECTION_MAX = 32;

// Both ranges are inclusive. These characters change the order in which neighbouring text is
// drawn, so one inside a name could scramble the rest of the line that shows it.
bool forbidden(char32_t c) noexcept {
    return is_control(c) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// NaN fails the first comparison and infinity the second, so the writer needs no separate test for
// finite values.
bool energy_valid(float e) noexcept { return e > 0.0f && e <= 1.0f; }

// Shared by reader and writer. The sector limit keeps the direction byte unambiguous: sector 16
// without the flag would encode as 17, the same byte as sector 0 with the flag.
bool damage_valid(const DamageFeedback& d) noexcept {
    return d.subject != 0 && d.strength != 0 && d.kind >= 1 && d.kind <= 4 && (!d.direction || d.direction->sector <= 15);
}

// The writer's check of one entry; read_roster applies the same rules field by field as it reads.
// The ping limit also keeps a real ping from being taken for PING_UNKNOWN, and an entry that is
// not ready may hold any team byte.
bool roster_entry_valid(const RosterEntry& e) noexcept {
    if (e.id == 0 || !is_display_text(e.name, SHOWN_NAME_MAX)) return false;
    if (e.ping && *e.ping > PING_MAX) return false;
    return !e.ready || e.team <= TEAM_INDEX_MAX;
}

// The length prefix counts bytes, not characters. The callers' limits reach at most 240, so the
// cast to 16 bits loses nothing. A refused text adds neither prefix nor bytes.
EncodeStatus write_display_text(ByteWriter& out, const std::string& text, std::size_t max) {
    if (!is_display_text(text, max)) return core::fail(EncodeError::Invalid);
    out.put_u16(static_cast<std::uint16_t>(text.size()));
    out.put_text_bytes(text);
    return core::ok_unit;
}

// 255 on the wire means absent, which leaves 0..254 for real values; write_event_kind refuses a
// present 255 for the same reason.
DecodeResult<std::optional<std::uint8_t>> read_extra(ReadCursor& in) {
    TOVEK_TRY(const std::uint8_t b, in.read_u8());
    std::optional<std::uint8_t> extra;
    if (b != 255) extra = b;
    return extra;
}

// Request payloads.
DecodeResult<RequestKind> read_request_kind(ReadCursor& in) {
    TOVEK_TRY(const std::uint8_t kind, in.read_u8());
    switch (kind) {
    case 0: {
        SetName r;
        TOVEK_TRY(r.name, read_display_text(in, PLAYER_NAME_MAX));
        return RequestKind(r);
    }
    case 1: {
        Chat r;
        TOVEK_TRY(r.channel, in.read_u8());
        TOVEK_TRY(r.text, read_display_text(in, SOCIAL_TEXT_MAX));
        return RequestKind(r);
    }
    case 2: {
        SelectTeam r;
        TOVEK_TRY(r.team, read_team_index(in));
        return RequestKind(r);
    }
    // KeepTeam and Spectate carry no fields, so the kind byte is the whole request.
    case 3: return RequestKind(KeepTeam{});
    case 4: {
        CycleObserved r;
        TOVEK_TRY(r.previous, in.read_bool());
        return RequestKind(r);
    }
    case 5: return RequestKind(Spectate{});
    default: return core::fail(DecodeError::Invalid);
    }
}

// The kind byte is the variant index, so reordering the alternatives would change the format
// without a compile error. It goes out before the payload is checked: on a failure the buffer
// already holds part of the message, and the bytes count only when the status is ok.
EncodeStatus write_request_kind(ByteWriter& out, const RequestKind& r) {
    out.put_u8(static_cast<std::uint8_t>(r.index()));
    if (const auto* n = std::get_if<SetName>(&r)) return write_display_text(out, n->name, PLAYER_NAME_MAX);
    if (const auto* c = std::get_if<Chat>(&r)) {
        out.put_u8(c->channel);
        return write_display_text(out, c->text, SOCIAL_TEXT_MAX);
    }
    if (const auto* t = std::get_if<SelectTeam>(&r)) {
        // 254 and 255 are roster states, not teams that can be asked for.
        if (t->team > TEAM_INDEX_MAX) return core::fail(EncodeError::Invalid);
        out.put_u8(t->team);
    }
    if (const auto* o = std::get_if<CycleObserved>(&r)) out.put_bool(o->previous);
    return core::ok_unit;
}

// Event payloads.
DecodeResult<EventKind> read_event_kind(ReadCursor& in) {
    TOVEK_TRY(const std::uint8_t kind, in.read_u8());
    switch (kind) {
    case 0: {
        ChatLine e;
        TOVEK_TRY(e.sender, in.read_u64());
        TOVEK_TRY(e.sender_name, read_display_text(in, SHOWN_NAME_MAX));
        TOVEK_TRY(e.channel, in.read_u8());
        TOVEK_TRY(e.team, read_optional_team(in));
        TOVEK_TRY(e.text, read_display_text(in, SOCIAL_TEXT_MAX));
        return EventKind(std::move(e));
    }
    case 1: {
        SystemLine e;
        TOVEK_TRY(e.text, read_display_text(in, SOCIAL_TEXT_MAX));
        return EventKind(std::move(e));
    }
    case 2: {
        FeedEvent e;
        TOVEK_TRY(e.presentation, in.read_u32());
        TOVEK_TRY(e.anchor, in.read_u8());
        if (e.anchor > 2) return core::fail(DecodeError::Invalid);
        TOVEK_TRY(e.weapon, in.read_u16());
        TOVEK_TRY(e.actor, in.read_u64());
        TOVEK_TRY(e.target, in.read_u64());
        TOVEK_TRY(e.team, read_optional_team(in));
        TOVEK_TRY(e.extra, read_extra(in));
        TOVEK_TRY(e.position, read_position(in));
        // This rule needs both anchor and position, so it has to wait until the position has been
        // read.
        if (!feed_anchor_valid(e.anchor, e.position)) return core::fail(DecodeError::Invalid);
        TOVEK_TRY(const std::uint32_t value, in.read_u32());
        // The value crosses the wire as its 32-bit two's complement pattern: 0xFFFFFFFF comes back
        // as -1.
        e.value = static_cast<std::int32_t>(value);
        TOVEK_TRY(e.actor_name, read_display_text(in, SHOWN_NAME_MAX));
        TOVEK_TRY(e.target_name, read_display_text(in, SHOWN_NAME_MAX));
        return EventKind(std::move(e));
    }
    case 3: {
        Lightning e;
        TOVEK_TRY(e.tick, in.read_u32());
        TOVEK_TRY(e.seed, in.read_u32());
        TOVEK_TRY(e.kind, in.read_u8());
        if (e.kind > 1) return core::fail(DecodeError::Invalid);
        TOVEK_TRY(e.position, read_position(in));
        TOVEK_TRY(e.energy, in.read_f32());
        if (!std::isfinite(e.energy) || !energy_valid(e.energy)) return core::fail(DecodeError::Invalid);
        return EventKind(e);
    }
    case 4: {
        DamageFeedback e;
        TOVEK_TRY(e.tick, in.read_u32());
        // The 12 bytes are all that follows the tick: subject 8, strength 2, kind 1, direction 1.
        // Testing them together reports a cut-off record as a length error before any of these
        // fields is read.
        if (in.remaining() < 12) return core::fail(DecodeError::Length);
        TOVEK_TRY(e.subject, in.read_u64());
        TOVEK_TRY(e.strength, in.read_u16());
        TOVEK_TRY(e.kind, in.read_u8());
        TOVEK_TRY(const std::uint8_t direction, in.read_u8());
        if (direction > DIRECTION_MAX) return core::fail(DecodeError::Invalid);
        if (direction != 0) {
            // Undoes the writer's formula. Byte 20 gives d = 19, so sector 3 with the flag set;
            // byte 4 gives d = 3, the same sector without it.
            const std::uint8_t d = direction - 1;
            e.direction = DamageDirection{static_cast<std::uint8_t>(d % 16), d >= 16};
        }
        // Catches a zero subject or strength and a kind outside 1..4. The sector cannot fail here,
        // since it comes from a remainder by 16.
        if (!damage_valid(e)) return core::fail(DecodeError::Invalid);
        return EventKind(e);
    }
    default: return core::fail(DecodeError::Invalid);
    }
}

// The kind bytes are literals here, not the variant index, and must agree with the cases of
// read_event_kind.
EncodeStatus write_event_kind(ByteWriter& out, const EventKind& event) {
    // Every rule is checked before the kind byte, so a refusal writes nothing.
    if (const auto* e = std::get_if<ChatLine>(&event)) {
        // The team byte is worked out first because the conversion can fail, and that has to be
        // known before anything is written.
        const auto team = optional_team_byte(e->team);
        if (!team || !is_display_text(e->sender_name, SHOWN_NAME_MAX) || !is_display_text(e->text, SOCIAL_TEXT_MAX)) {
            return core::fail(EncodeError::Invalid);
        }
        out.put_u8(0);
        out.put_u64(e->sender);
        // The text was checked above with the same limit, so this call does not fail halfway
        // through the record.
        TOVEK_TRY_STATUS(write_display_text(out, e->sender_name, SHOWN_NAME_MAX));
        out.put_u8(e->channel);
        out.put_u8(*team);
        return write_display_text(out, e->text, SOCIAL_TEXT_MAX);
    }
    if (const auto* e = std::get_if<SystemLine>(&event)) {
        if (!is_display_text(e->text, SOCIAL_TEXT_MAX)) return core::fail(EncodeError::Invalid);
        out.put_u8(1);
        return write_display_text(out, e->text, SOCIAL_TEXT_MAX);
    }
    if (const auto* e = std::get_if<FeedEvent>(&event)) {
        const auto team = optional_team_byte(e->team);
        // A present extra of 255 would be read back as absent, so it is refused rather than
        // silently lost.
        if (e->anchor > 2 || !feed_anchor_valid(e->anchor, e->position) || !position_form_valid(e->position) ||
            !team || (e->extra && *e->extra == 255) || !is_display_text(e->actor_name, SHOWN_NAME_MAX) ||
            !is_display_text(e->target_name, SHOWN_NAME_MAX)) {
            return core::fail(EncodeError::Invalid);
        }
        out.put_u8(2);
        out.put_u32(e->presentation);
        out.put_u8(e->anchor);
        out.put_u16(e->weapon);
        out.put_u64(e->actor);
        out.put_u64(e->target);
        out.put_u8(*team);
        out.put_u8(e->extra ? *e->extra : 255);
        TOVEK_TRY_STATUS(write_position(out, e->position));
        out.put_u32(static_cast<std::uint32_t>(e->value));
        TOVEK_TRY_STATUS(write_display_text(out, e->actor_name, SHOWN_NAME_MAX));
        return write_display_text(out, e->target_name, SHOWN_NAME_MAX);
    }
    if (const auto* e = std::get_if<Lightning>(&event)) {
        if (e->kind > 1 || !energy_valid(e->energy) || !position_form_valid(e->position)) {
            return core::fail(EncodeError::Invalid);
        }
        out.put_u8(3);
        out.put_u32(e->tick);
        out.put_u32(e->seed);
        out.put_u8(e->kind);
        TOVEK_TRY_STATUS(write_position(out, e->position));
        out.put_f32(e->energy);
        return core::ok_unit;
    }
    // Only DamageFeedback is left at this point. A new alternative needs its own branch above, or
    // std::get throws here.
    const auto& e = std::get<DamageFeedback>(event);
    if (!damage_valid(e)) return core::fail(EncodeError::Invalid);
    out.put_u8(4);
    out.put_u32(e.tick);
    out.put_u64(e.subject);
    out.put_u16(e.strength);
    out.put_u8(e.kind);
    // The added 1 keeps 0 free for no direction: sector 0 without the flag becomes 1, and sector 3
    // with it becomes 1 + 3 + 16 = 20.
    out.put_u8(e.direction ? static_cast<std::uint8_t>(1 + e.direction->sector + 16 * e.direction->flag) : 0);
    return core::ok_unit;
}

DecodeResult<Roster> read_roster(ReadCursor& in) {
    Roster r;
    TOVEK_TRY(r.revision, in.read_u32());
    TOVEK_TRY(const std::uint16_t n, in.read_u16());
    // Bounds the count by the bytes that are really there before resize allocates. With 100 bytes
    // left, 100 / 18 = 5, so a count of 6 or more is refused at once. A count of 0 passes and
    // gives an empty roster, which still needs a title.
    if (n > in.remaining() / ROSTER_ENTRY_MIN) return core::fail(DecodeError::Invalid);
    r.entries.resize(n);
    std::set<std::uint64_t> ids;  // ordered, not hashed: the peer chooses them
    for (auto& e : r.entries) {
        TOVEK_TRY(e.id, in.read_u64());
        // insert reports false for an id already in the set, so a duplicate ends the read at the
        // entry that repeats it.
        if (e.id == 0 || !ids.insert(e.id).second) return core::fail(DecodeError::Invalid);
        TOVEK_TRY(e.name, read_display_text(in, SHOWN_NAME_MAX));
        TOVEK_TRY(e.team, in.read_u8());
        TOVEK_TRY(e.kills, in.read_u16());
        TOVEK_TRY(e.deaths, in.read_u16());
        TOVEK_TRY(const std::uint16_t ping, in.read_u16());
        // Values from 10000 to 65534 are errors, not another way to say unknown; only 65535 leaves
        // the ping empty.
        if (ping > PING_MAX && ping != PING_UNKNOWN) return core::fail(DecodeError::Invalid);
        if (ping != PING_UNKNOWN) e.ping = ping;
        TOVEK_TRY(e.ready, in.read_bool());
        if (e.ready && e.team > TEAM_INDEX_MAX) return core::fail(DecodeError::Invalid);
    }
    TOVEK_TRY(r.title, read_display_text(in, ROSTER_TITLE_MAX));
    return r;
}

// Works in two passes: the first checks the title, the entries and the ids, the second writes. A
// bad last entry therefore leaves no half-written roster behind.
EncodeStatus write_roster(ByteWriter& out, const Roster& r) {
    if (r.entries.size() > ROSTER_ENTRIES_MAX || !is_display_text(r.title, ROSTER_TITLE_MAX)) {
        return core::fail(EncodeError::Invalid);
    }
    std::vector<std::uint64_t> ids;
    ids.reserve(r.entries.size());
    for (const auto& e : r.entries) {
        if (!roster_entry_valid(e)) return core::fail(EncodeError::Invalid);
        ids.push_back(e.id);
    }
    // The ids were gathered only for this test, so the vector is moved in and not used again.
    if (!ids_distinct(std::move(ids))) return core::fail(EncodeError::Invalid);
    out.put_u32(r.revision);
    out.put_u16(static_cast<std::uint16_t>(r.entries.size()));
    for (const auto& e : r.entries) {
        out.put_u64(e.id);
        TOVEK_TRY_STATUS(write_display_text(out, e.name, SHOWN_NAME_MAX));
        out.put_u8(e.team);
        out.put_u16(e.kills);
        out.put_u16(e.deaths);
        out.put_u16(e.ping ? *e.ping : PING_UNKNOWN);
        out.put_bool(e.ready);
    }
    return write_display_text(out, r.title, ROSTER_TITLE_MAX);
}

}  // namespace

// The size limit is in bytes. UTF-8 is verified before the loop, so next_char walks well-formed
// text and moves pos on by one character each time. Empty text skips the loop with blank still
// true and is refused. White space around visible characters is accepted and kept.
bool is_display_text(std::string_view text, std::size_t max) noexcept {
    if (text.size() > max || !is_utf8(text)) return false;
    bool blank = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = next_char(text, pos);
        if (forbidden(c)) return false;
        if (!is_white_space(c)) blank = false;
    }
    return !blank;
}

DecodeResult<std::string> read_display_text(ReadCursor& in, std::size_t max) {
    TOVEK_TRY(const std::uint16_t n, in.read_u16());
    // An excessive length is refused before its bytes are read. A length of 0 gets past this line
    // and fails the display rule below as blank.
    if (n > max) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(std::string text, in.read_text_bytes(n));
    if (!is_display_text(text, max)) return core::fail(DecodeError::Invalid);
    return text;
}

bool feed_anchor_valid(std::uint8_t anchor, const world::Position& p) noexcept {
    if (!body_box_representable(p)) return false;
    switch (anchor) {
    case 0: return true;
    case 1:
        for (int a = 0; a < 3; ++a) {
            // The mask keeps the remainder modulo 4 right for negative numbers too: 6 & 3 and -2 &
            // 3 are both 2, whereas -2 % 4 is -2.
            if (p.offset[a] != 0.0f || (p.cell[a] & 3) != 2) return false;
        }
        return true;
    case 2: return position_is_zero(p);
    default: return false;
    }
}

// The case numbers follow the order of SocialBody. An unknown sub-kind ends the read, as nothing
// tells how long its body would be.
DecodeResult<SocialBody> read_social_body(ReadCursor& in) {
    TOVEK_TRY(const std::uint8_t sub_kind, in.read_u8());
    switch (sub_kind) {
    case 0: {
        Request r;
        TOVEK_TRY(r.sequence, in.read_u32());
        TOVEK_TRY(r.base, in.read_u32());
        TOVEK_TRY(r.request, read_request_kind(in));
        return SocialBody(std::move(r));
    }
    case 1: {
        Reply r;
        TOVEK_TRY(r.sequence, in.read_u32());
        TOVEK_TRY(const std::uint8_t result, in.read_u8());
        // Checked before the cast, which would otherwise produce a Result that matches none of its
        // four names.
        if (result > 3) return core::fail(DecodeError::Invalid);
        r.result = static_cast<Result>(result);
        return SocialBody(r);
    }
    case 2: {
        Event e;
        TOVEK_TRY(e.sequence, in.read_u32());
        TOVEK_TRY(e.event, read_event_kind(in));
        return SocialBody(std::move(e));
    }
    case 3: {
        Ack a;
        TOVEK_TRY(a.last_applied, in.read_u32());
        return SocialBody(a);
    }
    case 4: {
        TOVEK_TRY(Roster r, read_roster(in));
        return SocialBody(std::move(r));
    }
    case 5: {
        Ping p;
        TOVEK_TRY(p.token, in.read_u32());
        return SocialBody(p);
    }
    case 6: {
        Pong p;
        TOVEK_TRY(p.token, in.read_u32());
        return SocialBody(p);
    }
    default: return core::fail(DecodeError::Invalid);
    }
}

// Writes the variant index as the sub-kind byte, then the body. The body's own checks come after
// that byte, so output from a failed call has to be discarded.
EncodeStatus write_social_body(ByteWriter& out, const SocialBody& body) {
    out.put_u8(static_cast<std::uint8_t>(body.index()));
    if (const auto* r = std::get_if<Request>(&body)) {
        out.put_u32(r->sequence);
        out.put_u32(r->base);
        return write_request_kind(out, r->request);
    }
    if (const auto* r = std::get_if<Reply>(&body)) {
        if (static_cast<std::uint8_t>(r->result) > 3) return core::fail(EncodeError::Invalid);
        out.put_u32(r->sequence);
        out.put_u8(static_cast<std::uint8_t>(r->result));
        return core::ok_unit;
    }
    if (const auto* e = std::get_if<Event>(&body)) {
        out.put_u32(e->sequence);
        return write_event_kind(out, e->event);
    }
    // The branches without a return fall through to the end; at most one of them matches, because
    // the body holds a single alternative.
    if (const auto* a = std::get_if<Ack>(&body)) out.put_u32(a->last_applied);
    if (const auto* r = std::get_if<Roster>(&body)) return write_roster(out, *r);
    if (const auto* p = std::get_if<Ping>(&body)) out.put_u32(p->token);
    if (const auto* p = std::get_if<Pong>(&body)) out.put_u32(p->token);
    return core::ok_unit;
}

// SOCIAL_ROSTER is a hand-written index. If an alternative is inserted before Roster, the constant
// must move too, or another body gets the bulk limit.
std::uint64_t payload_limit(const Social& m) noexcept {
    return m.body.index() == SOCIAL_ROSTER ? BULK_LIMIT : DATAGRAM_LIMIT;
}

// Only a roster has a frame header, and its revision goes into it; other bodies yield nullopt.
std::optional<FrameHeader> frame_header_of(const Social& m) noexcept {
    const auto* roster = std::get_if<Roster>(&m.body);
    if (!roster) return std::nullopt;
    return FrameHeader{m.session, m.social_epoch, roster->revision, FRAME_CLASS_ROSTER};
}

// Fills m in place, so after a failure it may hold a new session or epoch beside the old body. Use
// it only when the status is ok.
DecodeStatus read_payload(ReadCursor& in, Social& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.social_epoch, in.read_u32());
    TOVEK_TRY(m.body, read_social_body(in));
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const Social& m) {
    out.put_u64(m.session);
    out.put_u32(m.social_epoch);
    return write_social_body(out, m.body);
}

}  // namespace tovek::protocol
