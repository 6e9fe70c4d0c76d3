/*
 * Pins down the coordinator datagram format and the checks on the coordinator endpoint setting,
 * using exact bytes, exact errors and boundary sizes. A datagram is the text TCD6 followed by one
 * JSON message: the encoder turns a Message into bytes, the datagram decoder turns bytes back, and
 * some tests hand bare JSON to the message decoder to reach the parsing rules directly. Field
 * rules are tested on both sides, so a value the writer refuses is also put before the reader as
 * handwritten or raw bytes. Small helpers build valid messages, frames and listings, and a test
 * then changes one thing so that a refusal has one cause. The last two tests cover the endpoint
 * list, its 16 KiB limit and the order of its checks.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "coordinator/endpoints.hpp"
#include "coordinator/wire.hpp"
#include "support/coordinator/fixtures.hpp"
#include "support/coordinator/raw_datagram.hpp"
#include "net/session/server_address.hpp"

namespace tovek::coordinator {
namespace {

using test::key_hex;
using test::socket;
using test::valid_listing;

// As a nonce this takes 20 digits, the longest a u64 can be in decimal, so it tests both the
// numeric range and the largest space a nonce can need.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<std::uint8_t> bytes_of(std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

core::Result<Message> decode_text(std::string_view datagram) {
    // The bytes live only until this function returns, so the decoded message has to own its
    // strings and lists rather than point into the datagram.
    const auto bytes = bytes_of(datagram);
    return decode_coordinator_datagram(bytes);
}

// The comparison is byte for byte, so field order, the lack of white space and the form of each
// value are all part of what is fixed here. Reordering the fields of a message breaks this test
// even though the reader accepts op in another position.
TEST(CoordinatorWire, WritesCompactJsonWithOpFirst) {
    struct Row {
        Message message;
        std::string_view datagram;
    };
    // With no endpoint the writer still emits the field, as null. The reader takes both null and a
    // missing field, as ReadingRules shows.
    msg::RelayCandidate end_of_catalogue{9, 0, std::nullopt};
    msg::Ack ack{5, RegistrationState::IdentityInUse, 30};
    msg::RelayReady ready{};
    // Marking the first and last bytes shows that the array is written in index order and at full
    // length, with zeros in between kept.
    ready.token[0] = 1;
    ready.token[15] = 255;
    const Row rows[] = {
        {msg::Subscribe{7}, R"(TCD6{"op":"subscribe","nonce":7})"},
        {msg::DirectoryAck{7, 2}, R"(TCD6{"op":"directory_ack","nonce":7,"sequence":2})"},
        {end_of_catalogue, R"(TCD6{"op":"relay_candidate","nonce":9,"index":0,"endpoint":null})"},
        {ack, R"(TCD6{"op":"ack","nonce":5,"state":"identity_in_use","ttl_seconds":30})"},
        {ready, R"(TCD6{"op":"relay_ready","token":[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,255]})"},
        {msg::Punch{socket("[fe80::1%3]:9")}, R"(TCD6{"op":"punch","address":"[fe80::1%3]:9"})"},
    };
    for (const Row& row : rows) {
        auto encoded = encode_coordinator_datagram(row.message);
        ASSERT_TRUE(encoded.ok());
        EXPECT_EQ(text_of(*encoded), row.datagram);
    }
    // Four bytes of magic plus 28 of JSON make 32, which shows that the magic has no separator or
    // terminator after it.
    EXPECT_EQ(std::string_view(R"(TCD6{"op":"subscribe","nonce":7})").size(), 32u);
}

// The quote and the backslash gain a backslash, while the slash and the two-byte UTF-8 letter go
// out unchanged. Escaping either of those would still be valid JSON but would change the length,
// and lengths count against the byte budget.
TEST(CoordinatorWire, EscapesTextAsJsonRequires) {
    Announcement a;
    a.name = std::string("q\"b\\/\xc3\xa9");
    // The binding is left all zero and the announce is still expected to encode, unlike a bind or
    // a status, where a zero binding is refused.
    auto encoded = encode_coordinator_datagram(msg::Announce{1, a, {}});
    ASSERT_TRUE(encoded.ok());
    EXPECT_NE(text_of(*encoded).find("\"name\":\"q\\\"b\\\\/\xc3\xa9\""), std::string::npos) << text_of(*encoded);
    // Control characters are never written: the reader refuses a name that
    // holds one, so the writer does too.
    for (std::string_view control : {"\b", "\t", "\n", "\x01", "\x7f", "\xc2\x85"}) {
        // Only the name differs from the announce accepted above, so the refusal must come from
        // the control character. The last sample is U+0085, a control that takes two bytes in
        // UTF-8, so a test for bytes below 0x20 would miss it.
        a.name = "q" + std::string(control);
        auto refused = encode_coordinator_datagram(msg::Announce{1, a, {}});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), core::invalid_data("invalid coordinator fields"));
    }
}

// One valid message of every kind.
std::vector<Message> one_of_each_kind() {
    // The result is dereferenced unchecked, so key_hex(4) has to be a key that from_hex accepts.
    Bytes32 key_bytes = transport::IdentityKey::from_hex(key_hex(4))->bytes();
    Bytes32 binding{};
    // Bindings and tokens are filled with nonzero bytes because several kinds below refuse an
    // all-zero one.
    binding.fill(7);
    Bytes16 token{};
    token.fill(9);
    Announcement announcement{27777, {"play.example", "192.0.2.9:27800"}, "Alpha", {}};
    announcement.manifest.fill(0x3C);
    LiveStatus live{{}, "Harbor", 2, 8, true};
    DirectoryFrame frame{false, true, {valid_listing(1), valid_listing(2, "[2001:db8::5]:27777")}, {key_hex(3)}};
    // The second listing carries an IPv4 address and an IPv4-mapped IPv6 one. The mapped form must
    // come back as IPv6, since the round trip compares the whole message.
    frame.entries[1].addresses = {socket("198.51.100.4:27777"), socket("[::ffff:10.0.0.1]:1")};
    // The order must follow the alternatives of Message, because EveryKindRoundTrips compares each
    // position with index() and looks up the op name by it. A new kind needs its row at the
    // matching position, not simply at the end.
    std::vector<Message> all = {
        msg::RelayCandidates{kMax, key_bytes, 3},
        msg::RelayCandidate{1, 2, Endpoint{"relay.example", key_hex(5)}},
        msg::RelayRegister{2, binding},
        msg::RelayConnect{3, key_bytes, binding},
        msg::RelayPath{4, socket("203.0.113.1:27777"), token},
        msg::RelayPeer{socket("[2001:db8::1]:5"), token},
        msg::RelayReady{token},
        msg::Bind{5, binding},
        msg::Bound{5, socket("203.0.113.2:40000")},
        msg::Connect{6, key_bytes, binding},
        msg::Path{6, socket("203.0.113.3:27777")},
        msg::Punch{socket("203.0.113.4:27777")},
        msg::Verify{27777},
        msg::Announce{7, announcement, binding},
        msg::Withdraw{8},
        msg::Status{9, binding, live},
        msg::StatusAck{9},
        msg::Subscribe{10},
        msg::Unsubscribe{10},
        msg::DirectoryAck{10, 4},
        msg::DirectoryRejected{10},
        msg::Directory{10, 5, frame},
        msg::Ack{11, RegistrationState::Busy, 0},
    };
    return all;
}

TEST(CoordinatorWire, EveryKindRoundTrips) {
    const auto all = one_of_each_kind();
    // Fails as soon as a kind is added without a sample in one_of_each_kind.
    ASSERT_EQ(all.size(), kMessageKinds);
    for (std::size_t kind = 0; kind < all.size(); ++kind) {
        EXPECT_EQ(all[kind].index(), kind);
        auto encoded = encode_coordinator_datagram(all[kind]);
        ASSERT_TRUE(encoded.ok()) << kind;
        // The 12 counts the 11 characters before the op name and the quote after it; for
        // subscribe, with 9 letters, the first 21 characters are compared.
        EXPECT_EQ(text_of(*encoded).substr(0, 12 + kMessageOps[kind].size()),
                  "TCD6{\"op\":\"" + std::string(kMessageOps[kind]) + "\"");
        auto decoded = decode_coordinator_datagram(*encoded);
        // The text after << is evaluated only when the assertion fails, so error() is not called
        // on a successful result.
        ASSERT_TRUE(decoded.ok()) << kMessageOps[kind] << ": " << decoded.error().text();
        EXPECT_EQ(*decoded, all[kind]) << kMessageOps[kind];
    }
}

// An announce whose worst case is itself, grown to exactly `size` bytes.
msg::Announce announce_of_size(std::size_t size) {
    // The variable-width numbers are at their widest: 20 digits for the nonce, five for the port
    // and, from the fill below, three for each binding byte. The actual length is therefore also
    // the worst-case length.
    msg::Announce m{kMax, {27777, {}, "Alpha", {}}, {}};
    m.binding.fill(255);
    // A refused message counts as length 0, which is below any target and would keep the loops
    // growing. The requested size must therefore be one the encoder accepts, at most 1153.
    const auto length = [&] { return encode_coordinator_datagram(m).ok() ? text_of(*encode_coordinator_datagram(m)).size() : 0; };
    while (length() + 40 < size) m.announcement.addresses.push_back("host-" + std::to_string(m.announcement.addresses.size()) + ".example");
    // The loop above stops with 23 to 40 bytes left, since an entry such as host-10.example adds
    // 18 with its quotes and comma. This entry takes four of them, and each further h adds exactly
    // one, so the target is hit without overshooting.
    m.announcement.addresses.push_back("h");
    while (length() < size) m.announcement.addresses.back().insert(0, "h");
    return m;
}

TEST(CoordinatorWire, ByteBudgetIsTheSameBothWays) {
    const msg::Announce fits = announce_of_size(1153);
    auto encoded = encode_coordinator_datagram(fits);
    ASSERT_TRUE(encoded.ok());
    // The budget covers the whole datagram, magic included, and 1153 itself is still allowed.
    ASSERT_EQ(encoded->size(), 1153u);
    auto decoded = decode_coordinator_datagram(*encoded);
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    EXPECT_EQ(*decoded, Message(fits));

    msg::Announce over = fits;
    // One more letter keeps the host name valid and brings the datagram to 1154 bytes, so only the
    // size can be at fault. The writer reports this with a different message from the reader's
    // size error.
    over.announcement.addresses.back().insert(0, "h");
    auto refused = encode_coordinator_datagram(over);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), core::invalid_data("coordinator datagram exceeds byte budget"));

    // The same 1153 bytes with one space before the closing brace.
    std::vector<std::uint8_t> long_datagram = *encoded;
    // JSON allows a space there, so the text would still parse; the refusal has to come from the
    // size check on the raw datagram.
    long_datagram.insert(long_datagram.end() - 1, ' ');
    ASSERT_EQ(long_datagram.size(), 1154u);
    auto too_long = decode_coordinator_datagram(long_datagram);
    ASSERT_FALSE(too_long.ok());
    EXPECT_EQ(too_long.error(), core::invalid_data("invalid coordinator wire version or size"));
}

TEST(CoordinatorWire, SizeWindowAndMagic) {
    const core::Error wire = core::invalid_data("invalid coordinator wire version or size");
    // Three bytes are too few to hold the magic, a different digit is another version, and the
    // letters are case-sensitive. These share one error, so a caller cannot tell a short datagram
    // from a wrong version.
    for (std::string_view bad : {"", "TCD", "TCD5{\"op\":\"subscribe\",\"nonce\":7}", "tcd6{}"}) {
        auto r = decode_text(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error(), wire) << bad;
    }
    // Four bytes pass the size and magic check, and it is the empty JSON body that then fails,
    // with an error kind of its own.
    auto magic_only = decode_text("TCD6");
    ASSERT_FALSE(magic_only.ok());
    EXPECT_EQ(magic_only.error().kind(), core::ErrorKind::UnexpectedEof);
}

TEST(CoordinatorWire, ReadingRules) {
    struct Row {
        // JSON alone, without the magic, because these rows go to decode_coordinator_message.
        std::string_view body;
        std::string_view error;  // empty: accepted
    };
    const std::string key = key_hex(5);
    // Accepted forms include op in any position, trailing white space, and an array holding the op
    // and then the fields in order. Integers must be written as integers: 1.0 and 1e3 are refused
    // even though their values are whole. The largest u64 passes and the next number fails.
    // Duplicate and unknown fields are errors, and when several fields are missing the first one
    // is named, as for directory_ack.
    const Row rows[] = {
        {R"({"nonce":7,"op":"subscribe"})", ""},
        {R"({"op":"subscribe","nonce":7}  )"
         "\n",
         ""},
        {R"(["subscribe",7])", ""},
        {R"({"op":"subscribe","nonce":18446744073709551615})", ""},
        {R"({"op":"subscribe","nonce":18446744073709551616})", "u64"},
        {R"({"op":"subscribe","nonce":-1})", "invalid"},
        {R"({"op":"subscribe","nonce":1.0})", "invalid type: floating point"},
        {R"({"op":"subscribe","nonce":1e3})", "invalid type: floating point"},
        {R"({"op":"subscribe"})", "missing field `nonce`"},
        {R"({"op":"directory_ack"})", "missing field `nonce`"},
        {R"({"nonce":7})", "missing field `op`"},
        {R"({"op":"subscribe","op":"subscribe","nonce":7})", "duplicate field `op`"},
        {R"({"op":"subscribe","nonce":7,"nonce":7})", "duplicate field `nonce`"},
        {R"({"op":"subscribe","nonce":7,"sequence":1})", "unknown field `sequence`"},
        {R"({"op":"subscribed","nonce":7})", "unknown variant `subscribed`"},
        {R"({"op":"subscribe","nonce":7}x)", "trailing characters"},
        {R"(["subscribe",7,8])", "invalid length"},
        {R"(7)", "internally tagged enum Message"},
        {R"({"op":"relay_ready","token":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]})", "invalid length 15, expected an array of length 16"},
        {R"({"op":"relay_ready","token":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]})", "invalid length 17"},
        {R"({"op":"relay_ready","token":[256,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]})", "u8"},
        {R"({"op":"punch","address":"192.0.2.1"})", "invalid socket address syntax"},
        {R"({"op":"ack","nonce":1,"state":"gone","ttl_seconds":1})", "unknown variant `gone`"},
        {R"({"op":"relay_candidate","nonce":1,"index":0})", ""},
        {R"({"op":"relay_candidate","nonce":1,"index":0,"endpoint":null})", ""},
        {R"({"op":"announce","nonce":1,"announcement":{"addresses":[],"name":"A","manifest":"sha256:)"
         "0000000000000000000000000000000000000000000000000000000000000000"
         R"("},"binding":[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]})",
         ""},
        {R"({"op":"status","nonce":1,"binding":[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1],)"
         R"("status":{"manifest":"sha256:ABCD","map":"m","players":1,"capacity":2,"accepting":true}})",
         "invalid SHA-256 identity"},
    };
    for (const Row& row : rows) {
        auto r = decode_coordinator_message(row.body);
        if (row.error.empty()) {
            EXPECT_TRUE(r.ok()) << row.body << ": " << r.error().text();
        } else {
            ASSERT_FALSE(r.ok()) << row.body;
            EXPECT_EQ(r.error().kind(), core::ErrorKind::InvalidData) << row.body;
            // A substring match, so a row fixes the telling part of the message and leaves the
            // rest of its wording, such as a position, free.
            EXPECT_NE(r.error().message().find(row.error), std::string::npos)
                << row.body << " gave " << r.error().message();
        }
    }
    // The table only shows that a missing endpoint is accepted; this shows that it is read as no
    // endpoint.
    auto absent = decode_coordinator_message(R"({"op":"relay_candidate","nonce":1,"index":0})");
    ASSERT_TRUE(absent.ok());
    EXPECT_FALSE(std::get<msg::RelayCandidate>(*absent).endpoint.has_value());
}

TEST(CoordinatorWire, NestingStopsAt128Levels) {
    // The top-level object is level 1; the endpoint value adds arrays.
    const auto nested = [](int levels) {
        // The object counts as one level, so levels - 1 brackets follow. nested(128) opens 127
        // arrays and is refused, while nested(127) opens 126 and passes the depth check, making
        // 127 the deepest nesting allowed.
        return std::string(R"({"op":"relay_candidate","nonce":1,"index":0,"endpoint":)") +
               std::string(static_cast<std::size_t>(levels - 1), '[') +
               std::string(static_cast<std::size_t>(levels - 1), ']') + "}";
    };
    auto deep = decode_coordinator_message(nested(128));
    ASSERT_FALSE(deep.ok());
    EXPECT_NE(deep.error().message().find("recursion limit exceeded"), std::string::npos) << deep.error().message();
    auto shallow = decode_coordinator_message(nested(127));
    ASSERT_FALSE(shallow.ok());  // an array is no endpoint, but the depth passed
    EXPECT_EQ(shallow.error().message().find("recursion limit exceeded"), std::string::npos);
}

TEST(CoordinatorWire, UsableEndpointAddresses) {
    for (std::string_view refused : {"0.0.0.0:27777", "224.0.0.1:27777", "255.255.255.255:27777", "[::]:27777",
                                     "[ff02::1]:27777", "[::ffff:224.0.0.1]:27777", "127.0.0.1:0", "[fe80::1%3]:0"}) {
        EXPECT_FALSE(is_usable_endpoint_address(socket(refused))) << refused;
    }
    // Loopback, private and link-local addresses do count as usable, so local and LAN setups work.
    for (std::string_view usable : {"127.0.0.1:27777", "192.168.1.5:27777", "[fe80::1%3]:27777"}) {
        EXPECT_TRUE(is_usable_endpoint_address(socket(usable))) << usable;
    }
}

// True only if the frame passes the writer and then the reader. A false result does not say which
// of them refused, and after a refusal by the writer the reader is not run. The default sequence
// is 2 because sequence 1 belongs to the frames whose first flag is set.
bool frame_passes(DirectoryFrame frame, std::uint64_t sequence = 2) {
    auto encoded = encode_coordinator_datagram(msg::Directory{1, sequence, std::move(frame)});
    return encoded.ok() && decode_coordinator_datagram(*encoded).ok();
}

TEST(CoordinatorWire, DirectoryChecks) {
    // Sequence 0 is refused; numbering starts at 1.
    EXPECT_FALSE(frame_passes({}, 0));
    // A frame with the first flag set must have sequence 1, the second flag clear and both lists
    // empty. Each of the four lines after this one breaks a single part of that rule.
    EXPECT_TRUE(frame_passes({true, false, {}, {}}, 1));
    EXPECT_FALSE(frame_passes({true, false, {}, {}}, 2));
    EXPECT_FALSE(frame_passes({true, true, {}, {}}, 1));
    EXPECT_FALSE(frame_passes({true, false, {valid_listing()}, {}}, 1));
    EXPECT_FALSE(frame_passes({true, false, {}, {key_hex(2)}}, 1));
    EXPECT_TRUE(frame_passes({false, false, {}, {key_hex(2)}}));

    std::string upper = key_hex(2);
    // The cast matters because toupper is undefined for negative char values. Digits stay as they
    // are, so the check relies on the key holding at least one letter.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(frame_passes({false, false, {}, {upper}}));

    struct Row {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; a lambda with a
        // capture would not convert.
        void (*change)(Listing&);
        bool passes;
    };
    // Each row breaks one rule and keeps the others. Capacity 0, for example, also sets players to
    // 0, so that players above capacity cannot be the cause. The white-space name includes U+3000,
    // so blankness is not judged by ASCII spaces alone. The name limit counts bytes: 128 pass and
    // 129 do not.
    const Row rows[] = {
        {"as built", [](Listing&) {}, true},
        {"address repeated in addresses", [](Listing& l) { l.addresses = {l.address}; }, false},
        {"addresses repeat", [](Listing& l) { l.addresses = {socket("10.0.0.1:1"), socket("10.0.0.1:1")}; }, false},
        {"unusable address", [](Listing& l) { l.address = socket("0.0.0.0:27777"); }, false},
        {"zero instance", [](Listing& l) { l.instance.fill(0); }, false},
        {"upper-case key",
         [](Listing& l) {
             for (char& c : l.key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         },
         false},
        {"128-byte name", [](Listing& l) { l.name.assign(128, 'n'); }, true},
        {"129-byte name", [](Listing& l) { l.name.assign(129, 'n'); }, false},
        {"white-space name", [](Listing& l) { l.name = " \xe3\x80\x80 "; }, false},
        {"tab in name", [](Listing& l) { l.name = "A\tB"; }, false},
        {"C1 control in map", [](Listing& l) { l.map = "A\xc2\x85"; }, false},
        {"capacity 0", [](Listing& l) { l.capacity = 0, l.players = 0; }, false},
        {"players = capacity", [](Listing& l) { l.players = l.capacity; }, true},
        {"players above capacity", [](Listing& l) { l.players = static_cast<std::uint16_t>(l.capacity + 1); }, false},
    };
    for (const Row& row : rows) {
        // A fresh listing for each row keeps one change from leaking into the next.
        Listing l = valid_listing();
        row.change(l);
        EXPECT_EQ(frame_passes({false, false, {l}, {}}), row.passes) << row.what;
    }
}

// The worst case of a listing with address 1.1.1.1:1, instance bytes 1 and
// n extra addresses of 14 characters, with 128-byte name and map and counts
// of 65535, measured by an independent JSON writer: 23 addresses make
// exactly 1153 bytes, 24 make 1167.
TEST(CoordinatorWire, ListingMustFitAloneInTheWorstCase) {
    const auto listing_with = [](int extra) {
        Listing l = valid_listing();
        l.address = socket("1.1.1.1:1");
        // One-digit instance bytes and a short address keep the actual text well below the worst
        // case, which is what separates the two measures here.
        l.instance.fill(1);
        l.protocol = {1, 1};
        for (int n = 0; n < extra; ++n) {
            l.addresses.push_back(socket("10.0." + std::to_string(n / 200 + 100) + "." + std::to_string(n % 200 + 100) + ":1"));
        }
        return l;
    };
    EXPECT_TRUE(frame_passes({false, false, {listing_with(23)}, {}}));
    const Listing over = listing_with(24);
    const msg::Directory refused{1, 2, {false, false, {over}, {}}};
    // The worst-case rule is one of the field checks, so it gives the field error and not the byte
    // budget error.
    EXPECT_EQ(encode_coordinator_datagram(refused).error(), core::invalid_data("invalid coordinator fields"));
    // The encoder refuses this message, so its bytes come from the raw writer. Being shorter than
    // 1153, they pass the reader's size check, and the refusal shows that the reader also measures
    // the worst case.
    const auto written = test::raw_directory_datagram(refused);
    EXPECT_LT(written.size(), 1153u);
    auto decoded = decode_coordinator_datagram(written);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), core::invalid_data("invalid coordinator fields"));
}

TEST(CoordinatorWire, KindChecksRefuseZeroValues) {
    Bytes32 zero32{};
    Bytes16 zero16{};
    Bytes32 one32{};
    // Only the last byte is set, so the zero test has to look at the whole array and not just its
    // start.
    one32[31] = 1;
    // The other fields are kept valid where a row targets one rule: the relay_path with port 0 has
    // a nonzero token, since Bytes16{1} sets the first byte. Status covers players above capacity,
    // an empty map and a capacity of 0 in separate rows.
    const Message refused[] = {
        msg::RelayRegister{1, zero32},
        msg::RelayConnect{1, one32, zero32},
        msg::Connect{1, one32, zero32},
        msg::RelayPath{1, socket("192.0.2.1:1"), zero16},
        msg::RelayPath{1, socket("192.0.2.1:0"), Bytes16{1}},
        msg::RelayPeer{socket("224.0.0.1:1"), Bytes16{1}},
        msg::RelayReady{zero16},
        msg::Bind{1, zero32},
        msg::Bound{1, socket("0.0.0.0:5")},
        msg::Path{1, socket("[::]:5")},
        msg::Punch{socket("255.255.255.255:5")},
        msg::Verify{0},
        msg::Announce{1, {0, {}, "A", {}}, one32},
        msg::Announce{1, {std::nullopt, {"bad host!"}, "A", {}}, one32},
        msg::Status{1, zero32, {{}, "m", 1, 2, true}},
        msg::Status{1, one32, {{}, "m", 3, 2, true}},
        msg::Status{1, one32, {{}, "", 1, 2, true}},
        msg::Status{1, one32, {{}, "m", 0, 0, true}},
        msg::RelayCandidate{1, 0, Endpoint{"relay.example", "00"}},
        msg::RelayCandidate{1, 0, Endpoint{"", key_hex(3)}},
    };
    // The writer refuses what the reader refuses, by the one check the
    // reader applies after the JSON (which every kind round-trips whole).
    for (const Message& m : refused) {
        // Calling the check directly and then the encoder shows both that the rule exists and that
        // the writer applies it.
        EXPECT_FALSE(coordinator_fields_valid(m)) << kMessageOps[m.index()];
        auto encoded = encode_coordinator_datagram(m);
        ASSERT_FALSE(encoded.ok()) << kMessageOps[m.index()];
        EXPECT_EQ(encoded.error(), core::invalid_data("invalid coordinator fields")) << kMessageOps[m.index()];
    }
    // A full server is a valid status: players may reach the capacity.
    EXPECT_TRUE(coordinator_fields_valid(msg::Status{1, one32, {{}, "m", 2, 2, false}}));
    // Written by hand, as a peer that ignores the rules would send them.
    for (std::string_view datagram : {
             R"(TCD6{"op":"verify","port":0})",
             R"(TCD6{"op":"bind","nonce":1,"token":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})",
             R"(TCD6{"op":"punch","address":"255.255.255.255:5"})",
         }) {
        // The JSON is well formed and the types fit, so decoding gets as far as the field check,
        // and the exact error confirms that stage.
        auto decoded = decode_text(datagram);
        ASSERT_FALSE(decoded.ok()) << datagram;
        EXPECT_EQ(decoded.error(), core::invalid_data("invalid coordinator fields")) << datagram;
    }
    // A missing port is valid and stays distinct from port 0, which the table above refuses.
    // Reading a missing port as 0 would turn a good announce into a bad one.
    auto no_port = decode_coordinator_message(
        R"({"op":"announce","nonce":1,"announcement":{"addresses":[],"name":"A","manifest":"sha256:)"
        "0000000000000000000000000000000000000000000000000000000000000000"
        R"("},"binding":[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]})");
    ASSERT_TRUE(no_port.ok());
    EXPECT_FALSE(std::get<msg::Announce>(*no_port).announcement.port.has_value());
    EXPECT_TRUE(coordinator_fields_valid(*no_port));
}

// --- the coordinators setting -------------------------------------------------

TEST(CoordinatorEndpoints, SettingBudgetIs16KiB) {
    // 127 endpoints with 41-byte addresses: 2 + 127 x (87 + 41) + 126 commas.
    std::vector<Endpoint> list;
    const std::string key = key_hex(6);
    for (int i = 0; i < 127; ++i) {
        // One letter, four digits, 27 letters and the 9 characters of .ex:27778 make 41. Starting
        // at 1000 keeps the number at four digits up to 1126, so the lengths stay equal and the
        // hosts differ.
        std::string host = "h" + std::to_string(1000 + i) + std::string(27, 'a') + ".ex:27778";
        ASSERT_EQ(host.size(), 41u);
        list.push_back({host, key});
    }
    // 2 + 16256 + 126 is exactly 16384, and the limit is inclusive. The key is the same in each
    // entry, so only addresses have to be unique.
    EXPECT_EQ(encode_endpoint_list(list).size(), 16384u);
    EXPECT_TRUE(validate_coordinator_endpoints(list).ok());
    // One more byte gives 16385. The host is still well formed and distinct, leaving the size as
    // the only cause.
    list.back().address.insert(0, "b");
    auto over = validate_coordinator_endpoints(list);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), core::invalid_data("coordinator settings exceed 16 KiB"));
}

TEST(CoordinatorEndpoints, ChecksAddressThenKeyThenDuplicates) {
    const std::string key = key_hex(6);
    // An empty list is a valid setting.
    EXPECT_TRUE(validate_coordinator_endpoints({}).ok());
    // These count as one address because host names compare without regard to case and a missing
    // port means 27778.
    const std::vector<Endpoint> duplicate = {{"host", key}, {"HOST:27778", key}};
    auto dup = validate_coordinator_endpoints(duplicate);
    ASSERT_FALSE(dup.ok());
    EXPECT_EQ(dup.error(), core::invalid_data("duplicate coordinator address"));

    // The length is right, 64 characters, but g is not a hex digit.
    auto bad_key = check_coordinator_key({"host", std::string(64, 'g')});
    ASSERT_FALSE(bad_key.ok());
    EXPECT_EQ(bad_key.error(), core::invalid_data("coordinator requires a valid Ed25519 public key"));
    // A small-order point is refused like any other bad key.
    auto small_order = check_coordinator_key({"host", std::string(64, '0')});
    ASSERT_FALSE(small_order.ok());

    // With both parts bad, the address error is the one reported, which fixes the order of the two
    // checks. It is compared with the parser's own result, so the error has to pass through
    // unchanged.
    auto both_bad = check_coordinator_key({"bad host!", "nope"});
    ASSERT_FALSE(both_bad.ok());
    EXPECT_EQ(both_bad.error(), net::parse_server_address("bad host!", 27778).error());
    EXPECT_TRUE(check_coordinator_key({"127.0.0.1", key}).ok());
}

}  // namespace
}  // namespace tovek::coordinator
