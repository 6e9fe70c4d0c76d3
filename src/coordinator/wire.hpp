#pragma once
// The coordinator datagram: the magic "TCD6" and one compact JSON object
// whose "op" names the message kind. The decoder is the receive path: size
// window and magic, strict JSON, then the value checks of the kind, so
// nothing else ever sees a message that fails them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "coordinator/message.hpp"
#include "core/result.hpp"

namespace tovek::coordinator {

inline constexpr std::string_view kDatagramMagic = "TCD6";
// A whole datagram, magic included; receivers read into one byte more so an
// over-long datagram shows as such.
inline constexpr std::size_t kMaxDatagramBytes = 1153;

// A registration state as the coordinator writes it, in the order of
// RegistrationState; the encoder and the decoder read the same table.
inline constexpr std::array<std::string_view, 7> kRegistrationStateTexts = {
    "pending", "listed", "unavailable", "busy", "rejected", "identity_in_use", "withdrawn"};

// Magic and JSON, at most 1153 bytes; InvalidData "coordinator datagram
// exceeds byte budget" otherwise (the whole message is built, then measured),
// and "invalid coordinator fields" for a message the decoder would refuse.
core::Result<std::vector<std::uint8_t>> encode_coordinator_datagram(const Message& message);

// Keys judged canonical before, remembered by their text. Judging a key
// decodes its curve point, which costs far more than reading the datagram
// around it, and a directory's stream names the same servers again and
// again. The memory holds the last 64 keys judged; a key judged once is
// canonical for good, so a remembered judgement is exact.
class KeyJudgements {
public:
    bool canonical(std::string_view text) noexcept;

private:
    static constexpr std::size_t kKeys = 64;
    static constexpr std::size_t kKeyText = 64;
    std::array<std::array<char, kKeyText>, kKeys> keys_{};
    std::size_t count_ = 0;
    std::size_t next_ = 0;
};

// 4 to 1153 bytes starting with the magic ("invalid coordinator wire version
// or size"), the JSON body, then the value checks ("invalid coordinator
// fields"); keys already judged by `judged` are not judged again.
core::Result<Message> decode_coordinator_datagram(std::span<const std::uint8_t> datagram,
                                                  KeyJudgements* judged = nullptr);

// The JSON body alone (after the magic), without the value checks. A text
// that ends inside a value is UnexpectedEof, anything else InvalidData.
core::Result<Message> decode_coordinator_message(std::string_view body);

// Whether a decoded message passes the value checks of its kind.
bool coordinator_fields_valid(const Message& message, KeyJudgements* judged = nullptr);

// The compact JSON array of endpoint objects ("address" then "key").
std::string encode_endpoint_list(std::span<const Endpoint> endpoints);

// Port not 0; not unspecified, broadcast or multicast (IPv4 also inside an
// IPv4-mapped IPv6 address). Loopback and private addresses are usable.
bool is_usable_endpoint_address(const SocketAddress& address) noexcept;

// At most 128 bytes, not empty after trimming Unicode white space, free of
// control characters (U+0000 to U+001F, U+007F to U+009F).
bool is_valid_listing_text(std::string_view text) noexcept;

// 64 lower-case hex digits naming an acceptable Ed25519 key.
bool is_canonical_key(std::string_view text) noexcept;

}  // namespace tovek::coordinator
