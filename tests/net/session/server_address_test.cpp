/*
 * Feeds typed server addresses to parse_server_address and compares the outcome with a table:
 * either the canonical host and port text, or a refusal of kind Other with an exact message. Each
 * row carries its own default port, so rows can show when that port is used and when the text
 * overrides it. A second test checks that several spellings of one server give the same canonical
 * text.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/session/server_address.hpp"

using namespace tovek;
using tovek::net::parse_server_address;

namespace {

// The refusal of the text as a whole: blank, over 320 bytes, with an inner space or with bytes
// outside ASCII once the ends are trimmed.
constexpr const char* malformed = "enter a hostname or IP address, optionally followed by :port";
constexpr const char* bad_port = "invalid server port";
// Also the answer for port 0 after a hostname; port 0 after an IP address gives not_unicast
// instead.
constexpr const char* bad_host = "invalid server hostname or port";
constexpr const char* not_unicast = "enter a unicast server address and nonzero port";

// A host of `length` bytes made of 63-character labels, then `tail`.
std::string long_host(std::size_t length) {
    std::string host;
    while (host.size() < length) {
        if (!host.empty()) host += '.';
        // The last label takes what is left: 253 gives labels of 63, 63, 63 and 61 with three dots
        // between them.
        host += std::string(std::min<std::size_t>(63, length - host.size()), 'a');
    }
    if (host.back() == '.') host.back() = 'b';
    return host;
}

}  // namespace

TEST(ServerAddress, CanonicalFormsAndRefusals) {
    struct Row {
        std::string text;
        std::uint16_t default_port;
        std::string canonical;  // empty: refused with `error`
        const char* error;
    };
    // The longest label accepted and one character more, so the two rows using them pin the limit
    // from both sides.
    const std::string label63(63, 'x');
    const std::string label64(64, 'x');
    const std::string text320 = long_host(314) + ":27777";  // 320 bytes, a host of 314 > 253
    // One byte more, 315 + 6 = 321, passes the limit on the whole text, so the refusal changes
    // from the host message to the malformed one.
    const std::string text321 = long_host(315) + ":27777";
    // Limits stand in pairs, the last accepted value beside the first refused one. Without
    // brackets, an address such as fe80::1:5000 is read whole as IPv6 and gets the default port.
    // The row with a NUL passes the length 8 explicitly, since a plain C string would end before
    // that byte.
    const Row rows[] = {
        {"  Example.COM  ", 27777, "example.com:27777", nullptr},
        {"\u3000Example.COM\u00a0", 27777, "example.com:27777", nullptr},
        {"example.com.", 27777, "example.com:27777", nullptr},
        {"example.com...", 27777, "example.com:27777", nullptr},
        {".", 27777, "", bad_host},
        {"example.com:+8080", 27777, "example.com:8080", nullptr},
        {"example.com:-1", 27777, "", bad_port},
        {"example.com:", 27777, "", bad_port},
        {"example.com:+", 27777, "", bad_port},
        {"example.com:-", 27777, "", bad_port},
        {"example.com:65536", 27777, "", bad_port},
        {"example.com:65535", 27777, "example.com:65535", nullptr},
        {"example.com:0", 27777, "", bad_host},
        {"192.0.2.1:0", 27777, "", not_unicast},
        {"192.0.2.1", 27777, "192.0.2.1:27777", nullptr},
        {"192.0.2.7:27777", 27778, "192.0.2.7:27777", nullptr},
        {"[::1]", 27777, "[::1]:27777", nullptr},
        {"::1", 27777, "[::1]:27777", nullptr},
        {"[::1]:9000", 27777, "[::1]:9000", nullptr},
        {"[2001:DB8:0:0:0:0:0:1]:27777", 27777, "[2001:db8::1]:27777", nullptr},
        {"[fe80::1%3]:5000", 27777, "[fe80::1%3]:5000", nullptr},
        {"fe80::1:5000", 27777, "[fe80::1:5000]:27777", nullptr},
        {"coord.example", 27778, "coord.example:27778", nullptr},
        {"224.0.0.1", 27777, "", not_unicast},
        {"255.255.255.255", 27777, "", not_unicast},
        {"0.0.0.0", 27777, "", not_unicast},
        {"::", 27777, "", not_unicast},
        {"ff02::1", 27777, "", not_unicast},
        // A mapped address is judged by the IPv6 rule alone.
        {"::ffff:224.0.0.1", 27777, "[::ffff:224.0.0.1]:27777", nullptr},
        {"my_server", 27777, "", bad_host},
        {"-a.example", 27777, "", bad_host},
        {"a-.example", 27777, "", bad_host},
        {label63 + ".example", 27777, label63 + ".example:27777", nullptr},
        {label64 + ".example", 27777, "", bad_host},
        {long_host(253), 27777, long_host(253) + ":27777", nullptr},
        {long_host(254), 27777, "", bad_host},
        {text320, 27777, "", bad_host},  // examined: it reaches the host rules
        {text321, 27777, "", malformed},
        {"exa mple.com", 27777, "", malformed},
        {"", 27777, "", malformed},
        {"   ", 27777, "", malformed},
        {"ex\xc3\xa4mple.com", 27777, "", malformed},
        {"\xff", 27777, "", malformed},
        {std::string("1.2.3.4\0", 8), 27777, "", bad_host},
        {"host:1:2", 27777, "", bad_host},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("text: " + row.text);
        const auto got = parse_server_address(row.text, row.default_port);
        if (row.error == nullptr) {
            // ASSERT rather than EXPECT, because the next line reads the value, which exists on
            // success alone.
            ASSERT_TRUE(got.ok()) << got.error().message();
            EXPECT_EQ(*got, row.canonical);
        } else {
            ASSERT_FALSE(got.ok()) << *got;
            EXPECT_EQ(got.error().kind(), core::ErrorKind::Other);
            EXPECT_EQ(got.error().message(), row.error);
        }
    }
}

TEST(ServerAddress, SpellingsOfOneServerAgree) {
    // The default port passed below must equal the 27777 written in two of these spellings, or the
    // results would differ by port.
    const char* spellings[] = {"Play.Example.org", "play.example.org.", " play.example.org:27777 ",
                               "PLAY.EXAMPLE.ORG:+27777"};
    for (const char* s : spellings) EXPECT_EQ(*parse_server_address(s, 27777), "play.example.org:27777") << s;
}
