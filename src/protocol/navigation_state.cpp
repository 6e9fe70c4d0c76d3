/*
 * Encodes, decodes and validates the map state sent to a client. The payload is a fixed head
 * followed by three counted lists: subjects, signals and sensor reports. Reading and writing share
 * the same three list validators, so both directions enforce the same rules. The tick and team are
 * read before the lists because the checks on the lists depend on them.
 */
#include "protocol/navigation_state.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "protocol/distinct_ids.hpp"
#include "protocol/wire_position.hpp"

namespace tovek::protocol {
namespace {

constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;
// Encoded bytes per list entry, with 36 of them for the position: a subject is 1 + 8 + 1 + 36 + 2.
// The reader uses these to bound counts, so they must change together with the field layout.
constexpr std::size_t SUBJECT_SIZE = 48, SIGNAL_SIZE = 63, REPORT_SIZE = 52;
constexpr std::uint8_t KIND_FLAG = 0x80;

// The order test comes first so that the unsigned subtraction cannot wrap.
bool span_valid(std::uint64_t start, std::uint64_t end) noexcept { return start < end && end - start <= MAP_SPAN_MAX; }

// For team 3 an anchor gives 259 and a marker 515, so one team may have both. map_subjects_valid
// keeps player ids in a separate list, so these keys are compared only with each other.
std::uint64_t subject_key(const MapSubject& s) noexcept {
    // Ids of anchors and markers are team indices, below 254: pack the kind
    // beside the id without colliding with player ids.
    return s.kind == SubjectKind::Player ? s.id : (std::uint64_t{static_cast<std::uint8_t>(s.kind)} << 8) | s.id;
}

}  // namespace

std::uint16_t quantise_yaw(float yaw) noexcept {
    // Maps -PI to 0 and PI to 65535. Yaw 0 falls on 32767.5, rounds to 32768 and comes back as
    // about 0.00005, so a round trip is not exact.
    const float q = std::round((yaw + PI) / TWO_PI * 65535.0f);
    // Written as a negation so that NaN also ends up here; converting NaN or a negative value to
    // an unsigned integer would be undefined.
    if (!(q >= 0.0f)) return 0;
    if (q > 65535.0f) return 65535;
    return static_cast<std::uint16_t>(q);
}

// Since TWO_PI is exactly twice PI in f32, the ends decode to exactly -PI and PI, and a decoded
// yaw passes the range test in map_subjects_valid.
float dequantise_yaw(std::uint16_t q) noexcept { return (static_cast<float>(q) / 65535.0f) * TWO_PI + (-PI); }

bool map_subjects_valid(std::span<const MapSubject> subjects) {
    if (subjects.size() > MAP_SUBJECTS_MAX) return false;
    std::size_t players = 0;
    std::vector<std::uint64_t> player_ids, team_subjects;
    player_ids.reserve(subjects.size());
    for (const auto& s : subjects) {
        if (s.team > TEAM_INDEX_MAX || !body_box_representable(s.position)) return false;
        // The negated comparison also refuses NaN.
        if (!(std::fabs(s.yaw) <= PI)) return false;
        if (static_cast<std::uint8_t>(s.kind) > 2) return false;
        if (s.kind == SubjectKind::Player) {
            // The player limit is 508 below the subject limit, which leaves room for one anchor
            // and one marker for each of 254 teams.
            if (s.id == 0 || ++players > MAP_PLAYERS_MAX) return false;
            player_ids.push_back(s.id);
        } else {
            // Anchors and markers are identified by their team, so the distinctness test below
            // allows at most one of each kind per team.
            if (s.kind_flag || s.id != s.team) return false;
            team_subjects.push_back(subject_key(s));
        }
    }
    return ids_distinct(std::move(player_ids)) && ids_distinct(std::move(team_subjects));
}

bool map_signals_valid(std::span<const MapSignal> signals, const std::optional<std::uint8_t>& team) {
    if (signals.size() > MAP_SIGNALS_MAX) return false;
    // A viewer without a team may not receive signals, and an empty list is then the valid one.
    if (!team) return signals.empty();
    std::vector<std::uint64_t> issuers;
    issuers.reserve(signals.size());
    for (const auto& s : signals) {
        if (s.issuer == 0 || s.team > TEAM_INDEX_MAX || s.team != *team) return false;
        if (!body_box_representable(s.position) || !span_valid(s.issued, s.expires)) return false;
        issuers.push_back(s.issuer);
    }
    // Distinct issuers mean that a player has at most one signal on the map.
    return ids_distinct(std::move(issuers));
}

bool sensor_reports_valid(std::span<const MapSensorReport> reports, const std::optional<std::uint8_t>& team,
                          std::uint32_t tick) noexcept {
    if (reports.size() > SENSOR_REPORTS_MAX) return false;
    if (!team) return reports.empty();
    for (const auto& r : reports) {
        if (r.expires < r.observed || !body_box_representable(r.position)) return false;
        // The observed tick has to fit 32 bits, or the cast below would drop its high bits.
        if (r.observed > UINT32_MAX || !span_valid(r.observed, r.expires)) return false;
        // Unsigned subtraction keeps the age right across a wrap of the tick: tick 5 with observed
        // 4294967290 gives 11. A report from one tick ahead gives 4294967295, which exceeds the
        // longest allowed span and is refused.
        const std::uint32_t age = tick - static_cast<std::uint32_t>(r.observed);
        // The expiry tick itself is already too late: observed 90 and expires 100 is refused at
        // tick 100 but accepted at 99.
        if (age >= r.expires - r.observed) return false;
    }
    return true;
}

std::optional<FrameHeader> frame_header_of(const NavigationState& m) noexcept {
    return FrameHeader{m.session, m.epoch, m.tick, FRAME_CLASS_NAVIGATION};
}

// Fields are stored as they are read, so a failure leaves the message partly overwritten.
DecodeStatus read_payload(ReadCursor& in, NavigationState& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.tick, in.read_u32());
    TOVEK_TRY(m.life, in.read_u16());
    TOVEK_TRY(m.team, read_optional_team(in));
    TOVEK_TRY(m.viewer, in.read_u64());

