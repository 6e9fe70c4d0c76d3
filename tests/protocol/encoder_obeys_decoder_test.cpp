// Messages built from random field values: whatever the encoder accepts, the
// decoder accepts and gives back unchanged, so the client never sends what a
// peer built to the same rules must drop.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "protocol/codec.hpp"

namespace tovek::protocol {
namespace {

// Source of all random field values. Every draw comes from the one generator through bits(), so a
// seed fixes the whole run, and adding, removing or moving a single draw changes every message
// built after it.
class Random {
public:
    explicit Random(std::uint64_t seed) : rng_(seed) {}

    std::uint64_t bits() { return rng_(); }
    // A quarter of the draws give the largest value of T, a quarter give 0 to 3, and the other
    // half cut 64 random bits down to T. For an 8-bit type that means 255, a small number or any
    // byte.
    template <class T>
    T integer() {
        // Favour the edges of the range, where rules bite.
        switch (bits() % 4) {
        case 0: return std::numeric_limits<T>::max();
        case 1: return static_cast<T>(bits() % 4);
        default: return static_cast<T>(bits());
        }
    }
    bool coin() { return bits() & 1; }

    // Half of the results come from the edge list, a quarter are ordinary numbers between -4 and
    // 4, and a quarter are arbitrary bit patterns.
    float f32() {
        static const float edges[] = {0.0f, -0.0f, 1.0f, 0.99999994f, -1e-30f, 3.1415927f, -3.1415927f,
                                      3.141593f, 1.54f, -1.54f, 1.5400001f, 0.5f,
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN()};
        if (coin()) return edges[bits() % std::size(edges)];
        // The first factor runs from -1 to 0.9999 and is scaled by 1, 2 or 4. A draw of 17850
        // gives 0.785, and scaled by 2 it becomes 1.57, just beyond the 1.54 pitch bound.
        if (coin()) return std::ldexp(static_cast<float>(bits() % 20000) / 10000.0f - 1.0f, static_cast<int>(bits() % 3));
        const auto b = static_cast<std::uint32_t>(bits());
        float f;
        // Copying the bits, instead of converting the number, reaches every float there is,
        // including NaNs, infinities and subnormals.
        std::memcpy(&f, &b, sizeof f);
        return f;
    }

    // The length runs from 0 to max inclusive. Chunk messages ask for up to 1100, so both an empty
    // chunk and one above 1024 bytes turn up.
    std::vector<std::uint8_t> bytes(std::size_t max) {
        std::vector<std::uint8_t> out(bits() % (max + 1));
        for (auto& b : out) b = static_cast<std::uint8_t>(bits());
        return out;
    }

    // Joins 0 to 11 pieces, some of them control characters, multi-byte sequences or bytes that
    // are not valid UTF-8. The max argument does not cap the result; it only sizes the long run
    // added at the end.
    std::string text(std::size_t max) {
        static const char* pieces[] = {"a", "Z", " ", "\t", "\x7F", "\xC2\x85", "\xC2\xA0", "\xC3\xA9", "\xE2\x80\xAE",
                                       "\xE3\x80\x80", "\xFF", "\xC3", "https://", "\x00"};
        std::string s;
        if (coin()) s = "https://";
        const std::size_t n = bits() % 12;
        for (std::size_t i = 0; i < n; ++i) {
            const char* p = pieces[bits() % std::size(pieces)];
            // A C string that starts with a zero byte reads as empty, so the zero character has to
            // be added by count or it would never appear in a text.
            s += (*p == 0) ? std::string(1, '\0') : std::string(p);
        }
        // One text in eight gains up to max + 15 further characters. For a max of 32 that is 0 to
        // 47, enough to land on either side of the limit.
        if (bits() % 8 == 0) s.append(bits() % (max + 16), 'x');
        return s;
    }

    Hash hash() {
        Hash h{};
        if (bits() % 4 != 0) {
            for (auto& b : h) b = static_cast<std::uint8_t>(bits());
        }
        return h;
    }

