// Server status records and route hints: the validity rules, applied the
// same way by the decoder and the encoder.

#include <gtest/gtest.h>

#include "decode_helpers.hpp"
#include "protocol/status_messages.hpp"

namespace tovek::protocol::test {
namespace {

// Tests status replies and route hints against one set of validity rules, once through the decoder
// and once through the encoder. Status replies are assembled from loose numbers, so that the
// announced map length can disagree with the bytes that follow. Route hints start as typed values,
// and a separate wire writer turns them into bytes, which lets one table drive the validity
// function, the decoder and the encoder and demand the same answer from the three. The framing
// tests then cover index, count and truncated input, where the order of the decoder's checks
// decides between Invalid and Length.
const Bytes NONCE = hex("05 00 00 00 00 00 00 00");

// `n` is the announced map length and is not derived from `map`, so a row can promise 200 bytes
// and supply 20.
Bytes status_reply(std::uint16_t players, std::uint16_t capacity, std::uint8_t accepting, std::uint8_t n,
                   const Bytes& map) {
    return cat({header(27), NONCE, le(players), le(capacity), Bytes{accepting}, Bytes{n}, map});
}

TEST(StatusMessages, StatusReplyDecodeEdges) {
    // The order of checks shows in the short inputs. The accepting byte is judged as soon as it is
    // read, so a 2 gives Invalid before the missing map is noticed. Capacity and map length are
    // judged after the map has been read, so a zero capacity or an announced 200 gives Length when
    // the input ends first. A bidi override is accepted here, unlike in the display texts of
    // social messages, while control characters up to U+009F are refused.
    const DecodeCase cases[] = {
        {"capacity 0, players 0", status_reply(0, 0, 1, 1, text("m")), DecodeError::Invalid},
        {"capacity 8, players 9", status_reply(9, 8, 1, 1, text("m")), DecodeError::Invalid},
        {"capacity 8, players 8", status_reply(8, 8, 1, 1, text("m")), std::nullopt},
        {"map of 0 bytes", status_reply(0, 8, 1, 0, {}), DecodeError::Invalid},
        {"map of 128 bytes", status_reply(0, 8, 1, 128, repeat('a', 128)), std::nullopt},
        {"map of 129 bytes", status_reply(0, 8, 1, 129, repeat('a', 129)), DecodeError::Invalid},
        {"200 announced, input ends early", status_reply(0, 8, 1, 200, repeat('a', 20)), DecodeError::Length},
        {"bad capacity, input ends early", status_reply(0, 0, 1, 5, repeat('a', 2)), DecodeError::Length},
        {"accepting byte 2 before a short map", status_reply(0, 8, 2, 5, repeat('a', 2)), DecodeError::Invalid},
        {"map with a line feed", status_reply(0, 8, 1, 3, hex("61 0A 62")), DecodeError::Invalid},
        {"map with DEL", status_reply(0, 8, 1, 1, hex("7F")), DecodeError::Invalid},
        {"map with U+009F", status_reply(0, 8, 1, 2, hex("C2 9F")), DecodeError::Invalid},
        {"map with U+00A0", status_reply(0, 8, 1, 2, hex("C2 A0")), std::nullopt},
        {"map with a bidi override, kept as data", status_reply(0, 8, 1, 3, hex("E2 80 AE")), std::nullopt},
        {"map of invalid UTF-8", status_reply(0, 8, 1, 2, hex("C0 80")), DecodeError::Invalid},
        {"map cut inside a character", status_reply(0, 8, 1, 1, hex("C3")), DecodeError::Invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_error_of(c.input), c.expected) << c.name;
}

TEST(StatusMessages, StatusEncoderRefusesWhatItsDecoderRefuses) {
    // A server with no capacity is refused even when it has no players, so the
    // players-not-above-capacity rule alone is not enough.
    EXPECT_EQ(encode_error_of(StatusReply{1, {0, 0, true, "m"}}), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(StatusReply{1, {9, 8, true, "m"}}), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(StatusReply{1, {0, 8, true, ""}}), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(StatusReply{1, {0, 8, true, std::string(129, 'a')}}), EncodeError::Invalid);
    // A tab counts as a control character, like the line feed in the decode table.
    EXPECT_EQ(encode_error_of(StatusReply{1, {0, 8, true, "a\tb"}}), EncodeError::Invalid);
    // The byte FF cannot occur in UTF-8.
    EXPECT_EQ(encode_error_of(StatusReply{1, {0, 8, true, "\xFF"}}), EncodeError::Invalid);
    // The accepted case sits on two limits at once: a full server and a map name of 128 bytes.
    EXPECT_EQ(encode_error_of(StatusReply{1, {8, 8, false, std::string(128, 'a')}}), std::nullopt);
}

// The hint's bytes as they travel, written here without the codec so that
// hints the encoder refuses can still be offered to the decoder.
Bytes hint_wire(const RouteHint& hint) {
    // The leading byte tells the decoder which form follows: 01 for a directory, 04 for IPv4 and
    // 06 for IPv6. Only the directory carries a length, because its url varies in size.
    if (const auto* d = std::get_if<route::Directory>(&hint)) {
        return cat({hex("01"), le(static_cast<std::uint16_t>(d->url.size())), text(d->url),
                    Bytes(d->key.begin(), d->key.end())});
    }
    if (const auto* a = std::get_if<route::Ipv4>(&hint)) {
        return cat({hex("04"), Bytes(a->address.begin(), a->address.end()), le(a->port)});
    }
    // Whatever is left must be the IPv6 form. `std::get` throws for any other alternative, so a
    // new kind of hint needs its own branch above.
    const auto& a = std::get<route::Ipv6>(hint);
    return cat({hex("06"), Bytes(a.address.begin(), a.address.end()), le(a.port)});
}

// Index and count are free arguments, so framing that contradicts the hint can be written. An
// empty `hint` leaves the message ending after the count.
Bytes route_hints(std::uint16_t index, std::uint16_t count, const Bytes& hint) {
    return cat({header(31), hex("03 00 00 00 00 00 00 00"), le(index), le(count), hint});
}

Hash key(std::uint8_t last) {
    Hash h{};
    h[31] = last;
    return h;
}

// Fills the address from the front and puts `last` in byte 15, so {0xFE, 0x80} with 1 gives
// fe80::1. `head` must stay below 16 bytes, or its end is overwritten.
route::Ipv6 ipv6(std::initializer_list<std::uint8_t> head, std::uint8_t last, std::uint16_t port = 443) {
    route::Ipv6 a;
    std::size_t i = 0;
    for (auto b : head) a.address[i++] = b;
    a.address[15] = last;
    a.port = port;
    return a;
}

TEST(StatusMessages, RouteHintValidity) {
    struct Case {
        const char* name;
        RouteHint hint;
        bool valid;
    };
    const Case cases[] = {
        {"secure scheme and one letter", route::Directory{"https://a", key(1)}, true},
        {"secure scheme alone", route::Directory{"https://", key(1)}, true},
        {"seven bytes", route::Directory{"https:/", key(1)}, false},
        {"plain-text scheme, nine bytes", route::Directory{"http://ab", key(1)}, false},
        {"upper-case scheme", route::Directory{"HTTPS://a", key(1)}, false},
        {"space", route::Directory{"https://a b", key(1)}, false},
        {"tab", route::Directory{"https://a\tb", key(1)}, false},
        {"no-break space", route::Directory{"https://a\xC2\xA0", key(1)}, false},
        {"next line", route::Directory{"https://a\xC2\x85", key(1)}, false},
        {"ideographic space", route::Directory{"https://a\xE3\x80\x80", key(1)}, false},
        {"line separator", route::Directory{"https://a\xE2\x80\xA8", key(1)}, false},
        {"DEL", route::Directory{"https://a\x7F", key(1)}, false},
        {"invalid UTF-8", route::Directory{"https://a\xFF", key(1)}, false},
        {"non-ASCII letter", route::Directory{"https://\xC3\xA9", key(1)}, true},
        {"512 bytes", route::Directory{"https://" + std::string(504, 'a'), key(1)}, true},
        {"513 bytes", route::Directory{"https://" + std::string(505, 'a'), key(1)}, false},
        {"all-zero key", route::Directory{"https://a", key(0)}, false},
        {"10.0.0.1:27777", route::Ipv4{{10, 0, 0, 1}, 27777}, true},
        {"port 0", route::Ipv4{{10, 0, 0, 1}, 0}, false},
        {"0.0.0.0", route::Ipv4{{0, 0, 0, 0}, 1}, false},
        {"0.0.0.1", route::Ipv4{{0, 0, 0, 1}, 1}, true},
        {"127.0.0.1", route::Ipv4{{127, 0, 0, 1}, 27777}, false},
        {"127.255.255.254", route::Ipv4{{127, 255, 255, 254}, 1}, false},
        {"126.255.255.255", route::Ipv4{{126, 255, 255, 255}, 1}, true},
        {"223.255.255.255", route::Ipv4{{223, 255, 255, 255}, 1}, true},
        {"224.0.0.1", route::Ipv4{{224, 0, 0, 1}, 1}, false},
        {"239.255.255.255", route::Ipv4{{239, 255, 255, 255}, 1}, false},
        {"240.0.0.1", route::Ipv4{{240, 0, 0, 1}, 1}, true},
        {"255.255.255.254", route::Ipv4{{255, 255, 255, 254}, 1}, true},
        {"255.255.255.255", route::Ipv4{{255, 255, 255, 255}, 1}, false},
        {"::", ipv6({}, 0), false},
        {"::1", ipv6({}, 1), false},
        {"::2", ipv6({}, 2), true},
        {"ff02::1", ipv6({0xFF, 0x02}, 1), false},
        {"fe80::1", ipv6({0xFE, 0x80}, 1), false},
        {"febf::1", ipv6({0xFE, 0xBF}, 1), false},
        {"fec0::1", ipv6({0xFE, 0xC0}, 1), true},
        {"fe7f::1", ipv6({0xFE, 0x7F}, 1), true},
        {"2001:db8::1", ipv6({0x20, 0x01, 0x0D, 0xB8}, 1), true},
        {"fec0::1 port 0", ipv6({0xFE, 0xC0}, 1, 0), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(route_hint_valid(c.hint), c.valid) << c.name;
        // Index 0 of 1 is valid framing, so only the hint itself can cause a refusal.
        const auto decoded = decode_error_of(route_hints(0, 1, hint_wire(c.hint)));
        EXPECT_EQ(decoded, c.valid ? std::nullopt : std::optional(DecodeError::Invalid)) << c.name;
        // Index, count and hint match the decoded message, so the two directions are compared on
        // the same content.
        const auto encoded = encode_error_of(RouteHints{3, 0, 1, c.hint});
        EXPECT_EQ(encoded, c.valid ? std::nullopt : std::optional(EncodeError::Invalid)) << c.name;
    }
}

TEST(StatusMessages, RouteHintsFraming) {
    const Bytes ipv4 = hex("04 0A 00 00 01 81 6C");
    const Bytes directory_head = hex("01 01 02");  // announces a 513-byte url
    // The index must be below the count, except that a count of 0 goes with index 0 and no hint.
    // Index and count are judged before the hint is read, so index 3 of 3 is Invalid even with the
    // hint missing. The url length is also judged before its bytes are read, unlike the map length
    // of a status reply: 513 with nothing after it is Invalid, not Length. A hint after count 0 is
    // leftover input and gives Length.
    const DecodeCase cases[] = {
        {"count 0, index 0", route_hints(0, 0, {}), std::nullopt},
        {"count 0, index 1", route_hints(1, 0, {}), DecodeError::Invalid},
        {"count 0 followed by a hint", route_hints(0, 0, ipv4), DecodeError::Length},
        {"count 586", route_hints(0, 586, ipv4), DecodeError::Invalid},
        {"count 585, index 584", route_hints(584, 585, ipv4), std::nullopt},
        {"count 3, index 3", route_hints(3, 3, ipv4), DecodeError::Invalid},
        {"count 3, index 3, hint missing", route_hints(3, 3, {}), DecodeError::Invalid},
        {"count 1, hint missing", route_hints(0, 1, {}), DecodeError::Length},
        {"hint tag 5", route_hints(0, 1, hex("05 0A 00 00 01 81 6C")), DecodeError::Invalid},
        {"hint tag 0", route_hints(0, 1, hex("00")), DecodeError::Invalid},
        {"url length above 512, nothing after", route_hints(0, 1, directory_head), DecodeError::Invalid},
        {"directory cut inside the key",
         route_hints(0, 1, cat({hex("01 09 00"), text("https://a"), repeat(1, 31)})), DecodeError::Length},
        {"ipv4 cut inside the port", route_hints(0, 1, hex("04 0A 00 00 01 81")), DecodeError::Length},
        {"ipv6 hint and a byte", route_hints(0, 1, cat({hint_wire(ipv6({0xFE, 0xC0}, 1)), hex("00")})),
         DecodeError::Length},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_error_of(c.input), c.expected) << c.name;
    // A header of 7 bytes, 8 for the number after it, and 2 each for index and count.
    EXPECT_EQ(route_hints(0, 0, {}).size(), 19u);
}

TEST(StatusMessages, RouteHintsEncoderRefusesBadFraming) {
    const RouteHint hint = route::Ipv4{{10, 0, 0, 1}, 1};
    EXPECT_EQ(encode_error_of(RouteHints{1, 0, 586, hint}), EncodeError::Invalid);
    // A hint with count 0 is Invalid for the encoder, while the decoder sees the same
    // contradiction as surplus bytes and reports Length.
    EXPECT_EQ(encode_error_of(RouteHints{1, 0, 0, hint}), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(RouteHints{1, 1, 0, std::nullopt}), EncodeError::Invalid);
    // A nonzero count requires a hint; this is the counterpart of the case with count 0.
    EXPECT_EQ(encode_error_of(RouteHints{1, 0, 1, std::nullopt}), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(RouteHints{1, 2, 2, hint}), EncodeError::Invalid);
    // Index 1 of 2 is the last valid position.
    EXPECT_EQ(encode_error_of(RouteHints{1, 1, 2, hint}), std::nullopt);
}

}  // namespace
}  // namespace tovek::protocol::test
