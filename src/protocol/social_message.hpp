#pragma once
// Everything about players as participants: requests and their verdicts,
// the server's ordered social events, the roster, acknowledgements and the
// echo exchange. One message carries one body, chosen by a sub-kind byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/byte_writer.hpp"
#include "protocol/frame_header.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/read_cursor.hpp"
#include "world/position.hpp"

namespace tovek::protocol {

inline constexpr std::size_t PLAYER_NAME_MAX = 32;
inline constexpr std::size_t SHOWN_NAME_MAX = 53;
inline constexpr std::size_t ROSTER_TITLE_MAX = 64;
inline constexpr std::size_t SOCIAL_TEXT_MAX = 240;
inline constexpr std::uint16_t PING_MAX = 9999;
inline constexpr std::uint16_t PING_UNKNOWN = 65535;
// Roster team states beside the team indices 0..253.
inline constexpr std::uint8_t TEAM_STATE_SPECTATOR = 254;
inline constexpr std::uint8_t TEAM_STATE_UNASSIGNED = 255;

// A text a player may see: at most `max` bytes of UTF-8, not blank after
// trimming white space, and free of control characters and of the
// bidirectional embedding, override and isolate characters.
bool is_display_text(std::string_view text, std::size_t max) noexcept;
DecodeResult<std::string> read_display_text(ReadCursor& in, std::size_t max);
// The position rule of a feed event's anchor: 0 a point, 1 a grid node
// (zero offsets, cells congruent to 2 modulo 4), 2 no position (all zero);
// the body box must be representable there in every case.
bool feed_anchor_valid(std::uint8_t anchor, const world::Position& position) noexcept;

namespace social {

struct SetName {
    std::string name;
    friend bool operator==(const SetName&, const SetName&) = default;
};
struct Chat {
    std::uint8_t channel = 0;  // any value
    std::string text;
    friend bool operator==(const Chat&, const Chat&) = default;
};
struct SelectTeam {
    std::uint8_t team = 0;  // 0..253
    friend bool operator==(const SelectTeam&, const SelectTeam&) = default;
};
struct KeepTeam {
    friend bool operator==(const KeepTeam&, const KeepTeam&) = default;
};
struct CycleObserved {
    bool previous = false;
    friend bool operator==(const CycleObserved&, const CycleObserved&) = default;
};
struct Spectate {
    friend bool operator==(const Spectate&, const Spectate&) = default;
};
// Alternatives in wire order: the index is the request kind byte.
using RequestKind = std::variant<SetName, Chat, SelectTeam, KeepTeam, CycleObserved, Spectate>;

struct Request {
    std::uint32_t sequence = 0;
    std::uint32_t base = 0;  // the latest team request it builds on
    RequestKind request;
    friend bool operator==(const Request&, const Request&) = default;
};

enum class Result : std::uint8_t { Accepted = 0, Wait = 1, Unavailable = 2, Denied = 3 };

struct Reply {
    std::uint32_t sequence = 0;
    Result result = Result::Accepted;
    friend bool operator==(const Reply&, const Reply&) = default;
};

struct ChatLine {
    std::uint64_t sender = 0;
    std::string sender_name;
    std::uint8_t channel = 0;
    std::optional<std::uint8_t> team;
    std::string text;
    friend bool operator==(const ChatLine&, const ChatLine&) = default;
};
struct SystemLine {
    std::string text;
    friend bool operator==(const SystemLine&, const SystemLine&) = default;
};
struct FeedEvent {
    std::uint32_t presentation = 0;
    std::uint8_t anchor = 0;  // 0..2
    std::uint16_t weapon = 0;
    std::uint64_t actor = 0;
    std::uint64_t target = 0;
    std::optional<std::uint8_t> team;
    std::optional<std::uint8_t> extra;  // 0..254
    world::Position position;
    std::int32_t value = 0;
    std::string actor_name;
    std::string target_name;
    friend bool operator==(const FeedEvent&, const FeedEvent&) = default;
};
struct Lightning {
    std::uint32_t tick = 0;
    std::uint32_t seed = 0;
    std::uint8_t kind = 0;  // 0 or 1
    world::Position position;
    float energy = 1.0f;  // in (0, 1]
    friend bool operator==(const Lightning&, const Lightning&) = default;
};
struct DamageDirection {
    std::uint8_t sector = 0;  // 0..15
    bool flag = false;
    friend bool operator==(const DamageDirection&, const DamageDirection&) = default;
};
struct DamageFeedback {
    std::uint32_t tick = 0;
    std::uint64_t subject = 0;   // nonzero
    std::uint16_t strength = 0;  // nonzero
    std::uint8_t kind = 1;       // 1..4
    std::optional<DamageDirection> direction;
    friend bool operator==(const DamageFeedback&, const DamageFeedback&) = default;
};
// Alternatives in wire order: the index is the event kind byte.
using EventKind = std::variant<ChatLine, SystemLine, FeedEvent, Lightning, DamageFeedback>;

struct Event {
    std::uint32_t sequence = 0;
    EventKind event;
    friend bool operator==(const Event&, const Event&) = default;
};

struct Ack {
    std::uint32_t last_applied = 0;
    friend bool operator==(const Ack&, const Ack&) = default;
};

struct RosterEntry {
    std::uint64_t id = 0;  // nonzero, unique in the roster
    std::string name;
    std::uint8_t team = TEAM_STATE_UNASSIGNED;  // a team index or one of the two team states
    std::uint16_t kills = 0;
    std::uint16_t deaths = 0;
    std::optional<std::uint16_t> ping;  // milliseconds, at most 9999
    bool ready = false;                 // only with a team index
    friend bool operator==(const RosterEntry&, const RosterEntry&) = default;
};

struct Roster {
    std::uint32_t revision = 0;
    std::vector<RosterEntry> entries;
    std::string title;
    friend bool operator==(const Roster&, const Roster&) = default;
};

struct Ping {
    std::uint32_t token = 0;
    friend bool operator==(const Ping&, const Ping&) = default;
};
struct Pong {
    std::uint32_t token = 0;
    friend bool operator==(const Pong&, const Pong&) = default;
};

}  // namespace social

// Alternatives in wire order: the index is the sub-kind byte.
using SocialBody = std::variant<social::Request, social::Reply, social::Event, social::Ack, social::Roster,
                                social::Ping, social::Pong>;

inline constexpr std::size_t SOCIAL_ROSTER = 4;

struct Social {
    static constexpr MessageKind kind = MessageKind::Social;
    std::uint64_t session = 0;
    std::uint32_t social_epoch = 0;
    SocialBody body;
    friend bool operator==(const Social&, const Social&) = default;
};

DecodeResult<SocialBody> read_social_body(ReadCursor& in);
EncodeStatus write_social_body(ByteWriter& out, const SocialBody& body);

// Only the roster may exceed a datagram.
std::uint64_t payload_limit(const Social& m) noexcept;
std::optional<FrameHeader> frame_header_of(const Social& m) noexcept;

DecodeStatus read_payload(ReadCursor& in, Social& m);
EncodeStatus write_payload(ByteWriter& out, const Social& m);

}  // namespace tovek::protocol