    // Each byte is zero half of the time, since evenly random bytes would almost never give a
    // 16-byte address made mostly of zeros. The first and last byte are redrawn after the loop and
    // so overwrite what it stored.
    template <std::size_t N>
    std::array<std::uint8_t, N> address() {
        std::array<std::uint8_t, N> a{};
        static const std::uint8_t firsts[] = {0, 10, 127, 224, 239, 240, 255, 0xFE, 0xFF};
        for (auto& b : a) b = coin() ? 0 : static_cast<std::uint8_t>(bits());
        a[0] = coin() ? firsts[bits() % std::size(firsts)] : static_cast<std::uint8_t>(bits());
        if (coin()) a[N - 1] = static_cast<std::uint8_t>(bits() % 3);
        return a;
    }

private:
    std::mt19937_64 rng_;
};

RouteHint random_hint(Random& r) {
    switch (r.bits() % 3) {
    case 0: return route::Directory{r.text(512), r.hash()};
    case 1: return route::Ipv4{r.address<4>(), r.integer<std::uint16_t>()};
    default: return route::Ipv6{r.address<16>(), r.integer<std::uint16_t>()};
    }
}

Action random_action(Random& r) {
    // The modulus must equal the number of cases. An action added without raising it would never
    // be generated, and no check here would notice, because accepted and refused are counted per
    // message kind.
    switch (r.bits() % 9) {
    case 0: return action::SelectTool{r.integer<std::uint8_t>()};
    case 1: return action::Fire{};
    case 2: return action::Reload{};
    case 3: return action::ChooseWeapon{r.integer<std::uint8_t>()};
    case 4: return action::Prime{};
    case 5: return action::Use{r.coin()};
    case 6: return action::ChooseLoadout{r.integer<std::uint16_t>(), r.integer<std::uint8_t>()};
    case 7: return action::Detonate{};
    default: return action::Repair{};
    }
}

SignalTarget random_target(Random& r) {
    if (r.coin()) return signal_target::Direction{r.f32(), r.f32()};
    return signal_target::MapPoint{r.integer<std::int64_t>(), r.integer<std::int64_t>(), r.f32(), r.f32()};
}

TickInput random_tick_input(Random& r) {
    // Half of the values are -1, 0 or 1, the rest any signed byte. The two branches meet in an
    // unsigned 64-bit type, where -1 becomes all ones; the cast to 8 bits turns it back into -1.
    const auto axis = [&] { return static_cast<std::int8_t>(r.coin() ? static_cast<int>(r.bits() % 3) - 1 : r.bits()); };
    return TickInput{axis(), axis(), r.coin(), r.coin(), r.coin(), r.coin(), r.coin(),
                     {static_cast<std::uint8_t>(r.bits()), 0, 0xFF}, r.integer<std::uint32_t>(), r.f32(), r.f32()};
}

Block random_block(Random& r) {
    static const std::uint32_t tops[] = {0, 1, 2, 3, 4, 5, 7, 249, 251, 252, 253, 255};
    // The low 24 bits are zero half of the time, so that a top byte from the list occurs both
    // alone and with other bits set.
    const std::uint32_t low = r.coin() ? 0 : static_cast<std::uint32_t>(r.bits()) & 0xFFFFFF;
    return Block{(tops[r.bits() % std::size(tops)] << 24) | low, r.coin() ? std::uint16_t{0} : r.integer<std::uint16_t>()};
}

Change random_change(Random& r) {
    const std::uint64_t revision = r.bits() % 8;
    // The third field is one less than the revision half of the time and unrelated otherwise. For
    // revision 0 the subtraction wraps to the largest 64-bit number.
    return Change{r.bits() % 3, revision, r.coin() ? revision - 1 : r.bits() % 8,
                  {r.integer<std::uint64_t>(), r.integer<std::uint64_t>(), r.integer<std::uint64_t>()},
                  random_block(r), r.coin()};
}

FramePart random_frame_part(Random& r) {
    static const std::uint32_t totals[] = {1153, 1154, 2048, 2049, 4194304, 4194305};
    const std::uint32_t total = r.coin() ? totals[r.bits() % std::size(totals)] : r.integer<std::uint32_t>();
    const std::uint32_t offset = r.coin() ? static_cast<std::uint32_t>(r.bits() % 4) * 1024 : r.integer<std::uint32_t>();
    // Half of the parts carry exactly what is left after the offset, at most 1024 bytes: a total
    // of 2049 at offset 2048 leaves 1. The inner minimum turns an offset beyond the total into 0
    // bytes instead of a wrapped, huge count.
    const std::size_t n = r.coin() ? std::min<std::uint64_t>(1024, total - std::min(total, offset)) : r.bits() % 1100;
    return FramePart{r.bits() % 2, r.integer<std::uint32_t>(), static_cast<std::uint8_t>(r.bits() % 6),
                     r.integer<std::uint32_t>(), total, offset, std::vector<std::uint8_t>(n, 7)};
}

WaterUpdate random_water_update(Random& r) {
    static const std::uint32_t totals[] = {8, 9, 1024, 1025, 2500, 4194304, 4194305};
    const std::uint32_t total = r.coin() ? totals[r.bits() % std::size(totals)] : r.integer<std::uint32_t>();
    const std::uint32_t part = static_cast<std::uint32_t>(r.bits() % 4);
    const std::uint64_t start = std::uint64_t{part} * 1024;
    // Here the start follows from the part number. With a total of 2500, part 2 starts at 2048 and
    // carries the last 452 bytes; part 3 starts beyond the end and gets none.
    const std::size_t n = r.coin() ? std::min<std::uint64_t>(1024, total - std::min<std::uint64_t>(total, start))
                                   : r.bits() % 1100;
    const std::uint64_t from = r.bits() % 4;
    return WaterUpdate{r.integer<std::uint64_t>(), r.integer<std::uint32_t>(), r.integer<std::uint32_t>(), from,
                       r.coin() ? from : r.bits() % 4, total, part, std::vector<std::uint8_t>(n, 3)};
}

// Seven of eight cells lie within -4 to 4 and seven of eight offsets are 0.5. A message is refused
// as a whole, so if each coordinate were wild, one holding several positions would hardly ever be
// accepted.
world::Position random_position(Random& r) {
    static const std::int64_t cells[] = {0, 2, -2, 3, 6, INT64_MAX, INT64_MAX - 3, INT64_MAX - 4, INT64_MIN, INT64_MIN + 1};
    const auto cell = [&] {
        return r.bits() % 8 == 0 ? cells[r.bits() % std::size(cells)] : static_cast<std::int64_t>(r.bits() % 9) - 4;
    };
    const auto offset = [&] { return r.bits() % 8 != 0 ? 0.5f : r.f32(); };
    return world::Position{{cell(), cell(), cell()}, {offset(), offset(), offset()}};
}

std::optional<std::uint8_t> random_team(Random& r) {
    if (r.bits() % 4 == 0) return std::nullopt;
    static const std::uint8_t teams[] = {0, 1, 2, 253, 254, 255};
    return teams[r.bits() % std::size(teams)];
}

NavigationState random_navigation(Random& r) {
    NavigationState m{r.integer<std::uint64_t>(), r.integer<std::uint32_t>(), static_cast<std::uint32_t>(r.bits() % 8),
                      r.integer<std::uint16_t>(), random_team(r), r.integer<std::uint64_t>(), {}, {}, {}};
    for (std::uint64_t i = r.bits() % 3; i > 0; --i) {
        const std::uint8_t team = static_cast<std::uint8_t>(r.bits() % 3);
        // Half of the headings already have a value that 16 bits can express; the others may be
        // any float, including ones that are not finite.
        m.subjects.push_back(MapSubject{static_cast<SubjectKind>(r.bits() % 4), r.bits() % 4 == 0, r.bits() % 4,
                                        team, random_position(r), r.coin() ? dequantise_yaw(static_cast<std::uint16_t>(r.bits())) : r.f32()});
    }
    for (std::uint64_t i = r.bits() % 3; i > 0; --i) {
        // Signals take the team of the message itself, or 0 when it has none, so the two differ
        // only in the case without a team.
        m.signals.push_back(MapSignal{r.bits() % 3, m.team.value_or(0), 1, random_position(r), r.bits() % 4, r.bits() % 4});
    }
    for (std::uint64_t i = r.bits() % 3; i > 0; --i) {
        m.sensor_reports.push_back(MapSensorReport{random_position(r), r.bits() % 4, r.bits() % 12});
    }
    return m;
}

ObjectiveState random_objectives(Random& r) {
    ObjectiveState m;
    m.session = r.integer<std::uint64_t>();
    const std::size_t n = r.bits() % 4;
    // With n teams the focus is drawn from 0 to n, so one value points just past the last team.
    // With no teams every focus does.
    if (r.coin()) m.record.focus_team = static_cast<std::uint8_t>(r.bits() % (n + 1));
    m.record.countdown = r.coin() ? static_cast<std::uint16_t>(3599 + r.bits() % 3) : 0;
    m.record.detail = r.coin() ? std::optional(ObjectiveDetail{1, 2}) : std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
        const bool anchor = r.coin(), flag = r.coin();
        m.record.teams.push_back(TeamObjective{1, 2, anchor ? random_position(r) : world::Position{},
                                               FlagState{flag ? random_position(r) : world::Position{}, r.bits() % 2,
                                                         static_cast<std::uint16_t>(r.coin() ? 0 : 7199 + r.bits() % 3)}});
        // The presence lists run parallel to the teams. A random position is always marked
        // present, while a default one is marked present only one time in eight; the last draw
        // happens only when the first operand is false.
        m.anchor_present.push_back(anchor || r.bits() % 8 == 0);
        m.flag_present.push_back(flag || r.bits() % 8 == 0);
    }
    // Now and then the flag list gets one entry more than there are teams, which breaks the equal
    // lengths the loop has kept.
    if (r.bits() % 8 == 0) m.flag_present.push_back(false);
    for (std::uint64_t i = r.bits() % 2; i > 0; --i) {
        m.record.markers.push_back(CaptureMarker{random_position(r), random_team(r), random_team(r),
                                                 static_cast<std::uint16_t>(r.bits() % 2), r.coin()});
    }
    if (r.coin()) m.record.supply_points.push_back(SupplyPoint{random_position(r), r.coin()});
    if (r.coin()) m.record.targets.push_back(TargetState{random_position(r), 9});
    return m;
}

// Half of the texts are plain, because random pieces often contain something a display text may
// not hold and would leave few accepted messages.
std::string display_text(Random& r, std::size_t max) { return r.coin() ? std::string("Pat") : r.text(max); }

SocialBody random_social(Random& r) {
    using namespace social;
    switch (r.bits() % 7) {
    case 0: {
        RequestKind k;
        switch (r.bits() % 6) {
        case 0: k = SetName{display_text(r, 32)}; break;
        case 1: k = Chat{r.integer<std::uint8_t>(), display_text(r, 240)}; break;
        case 2: k = SelectTeam{r.integer<std::uint8_t>()}; break;
        case 3: k = KeepTeam{}; break;
        case 4: k = CycleObserved{r.coin()}; break;
        default: k = Spectate{}; break;
        }
        return Request{r.integer<std::uint32_t>(), r.integer<std::uint32_t>(), k};
    }
    case 1: return Reply{r.integer<std::uint32_t>(), static_cast<Result>(r.bits() % 5)};
    case 2: {
        EventKind e;
        switch (r.bits() % 5) {
        case 0: e = ChatLine{r.integer<std::uint64_t>(), display_text(r, 53), 1, random_team(r), display_text(r, 240)}; break;
        case 1: e = SystemLine{display_text(r, 240)}; break;
        case 2: {
            const std::optional<std::uint8_t> extra = r.coin() ? std::nullopt : std::optional(r.integer<std::uint8_t>());
            e = FeedEvent{1, static_cast<std::uint8_t>(r.bits() % 4), 2, 3, 4, random_team(r), extra, random_position(r),
                          -9, display_text(r, 53), display_text(r, 53)};
            break;
        }
        case 3: e = Lightning{1, 2, static_cast<std::uint8_t>(r.bits() % 3), random_position(r), r.f32()}; break;
        default: {
            std::optional<DamageDirection> d;
            if (r.coin()) d = DamageDirection{static_cast<std::uint8_t>(r.bits() % 18), r.coin()};
            e = DamageFeedback{1, r.bits() % 2, static_cast<std::uint16_t>(r.bits() % 2),
                               static_cast<std::uint8_t>(r.bits() % 6), d};
        }
        }
        return Event{r.integer<std::uint32_t>(), e};
    }
    case 3: return Ack{r.integer<std::uint32_t>()};
    case 4: {
        Roster roster{r.integer<std::uint32_t>(), {}, display_text(r, 64)};
        for (std::uint64_t i = r.bits() % 4; i > 0; --i) {
            std::optional<std::uint16_t> ping;
            // Half of the pings are 9999 or 10000, the others below 100.
            if (r.coin()) ping = static_cast<std::uint16_t>(r.coin() ? 9999 + r.bits() % 2 : r.bits() % 100);
            // Ids come from only four values, so repeated and unordered ids are common: three
            // entries are all different in just 24 of 64 draws.
            roster.entries.push_back(RosterEntry{r.bits() % 4, display_text(r, 53), r.integer<std::uint8_t>(), 1, 2, ping, r.coin()});
        }
        return roster;
    }
    case 5: return Ping{r.integer<std::uint32_t>()};
    default: return Pong{r.integer<std::uint32_t>()};
    }
}

PlayerBody random_body(Random& r) {
    PlayerBody b;
    b.position = random_position(r);
    // Used for most fields of the body. A value other than 0.5 appears once in sixteen draws,
    // since the body is nested in larger messages and one bad field is enough to have the whole
    // message refused.
    const auto small = [&] { return r.bits() % 16 != 0 ? 0.5f : r.f32(); };
    b.sway = {small(), small()};
    b.velocity = {r.bits() % 8 == 0 ? 341.0194f : 341.01935f, small(), small()};
    b.step_offset = small();
    b.stride_phase = r.bits() % 8 == 0 ? 6.2831855f : small();
    b.idle_phase = small();
    // 60.000004 is the next float above 60, so this tells an inclusive bound from a slightly wider
    // one.
    b.steady_time = r.bits() % 8 == 0 ? 60.000004f : 60.0f;
    b.grounded = r.coin();
    return b;
}

SessionDescription random_description(Random& r) {
    SessionDescription m;
    m.capacity = static_cast<std::uint16_t>(r.bits() % 8 == 0 ? 0 : 1 + r.bits() % 3);
    for (int a = 0; a < 3; ++a) {
        m.world_min[a] = static_cast<std::int64_t>(r.bits() % 64) - 32;
        // The maximum normally lies 1 to 80 cells above the minimum. One time in sixteen it is
        // close to the lowest 64-bit number and so far below the minimum.
        m.world_max[a] = r.bits() % 16 == 0 ? INT64_MIN + 5 : m.world_min[a] + 1 + static_cast<std::int64_t>(r.bits() % 80);
        m.interest_min[a] = (r.bits() % 4 == 0) * (a == 1 ? 32 : 16);
        // Subtracting as unsigned numbers keeps that low maximum defined, where signed subtraction
        // could overflow. In the normal case -32 to 16 gives 48.
        const std::uint64_t extent = static_cast<std::uint64_t>(m.world_max[a]) - static_cast<std::uint64_t>(m.world_min[a]);
        m.interest_max[a] = r.bits() % 4 != 0 ? extent : (1 + r.bits() % 3) * (a == 1 ? 32 : 16);
    }
    m.description_length = r.bits() % 8 == 0 ? 207 : 208;
    m.snapshot_length = r.bits() % 8 == 0 ? 31 : 32;
    if (r.coin()) {
        m.manifest_hash = r.hash();
        // The length is set only together with a hash. It is 0 or one of three neighbours around
        // 201,326,592 bytes, which is 192 MiB.
        m.manifest_length = r.bits() % 4 == 0 ? 0 : 201'326'591 + static_cast<std::uint32_t>(r.bits() % 3);
    }
    m.body = random_body(r);
    return m;
}

ObserverView random_view(Random& r) {
    ObserverView m{r.bits() % 3, 1, 2, {}, std::nullopt};
    m.subject.kind = static_cast<ObservedSubject::Kind>(r.bits() % 4);
    m.subject.team = static_cast<std::uint8_t>(252 + r.bits() % 4);
    // The sample is drawn independently of the subject's kind, so kinds also meet a sample, or the
    // lack of one, that does not suit them.
    if (r.coin()) {
        ObservedPlayer p;
        p.id = r.bits() % 3;
        if (r.coin()) p.loadout = r.integer<std::uint16_t>();
        if (r.coin()) p.link = PlayerLink{static_cast<std::uint8_t>(253 + r.bits() % 3), r.coin()};
        p.body = random_body(r);
        p.yaw = r.coin() ? 1.0f : r.f32();
        p.pitch = r.coin() ? -1.0f : r.f32();
        p.team = static_cast<std::uint8_t>(252 + r.bits() % 4);
        p.life = static_cast<std::uint16_t>(r.bits() % 2);
        p.weapon = r.coin() ? 0 : 255;
        p.alive = r.coin();
        for (auto& f : p.flags) f = r.coin();
        // Remaining and total are each 0 or 1, so in a quarter of the samples more remains than
        // the total.
        p.task_remaining = static_cast<std::uint16_t>(r.bits() % 2);
        p.task_total = static_cast<std::uint16_t>(r.bits() % 2);
        m.sample = p;
    }
    return m;
}

ReplicatedState random_replicated(Random& r) {
    ReplicatedState m;
    m.session = r.integer<std::uint64_t>();
    m.revision = 2 + r.bits() % 2;
    // The revision is 2 or 3, so a floor of 5 lies above it and a floor of 1 below.
    m.revision_floor = r.bits() % 8 == 0 ? 5 : 1;
    m.own_body = random_body(r);
    m.combat.health = static_cast<std::uint8_t>(r.bits() % 8 == 0 ? 10 : 3);
    m.combat.max_health = 9;
    m.combat.angle = r.bits() % 8 == 0 ? r.f32() : 0.5f;
    m.combat.magazine.assign(r.bits() % 3, 1);
    // One time in eight the reserve gets one entry whatever the magazine holds. That is a mismatch
    // for a magazine of 0 or 2 entries but not for one of 1.
    m.combat.reserve.assign(r.bits() % 8 == 0 ? 1 : m.combat.magazine.size(), r.bits() % 8 == 0 ? 4096 : 9);
    if (r.bits() % 4 == 0) m.combat.action = JetpackState{.fuel = 1, .weapon = static_cast<std::uint8_t>(r.bits() % 3), .active = r.coin()};
    m.combat.life = static_cast<std::uint16_t>(r.bits() % 8 == 0 ? 0 : 1);
    // The comparison yields 0 or 1, so this list, like the others built this way below, holds at
    // most one record and is empty three times out of four.
    for (std::uint64_t i = r.bits() % 4 == 0; i > 0; --i) {
        ReplicatedPlayer p;
        p.id = r.bits() % 4;
        p.position = random_position(r);
        p.alive = static_cast<std::uint8_t>(r.bits() % 8 == 0 ? 2 : 1);
        p.signal_high = r.coin();
        p.yaw = r.bits() % 8 == 0 ? r.f32() : 0.0f;
        m.players.push_back(p);
    }
    // This position is in the cell right above (0, 4, 0), the cell the anchors below name.
    // Grenades swap it for a random position half of the time, so the anchor then usually does not
    // match.
    const world::Position resting{{0, 5, 0}, {0.5f, 0.25f, 0.5f}};
    for (std::uint64_t i = r.bits() % 4 == 0; i > 0; --i) {
        const Fuse fuse = r.coin() ? Fuse(fuse::Timed{static_cast<std::uint16_t>(r.bits() % 2)})
                                   : Fuse(fuse::Armed{static_cast<std::uint16_t>(r.bits() % 3), static_cast<std::uint32_t>(r.bits() % 3)});
        m.grenades.push_back(ThrownGrenade{1, 2, 3, 4, r.coin() ? resting : random_position(r), {}, fuse,
                                           static_cast<std::uint8_t>(r.bits() % 6),
                                           r.coin() ? std::optional(Anchor{{0, 4, 0}, {0, 1, 0}}) : std::nullopt});
    }
    for (std::uint64_t i = r.bits() % 4 == 0; i > 0; --i) {
        m.mines.push_back(PlacedEquipment{static_cast<std::uint32_t>(r.bits() % 3), 1, 2, 3, resting, {}, r.coin() ? 0.0f : r.f32(),
                                          r.coin() ? std::optional(Anchor{{0, 4, 0}, {0, 1, 0}}) : std::nullopt});
    }
    for (std::uint64_t i = r.bits() % 4 == 0; i > 0; --i) {
        const std::uint16_t d = static_cast<std::uint16_t>(r.bits() % 3);
        // The box has d x 2 x 2 cells, that is 0, 4 or 8, and half of the records carry that many
        // bytes. The alternative of 5 fits none of the three sizes.
        m.smoke.push_back(SmokeRecord{static_cast<std::uint32_t>(i), 1, random_position(r), 0, {0, 0, 0}, {d, 2, 2},
                                      std::vector<std::uint8_t>(r.coin() ? d * 4u : 5u, r.coin() ? 0 : 7)});
    }
    if (r.coin()) {
        m.weather = WeatherState{};
        m.weather->duration = r.coin() ? 10u : 2147483647u;
        m.weather->fog_phases = {r.coin() ? 0.5f : r.f32(), 0.0f};
    }
    for (std::uint64_t i = r.bits() % 4 == 0; i > 0; --i) {
        TornadoRecord t;
        t.travel_ticks = static_cast<std::uint32_t>(r.bits() % 3);
        t.start = world::Position{{0, 3, 0}, {0.5f, 0.0f, 0.5f}};
        // Start and target are the same half of the time, and the travel time is drawn separately,
        // so a zero time also meets two different ends.
        t.target = world::Position{{static_cast<std::int64_t>(r.bits() % 2), 3, 0}, {0.5f, 0.0f, 0.5f}};
        m.tornadoes.push_back(t);
    }
    for (std::uint64_t i = r.bits() % 4 == 0; i > 0; --i) {
        static const std::uint32_t voxels[] = {0, 0x01000000, 0x03000000, 0x04000000, 0xFC000000};
        m.debris.push_back(DebrisPiece{1, 0, voxels[r.bits() % 5], static_cast<std::uint16_t>(r.bits() % 2), random_position(r), {}});
    }
    for (std::uint64_t i = r.bits() % 4 == 0; i > 0; --i) {
        // The upper end is at x = 5 or 6, half a cell to either side of the lower end at 5.5. The
        // height falls from 10.5 to 2 and z stays at 4.5.
        m.water_flows.push_back(WaterFlow{world::Position{{static_cast<std::int64_t>(5 + r.bits() % 2), 10, 4}, {0.0f, 0.5f, 0.5f}},
                                          world::Position{{5, 2, 4}, {0.5f, 0.0f, 0.5f}}, 7, 1.0f, r.coin() ? 9.8f : -0.0f,
                                          static_cast<std::uint8_t>(r.bits() % 2), {}, 200});
    }
    return m;
}

GameMessage random_message(Random& r) {
    const auto u64 = [&] { return r.integer<std::uint64_t>(); };
    const auto u32 = [&] { return r.integer<std::uint32_t>(); };
    const auto u16 = [&] { return r.integer<std::uint16_t>(); };
    // One case for each of the 36 message types, the last through default, so 200,000 draws give
    // each about 5,556. The case numbers only select a type here and are not the kind numbers of
    // the wire format.
    switch (r.bits() % 36) {
    case 34: return random_replicated(r);
    case 32: return random_description(r);
    case 33: return random_view(r);
    case 29: return random_navigation(r);
    case 30: return random_objectives(r);
    case 31: return Social{u64(), u32(), random_social(r)};
    case 17: return JoinRequest{u64(), u64(), u64(), u64()};
    case 18: return WorldTransferRequest{u64(), u32(), r.coin(), u32(), u32()};
    case 19: return WorldTransferPart{u64(), u32(), r.coin(), u32(), r.bytes(1100)};
    case 20: return LoadingAllowance{u64(), u32(), u32(), u64(), u64(), u64()};
    case 21: return ClientInput{u64(), u32(), u32(), u64(), u64(), u64(), u64(), random_tick_input(r), u16(), u32(), u32(), u32()};
    case 22: return Depart{u64()};
    case 23: return ServerClose{u64(), r.text(512)};
    case 24: {
        CellTriple cell{r.integer<std::int64_t>(), r.integer<std::int64_t>(), r.integer<std::int64_t>()};
        return EditRequest{u64(), u32(), u32(), r.coin(), u16(), cell, r.f32(), r.f32(), u32(), u32()};
    }
    case 25: return EditResult{u64(), u32(), u32(), static_cast<EditOutcome>(r.bits() % 9), u64()};
    case 26: return TerrainChange{u64(), u32(), random_change(r)};
    case 27: return random_frame_part(r);
    case 28: return random_water_update(r);
    case 0: return ManifestChunkRequest{u64(), r.hash(), u32(), u32()};
    case 1: return ManifestChunk{u64(), r.hash(), u32(), r.bytes(1100)};
    case 2: return ArtifactRequest{u64(), r.coin() ? std::optional(r.hash()) : std::nullopt};
    case 3: return ArtifactOffer{u64(), r.hash(), u32()};
    case 4: return ArtifactChunkRequest{u64(), r.hash(), u32(), u32()};
    case 5: return ArtifactChunk{u64(), r.hash(), u32(), r.bytes(1100)};
    case 6: return StatusRequest{u64()};
    case 7: return StatusReply{u64(), ServerStatus{u16(), u16(), r.coin(), r.text(128)}};
    case 8: return PathProbe{u64(), u64()};
    case 9: return PathProbeReply{u64(), u64()};
    case 10: return RouteQuery{u64(), u16(), u32()};
    case 11: {
        const std::uint16_t count = r.coin() ? static_cast<std::uint16_t>(r.bits() % 600) : u16();
        // The count is drawn first and the index runs from 0 to count + 1, which covers the last
        // hint and the places just past it. Adding 2 also keeps the divisor above zero when the
        // count is 0.
        const std::uint16_t index = r.coin() ? static_cast<std::uint16_t>(r.bits() % (count + 2u)) : u16();
        return RouteHints{u64(), index, count, r.coin() ? std::optional(random_hint(r)) : std::nullopt};
    }
    case 12:
        return ActionRequest{u64(), u32(), u32(), u16(), random_action(r), r.f32(), r.f32(), u32(), u32(), u32()};
    case 13:
        // Outcomes 0 to 4 are the ones the decoder takes, so two of the seven values must be
        // refused.
        return ActionResult{u64(), u32(), u32(), static_cast<ActionOutcome>(r.bits() % 7), u32(),
                            r.integer<std::uint8_t>()};
    case 14:
        return TeamSignal{u64(), u32(), u32(), u16(), r.integer<std::uint8_t>(), random_target(r), u32(), u32()};
    case 15: return TeamSignalResult{u64(), u32(), u32(), r.coin()};
    case 16: return WaterAck{u64(), u32(), u32(), u32(), u32(), r.coin()};
    default: return JoinRefused{u64(), r.integer<std::uint8_t>()};
    }
}

// The value a peer reads back: map headings travel in 16 bits.
GameMessage as_received(GameMessage m) {
    // Only navigation messages lose precision on the way. Each heading goes through the same
    // rounding as on the wire, so the test can still compare for exact equality.
    if (auto* nav = std::get_if<NavigationState>(&m)) {
        for (auto& s : nav->subjects) s.yaw = dequantise_yaw(quantise_yaw(s.yaw));
    }
    return m;
}

TEST(EncoderObeysDecoder, RandomMessages) {
    // A fixed seed makes a failure repeat on the next run with the same messages.
    Random r(0x5EED);
    std::vector<std::uint8_t> buffer;
    std::vector<std::size_t> accepted(KIND_COUNT, 0), refused(KIND_COUNT, 0);
    for (int i = 0; i < 200000; ++i) {
        const GameMessage m = random_message(r);
        // A refusal is a valid outcome and is only counted. The loop moves on at once, so what a
        // refused message left in the reused buffer is never decoded.
        if (!encode_within_limit(m, buffer).ok()) {
            ++refused[m.index()];
            continue;
        }
        ++accepted[m.index()];
        // The size limit belongs to the message, so the decoder must get the limit of this one
        // instead of a common value.
        auto decoded = decode_message(buffer, message_limit(m));
        ASSERT_TRUE(decoded.ok()) << kind_info(kind_of(m)).name << " " << decode_error_name(decoded.error());
        ASSERT_TRUE(*decoded == as_received(m)) << kind_info(kind_of(m)).name;
    }
    // Every kind with rules saw both verdicts, so the property was tested
    // on both sides of each rule set.
    for (std::size_t k : {1, 6, 20, 3, 5, 7, 8, 9, 12, 13, 15, 16, 17, 18, 19, 21, 25, 27, 31, 32, 34}) {
        // The numbers are positions in the message variant, the same index that counted the
        // verdicts. Out of some 5,556 draws at least 101 must fall on each side, so a generator
        // made too tame or too wild fails here instead of quietly weakening the test.
        EXPECT_GT(accepted[k], 100u) << k;
        EXPECT_GT(refused[k], 100u) << k;
    }
}

}  // namespace
}  // namespace tovek::protocol