    TOVEK_TRY(const std::uint32_t n, in.read_u32());
    // The count is compared with what the remaining bytes can hold before resize allocates for it.
    // Dividing the remainder avoids an overflow that multiplying the count could cause.
    if (n > MAP_SUBJECTS_MAX || n > in.remaining() / SUBJECT_SIZE || (n != 0 && !m.team)) {
        return core::fail(DecodeError::Invalid);
    }
    m.subjects.resize(n);
    for (auto& s : m.subjects) {
        TOVEK_TRY(const std::uint8_t kind, in.read_u8());
        // The low seven bits are the kind and the top bit is the flag. 0x80 is a flagged player;
        // 0x81 gets past this line, but map_subjects_valid refuses a flagged anchor.
        if ((kind & 0x7F) > 2) return core::fail(DecodeError::Invalid);
        s.kind = static_cast<SubjectKind>(kind & 0x7F);
        s.kind_flag = (kind & KIND_FLAG) != 0;
        TOVEK_TRY(s.id, in.read_u64());
        TOVEK_TRY(s.team, read_team_index(in));
        TOVEK_TRY(s.position, read_position(in));
        TOVEK_TRY(const std::uint16_t yaw, in.read_u16());
        s.yaw = dequantise_yaw(yaw);
    }
    if (!map_subjects_valid(m.subjects)) return core::fail(DecodeError::Invalid);

    TOVEK_TRY(const std::uint16_t count, in.read_u16());
    // No test against MAP_SIGNALS_MAX is needed, as a 16-bit count cannot exceed 65535.
    if (count > in.remaining() / SIGNAL_SIZE || (count != 0 && !m.team)) return core::fail(DecodeError::Invalid);
    m.signals.resize(count);
    for (auto& s : m.signals) {
        TOVEK_TRY(s.issuer, in.read_u64());
        TOVEK_TRY(s.team, read_team_index(in));
        TOVEK_TRY(s.kind, in.read_u16());
        TOVEK_TRY(s.position, read_position(in));
        TOVEK_TRY(s.issued, in.read_u64());
        TOVEK_TRY(s.expires, in.read_u64());
    }
    if (!map_signals_valid(m.signals, m.team)) return core::fail(DecodeError::Invalid);

    TOVEK_TRY(const std::uint32_t k, in.read_u32());
    if (k > SENSOR_REPORTS_MAX || k > in.remaining() / REPORT_SIZE || (k != 0 && !m.team)) {
        return core::fail(DecodeError::Invalid);
    }
    m.sensor_reports.resize(k);
    for (auto& r : m.sensor_reports) {
        TOVEK_TRY(r.position, read_position(in));
        TOVEK_TRY(r.observed, in.read_u64());
        TOVEK_TRY(r.expires, in.read_u64());
    }
    if (!sensor_reports_valid(m.sensor_reports, m.team, m.tick)) return core::fail(DecodeError::Invalid);
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const NavigationState& m) {
    const auto team = optional_team_byte(m.team);
    // map_subjects_valid is not given the team, so the rule that subjects need one is tested here;
    // the other two validators test it themselves.
    if (!team || (!m.team && !m.subjects.empty())) return core::fail(EncodeError::Invalid);
    // Validation precedes the first put, so an invalid message adds no bytes. After this point a
    // failing write_position can still leave a partial payload.
    if (!map_subjects_valid(m.subjects) || !map_signals_valid(m.signals, m.team) ||
        !sensor_reports_valid(m.sensor_reports, m.team, m.tick)) {
        return core::fail(EncodeError::Invalid);
    }
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u32(m.tick);
    out.put_u16(m.life);
    out.put_u8(*team);
    out.put_u64(m.viewer);
    out.put_u32(static_cast<std::uint32_t>(m.subjects.size()));
    for (const auto& s : m.subjects) {
        out.put_u8(static_cast<std::uint8_t>(static_cast<std::uint8_t>(s.kind) | (s.kind_flag ? KIND_FLAG : 0)));
        out.put_u64(s.id);
        out.put_u8(s.team);
        TOVEK_TRY_STATUS(write_position(out, s.position));
        out.put_u16(quantise_yaw(s.yaw));
    }
    out.put_u16(static_cast<std::uint16_t>(m.signals.size()));
    for (const auto& s : m.signals) {
        out.put_u64(s.issuer);
        out.put_u8(s.team);
        out.put_u16(s.kind);
        TOVEK_TRY_STATUS(write_position(out, s.position));
        out.put_u64(s.issued);
        out.put_u64(s.expires);
    }
    out.put_u32(static_cast<std::uint32_t>(m.sensor_reports.size()));
    for (const auto& r : m.sensor_reports) {
        TOVEK_TRY_STATUS(write_position(out, r.position));
        out.put_u64(r.observed);
        out.put_u64(r.expires);
    }
    return core::ok_unit;
}

}  // namespace tovek::protocol
