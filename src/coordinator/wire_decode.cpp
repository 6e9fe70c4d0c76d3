// Reading coordinator messages under the strict rules: "op" anywhere but
// once, no unknown or repeated keys, every field present (but the two
// optional ones), exact integer widths, socket and hash texts in their one
// form, at most 127 nested containers.

#include "coordinator/wire.hpp"
#include "defs/identifiers.hpp"
#include "platform/json/kit/forms.hpp"
#include "transport/address_text.hpp"

namespace tovek::coordinator {
namespace {

using json::BufferedRef;
using json::Cursor;
using json::FieldDesc;
using json::JsonStatus;
using json::Presence;
using json::RecordOf;
using json::VariantDesc;
using json::field;
namespace form = json::form;

// Both socket readers end here, so one parser decides what a valid socket text is. The output is
// written only after a successful parse; a failed one leaves it untouched and gives a fixed error
// text.
JsonStatus socket_from(std::string_view text, SocketAddress& out) {
    auto parsed = transport::parse_socket_address(text);
    if (!parsed) return core::fail(json::custom_error("invalid socket address syntax"));
    out = *parsed;
    return core::ok_unit;
}
// Used when the value is read straight from the text; socket_buffered does the same for a value
// that was buffered first. Both must accept the same texts, or a message's validity would depend
// on where its "op" stands.
JsonStatus socket_text(Cursor& c, SocketAddress& out) {
    auto s = json::read_string_view(c);
    if (!s.ok()) return core::fail(std::move(s).error());
    return socket_from(*s, out);
}
// A failure to read the string is passed on as it is; only a string that was read but does not
// parse gets the socket error.
JsonStatus socket_buffered(BufferedRef v, SocketAddress& out) {
    auto s = json::read_string_view(v);
    if (!s.ok()) return core::fail(std::move(s).error());
    return socket_from(*s, out);
}
using SocketForm = form::Custom<SocketAddress, &socket_text, &socket_buffered>;

// Reads the text form that the encoder writes as "sha256:" and hex digits. Sha256 is also the type
// of plain 32-byte arrays, so the field tables must choose between HashForm and B32; the member's
// type does not tell them apart.
JsonStatus hash_from(std::string_view text, Sha256& out) {
    auto parsed = defs::parse_sha256_identity(text);
    if (!parsed.ok()) return core::fail(json::custom_error(std::string(defs::kInvalidSha256Identity)));
    out = *parsed;
    return core::ok_unit;
}
JsonStatus hash_text(Cursor& c, Sha256& out) {
    auto s = json::read_string_view(c);
    if (!s.ok()) return core::fail(std::move(s).error());
    return hash_from(*s, out);
}
JsonStatus hash_buffered(BufferedRef v, Sha256& out) {
    auto s = json::read_string_view(v);
    if (!s.ok()) return core::fail(std::move(s).error());
    return hash_from(*s, out);
}
using HashForm = form::Custom<Sha256, &hash_text, &hash_buffered>;

using B16 = form::Fixed<form::U8, 16>;
using B32 = form::Fixed<form::U8, 32>;
using Pair16 = form::Fixed<form::U16, 2>;

using StateForm = form::Enum<RegistrationState, &kRegistrationStateTexts>;

// --- records -----------------------------------------------------------------

constexpr FieldDesc kEndpointFields[] = {
    field<&Endpoint::address, form::Str>("address"),
    field<&Endpoint::key, form::Str>("key"),
};
// Record descriptions are named by address in form::Rec, so each must stand at namespace scope and
// before the tables that nest it.
constexpr RecordOf<Endpoint> kEndpoint{{"Endpoint", {}, kEndpointFields}};

// The port needs both marks: Presence::Optional lets the key be missing, and form::Opt lets its
// value be null, which is what the encoder writes for an empty port. The addresses here are plain
// strings, read without the socket parser.
constexpr FieldDesc kAnnouncementFields[] = {
    field<&Announcement::port, form::Opt<form::U16>>("port", Presence::Optional),
    field<&Announcement::addresses, form::List<form::Str>>("addresses"),
    field<&Announcement::name, form::Str>("name"),
    field<&Announcement::manifest, HashForm>("manifest"),
};
constexpr RecordOf<Announcement> kAnnouncement{{"Announcement", {}, kAnnouncementFields}};

// Here, unlike in an announcement, each address must parse as a socket. The instance is a list of
// 32 numbers while the manifest is a hash text. Counts are read as 16-bit values, so 65535 is the
// largest accepted and 65536 is refused, not wrapped to 0.
constexpr FieldDesc kListingFields[] = {
    field<&Listing::address, SocketForm>("address"),
    field<&Listing::addresses, form::List<SocketForm>>("addresses"),
    field<&Listing::instance, B32>("instance"),
    field<&Listing::key, form::Str>("key"),
    field<&Listing::name, form::Str>("name"),
    field<&Listing::map, form::Str>("map"),
    field<&Listing::players, form::U16>("players"),
    field<&Listing::capacity, form::U16>("capacity"),
    field<&Listing::accepting, form::Bool>("accepting"),
    field<&Listing::protocol, Pair16>("protocol"),
    field<&Listing::manifest, HashForm>("manifest"),
};
constexpr RecordOf<Listing> kListing{{"Listing", {}, kListingFields}};

constexpr FieldDesc kLiveStatusFields[] = {
    field<&LiveStatus::manifest, HashForm>("manifest"),
    field<&LiveStatus::map, form::Str>("map"),
    field<&LiveStatus::players, form::U16>("players"),
    field<&LiveStatus::capacity, form::U16>("capacity"),
    field<&LiveStatus::accepting, form::Bool>("accepting"),
};
constexpr RecordOf<LiveStatus> kLiveStatus{{"LiveStatus", {}, kLiveStatusFields}};

// The deepest nesting of the message kinds starts here: message object, frame object, entries
// array, listing object, then an array such as its addresses. That is 5 containers, far below the
// limit of 127.
constexpr FieldDesc kFrameFields[] = {
    field<&DirectoryFrame::reset, form::Bool>("reset"),
    field<&DirectoryFrame::ready, form::Bool>("ready"),
    field<&DirectoryFrame::entries, form::List<form::Rec<&kListing>>>("entries"),
    field<&DirectoryFrame::removed, form::List<form::Str>>("removed"),
};
constexpr RecordOf<DirectoryFrame> kFrame{{"DirectoryFrame", {}, kFrameFields}};

// --- message kinds -----------------------------------------------------------

constexpr FieldDesc kRelayCandidatesFields[] = {
    field<&msg::RelayCandidates::nonce, form::U64>("nonce"),
    field<&msg::RelayCandidates::server, B32>("server"),
    field<&msg::RelayCandidates::index, form::U32>("index"),
};
// A missing endpoint and an explicit null are both accepted. The nonce and index have no such mark
// and must be present.
constexpr FieldDesc kRelayCandidateFields[] = {
    field<&msg::RelayCandidate::nonce, form::U64>("nonce"),
    field<&msg::RelayCandidate::index, form::U32>("index"),
    field<&msg::RelayCandidate::endpoint, form::Opt<form::Rec<&kEndpoint>>>("endpoint", Presence::Optional),
};
constexpr FieldDesc kRelayRegisterFields[] = {
    field<&msg::RelayRegister::nonce, form::U64>("nonce"),
    field<&msg::RelayRegister::binding, B32>("binding"),
};
constexpr FieldDesc kRelayConnectFields[] = {
    field<&msg::RelayConnect::nonce, form::U64>("nonce"),
    field<&msg::RelayConnect::server, B32>("server"),
    field<&msg::RelayConnect::binding, B32>("binding"),
};
// The token is a list of exactly 16 numbers in the relay messages, but of 32 in a bind message,
// although the key is the same.
constexpr FieldDesc kRelayPathFields[] = {
    field<&msg::RelayPath::nonce, form::U64>("nonce"),
    field<&msg::RelayPath::address, SocketForm>("address"),
    field<&msg::RelayPath::token, B16>("token"),
};
// This kind has no nonce, nor do relay_ready, punch and verify. As unknown keys are refused,
// adding one to such a message makes the whole message fail.
constexpr FieldDesc kRelayPeerFields[] = {
    field<&msg::RelayPeer::address, SocketForm>("address"),
    field<&msg::RelayPeer::token, B16>("token"),
};
constexpr FieldDesc kRelayReadyFields[] = {field<&msg::RelayReady::token, B16>("token")};
constexpr FieldDesc kBindFields[] = {
    field<&msg::Bind::nonce, form::U64>("nonce"),
    field<&msg::Bind::token, B32>("token"),
};
constexpr FieldDesc kBoundFields[] = {
    field<&msg::Bound::nonce, form::U64>("nonce"),
    field<&msg::Bound::address, SocketForm>("address"),
};
constexpr FieldDesc kConnectFields[] = {
    field<&msg::Connect::nonce, form::U64>("nonce"),
    field<&msg::Connect::server, B32>("server"),
    field<&msg::Connect::binding, B32>("binding"),
};
constexpr FieldDesc kPathFields[] = {
    field<&msg::Path::nonce, form::U64>("nonce"),
    field<&msg::Path::address, SocketForm>("address"),
};
constexpr FieldDesc kPunchFields[] = {field<&msg::Punch::address, SocketForm>("address")};
constexpr FieldDesc kVerifyFields[] = {field<&msg::Verify::port, form::U16>("port")};
constexpr FieldDesc kAnnounceFields[] = {
    field<&msg::Announce::nonce, form::U64>("nonce"),
    field<&msg::Announce::announcement, form::Rec<&kAnnouncement>>("announcement"),
    field<&msg::Announce::binding, B32>("binding"),
};
constexpr FieldDesc kWithdrawFields[] = {field<&msg::Withdraw::nonce, form::U64>("nonce")};
constexpr FieldDesc kStatusFields[] = {
    field<&msg::Status::nonce, form::U64>("nonce"),
    field<&msg::Status::binding, B32>("binding"),
    field<&msg::Status::status, form::Rec<&kLiveStatus>>("status"),
};
constexpr FieldDesc kStatusAckFields[] = {field<&msg::StatusAck::nonce, form::U64>("nonce")};
constexpr FieldDesc kSubscribeFields[] = {field<&msg::Subscribe::nonce, form::U64>("nonce")};
constexpr FieldDesc kUnsubscribeFields[] = {field<&msg::Unsubscribe::nonce, form::U64>("nonce")};
constexpr FieldDesc kDirectoryAckFields[] = {
    field<&msg::DirectoryAck::nonce, form::U64>("nonce"),
    field<&msg::DirectoryAck::sequence, form::U64>("sequence"),
};
constexpr FieldDesc kDirectoryRejectedFields[] = {field<&msg::DirectoryRejected::nonce, form::U64>("nonce")};
constexpr FieldDesc kDirectoryFields[] = {
    field<&msg::Directory::nonce, form::U64>("nonce"),
    field<&msg::Directory::sequence, form::U64>("sequence"),
    field<&msg::Directory::frame, form::Rec<&kFrame>>("frame"),
};
// The state is matched against kRegistrationStateTexts, the table the encoder also indexes, so a
// text changed there changes both directions at once.
constexpr FieldDesc kAckFields[] = {
    field<&msg::Ack::nonce, form::U64>("nonce"),
    field<&msg::Ack::state, StateForm>("state"),
    field<&msg::Ack::ttl_seconds, form::U32>("ttl_seconds"),
};

// FieldDesc does not carry its struct in its type, so each message type must be paired with its
// own field table by hand. The group text "Message" is the name kMessage also bears; the plain
// records above leave it empty.
constexpr RecordOf<msg::RelayCandidates> kRelayCandidates{{"RelayCandidates", "Message", kRelayCandidatesFields}};
constexpr RecordOf<msg::RelayCandidate> kRelayCandidate{{"RelayCandidate", "Message", kRelayCandidateFields}};
constexpr RecordOf<msg::RelayRegister> kRelayRegister{{"RelayRegister", "Message", kRelayRegisterFields}};
constexpr RecordOf<msg::RelayConnect> kRelayConnect{{"RelayConnect", "Message", kRelayConnectFields}};
constexpr RecordOf<msg::RelayPath> kRelayPath{{"RelayPath", "Message", kRelayPathFields}};
constexpr RecordOf<msg::RelayPeer> kRelayPeer{{"RelayPeer", "Message", kRelayPeerFields}};
constexpr RecordOf<msg::RelayReady> kRelayReady{{"RelayReady", "Message", kRelayReadyFields}};
constexpr RecordOf<msg::Bind> kBind{{"Bind", "Message", kBindFields}};
constexpr RecordOf<msg::Bound> kBound{{"Bound", "Message", kBoundFields}};
constexpr RecordOf<msg::Connect> kConnect{{"Connect", "Message", kConnectFields}};
constexpr RecordOf<msg::Path> kPath{{"Path", "Message", kPathFields}};
constexpr RecordOf<msg::Punch> kPunch{{"Punch", "Message", kPunchFields}};
constexpr RecordOf<msg::Verify> kVerify{{"Verify", "Message", kVerifyFields}};
constexpr RecordOf<msg::Announce> kAnnounce{{"Announce", "Message", kAnnounceFields}};
constexpr RecordOf<msg::Withdraw> kWithdraw{{"Withdraw", "Message", kWithdrawFields}};
constexpr RecordOf<msg::Status> kStatus{{"Status", "Message", kStatusFields}};
constexpr RecordOf<msg::StatusAck> kStatusAck{{"StatusAck", "Message", kStatusAckFields}};
constexpr RecordOf<msg::Subscribe> kSubscribe{{"Subscribe", "Message", kSubscribeFields}};
constexpr RecordOf<msg::Unsubscribe> kUnsubscribe{{"Unsubscribe", "Message", kUnsubscribeFields}};
constexpr RecordOf<msg::DirectoryAck> kDirectoryAck{{"DirectoryAck", "Message", kDirectoryAckFields}};
constexpr RecordOf<msg::DirectoryRejected> kDirectoryRejected{
    {"DirectoryRejected", "Message", kDirectoryRejectedFields}};
constexpr RecordOf<msg::Directory> kDirectory{{"Directory", "Message", kDirectoryFields}};
constexpr RecordOf<msg::Ack> kAck{{"Ack", "Message", kAckFields}};

// Each kind is read straight from the text when "op" comes first (as every
// writer puts it), from the buffered object otherwise.
template <std::size_t I, const auto* D>
constexpr VariantDesc kind(std::string_view op) {
    return {op, &json::variant_record<Message, I, D>, &json::variant_record_after_tag<Message, I, D>};
}

// The numbers must follow the order of the alternatives in Message, and the texts must equal
// kMessageOps at the same index, because the encoder looks up the text by message.index(). For
// instance, kind 7 is "bind" here and kMessageOps[7] is "bind" there.
constexpr VariantDesc kVariants[] = {
    kind<0, &kRelayCandidates>("relay_candidates"),
    kind<1, &kRelayCandidate>("relay_candidate"),
    kind<2, &kRelayRegister>("relay_register"),
    kind<3, &kRelayConnect>("relay_connect"),
    kind<4, &kRelayPath>("relay_path"),
    kind<5, &kRelayPeer>("relay_peer"),
    kind<6, &kRelayReady>("relay_ready"),
    kind<7, &kBind>("bind"),
    kind<8, &kBound>("bound"),
    kind<9, &kConnect>("connect"),
    kind<10, &kPath>("path"),
    kind<11, &kPunch>("punch"),
    kind<12, &kVerify>("verify"),
    kind<13, &kAnnounce>("announce"),
    kind<14, &kWithdraw>("withdraw"),
    kind<15, &kStatus>("status"),
    kind<16, &kStatusAck>("status_ack"),
    kind<17, &kSubscribe>("subscribe"),
    kind<18, &kUnsubscribe>("unsubscribe"),
    kind<19, &kDirectoryAck>("directory_ack"),
    kind<20, &kDirectoryRejected>("directory_rejected"),
    kind<21, &kDirectory>("directory"),
    kind<22, &kAck>("ack"),
};
// This catches a kind that was added in one place only. It compares just the count, so a swapped
// index or a misspelt text still passes.
static_assert(std::size(kVariants) == kMessageKinds);
// The root of the whole description: the value of "op" picks the entry in kVariants, and that
// entry reads the remaining fields.
constexpr json::TaggedOf<Message> kMessage{{"Message", "op", kVariants}};

}  // namespace

// Checks the form of the JSON only. The datagram's magic, its size and the rules on field values
// are applied by decode_coordinator_datagram, so a caller of this function alone gets a message
// without those checks.
core::Result<Message> decode_coordinator_message(std::string_view body) {
    auto read = json::read_document<form::Tagged<&kMessage>>(body);
    if (!read.ok()) return core::fail(read.error().to_core_error());
    // The result is a different type from the return type and *read is an lvalue, so without the
    // move the message would be copied with its strings and lists.
    return std::move(*read);
}

// The checks run from cheap to costly: magic and size, then the JSON, then the field values. The
// size limit thus bounds the text that the parser has to read. The judged pointer is handed on to
// the value check unchanged.
core::Result<Message> decode_coordinator_datagram(std::span<const std::uint8_t> datagram, KeyJudgements* judged) {
    // The length must be tested first, since std::equal is given no end for the datagram and would
    // read past a shorter one. The cast matters where char is signed: a magic byte of 0x80 or
    // above would otherwise be negative and not match.
    const bool magic = datagram.size() >= kDatagramMagic.size() &&
                       std::equal(kDatagramMagic.begin(), kDatagramMagic.end(), datagram.begin(),
                                  [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    // The limit counts the magic too, and a datagram of exactly kMaxDatagramBytes is accepted, the
    // same bound the encoder keeps.
    if (!magic || datagram.size() > kMaxDatagramBytes) {
        return core::fail(core::invalid_data("invalid coordinator wire version or size"));
    }
    // A view into the datagram, without a copy. A datagram that holds the magic alone gives an
    // empty body, which is not a JSON document and fails in the next step.
    const std::string_view body(reinterpret_cast<const char*>(datagram.data()) + kDatagramMagic.size(),
                                datagram.size() - kDatagramMagic.size());
    TOVEK_TRY(Message message, decode_coordinator_message(body));
    // A well-formed message can still hold values that are not allowed. The encoder makes the same
    // check before it returns a datagram.
    if (!coordinator_fields_valid(message, judged)) return core::fail(core::invalid_data("invalid coordinator fields"));
    return message;
}

}  // namespace tovek::coordinator
