// The server book, LAN advertisements and the book edits of joins,
// favourites and forgetting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/ed25519.hpp"
#include "settings/server_book.hpp"

namespace tovek::settings::server_book_test {
namespace {

// The key depends on the seed byte alone, so a test can call this again with the same number
// instead of keeping the key.
transport::IdentityKey key_of(std::uint8_t seed_byte) {
    std::array<std::uint8_t, 32> seed_bytes{};
    seed_bytes.fill(seed_byte);
    const crypto::Ed25519SigningKey signer{crypto::Ed25519Seed(seed_bytes)};
    return *transport::IdentityKey::from_bytes(signer.public_key());
}

// Stands in for the address parser: lower-case host with an explicit port.
std::optional<std::string> canonical_for_test(std::string_view text) {
    // "a.example" becomes "a.example:27777". The result differs from the input, and that
    // difference is what marks the address as not canonical in the content check.
    if (text.find(':') == std::string_view::npos) return std::string(text) + ":27777";
    for (const char c : text) {
        // "A:1" becomes "?A:1", which can never equal the input. No path here returns nullopt, so
        // the content check sees a bad address only as a changed text.
        if (c >= 'A' && c <= 'Z') return std::string(text).insert(0, "?");
    }
    return std::string(text);
}

TEST(ServerBook, GoldenTwoEntryBook) {
    Book book;
    // Inserted before a.example, yet written after it: the output follows the order of the
    // addresses, not of insertion. That keeps the text the same for equal books.
    book.servers["b.example:27777"] = Entry{key_of(1).to_hex(), true, 1700000000, "Bee"};
    book.servers["a.example:27777"] = Entry{std::nullopt, false, 0, ""};
    // An absent key is written as null, while an empty name leaves its member out altogether.
    const std::string expected = "{\n"
                                 "  \"version\": 1,\n"
                                 "  \"servers\": {\n"
                                 "    \"a.example:27777\": {\n"
                                 "      \"key\": null,\n"
                                 "      \"favorite\": false,\n"
                                 "      \"joined\": 0\n"
                                 "    },\n"
                                 "    \"b.example:27777\": {\n"
                                 "      \"key\": \"" + key_of(1).to_hex() + "\",\n"
                                 "      \"favorite\": true,\n"
                                 "      \"joined\": 1700000000,\n"
                                 "      \"name\": \"Bee\"\n"
                                 "    }\n"
                                 "  }\n"
                                 "}";
    // The comparison is exact to the byte, including the two-space indent and the missing newline
    // at the end.
    EXPECT_EQ(write_book_json(book), expected);
    EXPECT_EQ(read_book_json(expected).value(), book);
    // With no entries the braces stay together on one line.
    EXPECT_EQ(write_book_json(Book{}), "{\n  \"version\": 1,\n  \"servers\": {}\n}");
}

TEST(ServerBook, ReadingRules) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: reads
    };
    // The reader checks form only: version 2 reads here and is refused later by check_book. An
    // entry given as an array may leave out the name at its end, so three elements read, but two
    // do not. For an empty entry the first complaint is about favorite, because key may be absent.
    const Case cases[] = {
        {R"({"version":1,"servers":{"a:1":{"key":null,"favorite":false,"joined":0}}})", nullptr},
        {R"({"version":1,"servers":{"a:1":{"favorite":false,"joined":0}}})", nullptr},
        {R"({"version":1,"servers":{"a:1":[null,true,5]}})", nullptr},
        {R"({"version":2,"servers":{}} )", nullptr},
        {R"([1,{}])", nullptr},
        {R"({"version":1,"servers":{"a:1":{"key":null,"joined":0}}})", "missing field `favorite`"},
        {R"({"version":1,"servers":{"a:1":{"key":null,"favorite":true}}})", "missing field `joined`"},
        {R"({"version":1,"servers":{"a:1":{}}})", "missing field `favorite`"},
        {R"({"version":1,"servers":{"a:1":[null,true]}})", "invalid length 2, expected struct Entry with 4 elements"},
        {R"({"version":1,"servers":{"a:1":{"favorite":true,"joined":0,"port":1}}})",
         "unknown field `port`, expected one of `key`, `favorite`, `joined`, `name`"},
        {R"({"version":1,"servers":{"a:1":{"favorite":true,"favorite":true,"joined":0}}})",
         "duplicate field `favorite`"},
        {R"({})", "missing field `version`"},
        {R"({"servers":{}})", "missing field `version`"},
        {R"({"version":1})", "missing field `servers`"},
        {R"({"version":1,"servers":{},"x":1})", "unknown field `x`, expected `version` or `servers`"},
        {R"([1])", "invalid length 1, expected struct Book with 2 elements"},
        {R"({"version":1,"servers":{}} 1)", "trailing characters"},
        {R"({"version":1,"servers":{"a:1":{"favorite":true,"joined":-1}}})", "invalid value: integer `-1`, expected u64"},
    };
    for (const Case& c : cases) {
        auto r = read_book_json(c.text);
        if (c.error == nullptr) {
            // The streamed text is evaluated only when the expectation fails, so error() is not
            // called on a successful result.
            EXPECT_TRUE(r.ok()) << c.text << ": " << r.error().to_string();
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error().message(), c.error) << c.text;
        }
    }
    // Missing and null keys read alike, and an absent name is empty and not written.
    const Book book = read_book_json(R"({"version":1,"servers":{"a:1":[null,true,5],"a:1":{"favorite":false,)"
                                     R"("joined":7}}})")
                          .value();
    ASSERT_EQ(book.servers.size(), 1u);
    EXPECT_EQ(book.servers.at("a:1"), (Entry{std::nullopt, false, 7, ""}));
    EXPECT_EQ(write_book_json(book).find("name"), std::string::npos);
}

TEST(ServerBook, ContentCheck) {
    const std::string good_key = key_of(2).to_hex();
    struct Case {
        const char* what;
        Book book;
        bool accepted;
    };
    // Makes a book with a single entry, so a refusal can come only from that entry.
    auto one = [](std::string address, Entry e) {
        Book b;
        b.servers.emplace(std::move(address), std::move(e));
        return b;
    };
    // The name limit counts bytes, not characters: 128 pass and 129 do not. C2 85 encodes the
    // control U+0085, while the accented letters start with C3 and pass. A key of 64 zeros is
    // well-formed hex but still refused, so a key has to decode as a usable point and not merely
    // look like hex.
    const Case cases[] = {
        {"empty", Book{}, true},
        {"version 2", Book{2, {}}, false},
        {"canonical with key", one("a.example:27777", Entry{good_key, false, 0, "x"}), true},
        {"name of 128 bytes", one("a:1", Entry{std::nullopt, false, 0, std::string(128, 'n')}), true},
        {"name of 129 bytes", one("a:1", Entry{std::nullopt, false, 0, std::string(129, 'n')}), false},
        {"control in name", one("a:1", Entry{std::nullopt, false, 0, "a\x1b"}), false},
        {"C1 control in name", one("a:1", Entry{std::nullopt, false, 0, "a\xC2\x85"}), false},
        {"accented name", one("a:1", Entry{std::nullopt, false, 0, "\xC3\xA9t\xC3\xA9"}), true},
        {"not canonical", one("a.example", Entry{}), false},
        {"refused address", one("A:1", Entry{}), false},
        {"bad key", one("a:1", Entry{std::string(64, 'z'), false, 0, ""}), false},
        {"small-order key", one("a:1", Entry{std::string(64, '0'), false, 0, ""}), false},
    };
    for (const Case& c : cases) {
        auto r = check_book(c.book, canonical_for_test);
        EXPECT_EQ(r.ok(), c.accepted) << c.what;
        if (!r.ok()) {
            // One text covers every reason for refusal, so callers cannot tell from it which rule
            // was broken.
            EXPECT_EQ(r.error().message(), kInvalidBookText) << c.what;
        }
    }
}

TEST(ServerBook, Advertisements) {
    const std::string key = key_of(3).to_hex();
    // Players and capacity go in as raw JSON, which lets a case use numbers beyond the accepted
    // range. Name and map are not escaped, so they must not contain quotes or backslashes.
    auto text = [&](const std::string& players, const std::string& capacity, const std::string& name = "Srv",
                    const std::string& map = "Mill", int version = 1) {
        return "{\"version\":" + std::to_string(version) + ",\"name\":\"" + name + "\",\"map\":\"" + map +
               "\",\"players\":" + players + ",\"capacity\":" + capacity + ",\"key\":\"" + key + "\"}";
    };
    struct Case {
        std::string body;
        bool usable;
    };
    // Capacity runs from 1 to 65535 and players may equal it but not exceed it. An empty name or
    // map is refused, and so is a version other than 1.
    const Case cases[] = {
        {text("65535", "65535"), true},
        {text("0", "1"), true},
        {text("0", "0"), false},
        {text("0", "65536"), false},
        {text("3", "2"), false},
        {text("0", "8", "Srv", ""), false},
        {text("0", "8", "", "Mill"), false},
        {text("0", "8", std::string(129, 's')), false},
        {text("0", "8", "Srv", "Mill", 2), false},
    };
    for (const Case& c : cases) {
        auto r = read_advertisement_json(c.body);
        // Even the unusable bodies must read without error. Reading and judging are separate
        // steps, and 65536 passes the first to fail the second.
        ASSERT_TRUE(r.ok()) << c.body << ": " << r.error().to_string();
        EXPECT_EQ(advertisement_usable(*r), c.usable) << c.body;
    }
    // Inserting at position 1 puts the unknown member directly after the opening brace.
    EXPECT_EQ(read_advertisement_json(text("1", "2").insert(1, "\"extra\":0,")).error().message(),
              "unknown field `extra`, expected one of `version`, `name`, `map`, `players`, `capacity`, `key`");
    EXPECT_EQ(read_advertisement_json(R"([1,"a","b",1,2])").error().message(),
              "invalid length 5, expected struct Advertisement with 6 elements");
    EXPECT_EQ(read_advertisement_json(R"({"version":1})").error().message(), "missing field `name`");
    Advertisement bad_key = *read_advertisement_json(text("1", "2"));
    // Two digits are valid hex but far too short for a key. Everything else in the record is
    // usable, so the refusal comes from the key.
    bad_key.key = "00";
    EXPECT_FALSE(advertisement_usable(bad_key));
}

// Names are checked a word at a time: a forbidden character is found at
// every position of a long name, and a C2 lead byte at the end of one word
// still pairs with the byte that starts the next.
TEST(ServerBook, NameTextAtEveryPosition) {
    struct Bad {
        std::string text;
        const char* what;
    };
    // The NUL needs the count-and-character constructor, because a string built from the literal
    // "\0" would be empty. The two-byte texts take U+0080 and U+009F, the ends of the C1 control
    // range, and U+0085 within it.
    const Bad bad[] = {{"\t", "tab"}, {std::string(1, '\0'), "NUL"}, {"\x1f", "U+001F"}, {"\x7f", "DEL"},
                       {"\xc2\x80", "U+0080"}, {"\xc2\x85", "U+0085"}, {"\xc2\x9f", "U+009F"}};
    for (std::size_t at = 0; at < 40; ++at) {
        for (const Bad& b : bad) {
            std::string name(40, 'a');
            // At position 39 only one byte is left to replace, so a two-byte text makes the name
            // 41 bytes long. The forbidden pair then sits at the very end, past the last full
            // group of bytes.
            name.replace(at, b.text.size(), b.text);
            EXPECT_FALSE(valid_server_name_text(name)) << b.what << " at " << at;
        }
        std::string fine(40, 'a');
        // Shares its lead byte with the refused C2 9F, so the lead byte alone must not decide.
        fine.replace(at, 2, "\xc2\xa0");  // U+00A0 is not a control character
        EXPECT_TRUE(valid_server_name_text(fine)) << at;
        // These are 0x7E and 0x20, the neighbours of DEL and U+001F, which catches a bound that is
        // off by one. They overwrite both bytes of the previous pair, so no C2 stays behind.
        fine.replace(at, 2, "~ ");
        EXPECT_TRUE(valid_server_name_text(fine)) << at;
    }
    EXPECT_TRUE(valid_server_name_text(std::string(128, 'z')));
    EXPECT_FALSE(valid_server_name_text(std::string(129, 'z')));
    EXPECT_TRUE(valid_server_name_text(""));
    // The dash is E2 80 94. Its last two bytes have values that would mean a control after C2, but
    // here they follow E2 and must pass.
    EXPECT_TRUE(valid_server_name_text("Caf\xc3\xa9 \xe2\x80\x94 Mill"));
}

// The memo answers exactly as the key decoder does, the second time from
// memory, and never holds more than its capacity.
TEST(ServerBook, JudgedKeysAnswerAsTheDecoder) {
    const std::string valid = key_of(5).to_hex();
    const std::string small_order(64, '0');  // y = 0: a point of order 4
    // One text that decodes and four that do not: a refused point, one digit short, not hex, and
    // empty.
    const std::string cases[] = {valid, small_order, valid.substr(0, 63), std::string(64, 'z'), ""};
    JudgedKeys keys;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& text : cases) {
            EXPECT_EQ(keys.decodes(text), transport::IdentityKey::from_hex(text).has_value()) << text;
        }
    }
    EXPECT_EQ(keys.decoded(valid), key_of(5));
    EXPECT_EQ(keys.decoded(small_order), std::nullopt);
    // Five distinct texts were asked about twice and five are held. Refused texts are therefore
    // remembered as well as accepted ones, and asking again adds nothing.
    EXPECT_EQ(keys.size(), std::size(cases));

    Advertisement ad{1, "Srv", "Mill", 1, 8, valid};
    EXPECT_TRUE(advertisement_usable(ad, keys));
    ad.key = small_order;
    EXPECT_FALSE(advertisement_usable(ad, keys));
    // The key is good and already remembered, so this shows that the form taking the memo still
    // applies the other rules.
    ad = Advertisement{1, "Srv", "Mill", 9, 8, valid};  // more players than slots
    EXPECT_FALSE(advertisement_usable(ad, keys));

    // Goes ten texts past the capacity. Each number is padded with f to 64 characters, and since
    // decimal digits contain no f, no two texts are equal.
    for (std::size_t i = 0; i < JudgedKeys::kCapacity + 10; ++i) {
        std::string text = std::to_string(i);
        text.resize(64, 'f');
        keys.decodes(text);
        // Checked after each insertion, so even a brief overshoot would be seen.
        ASSERT_LE(keys.size(), JudgedKeys::kCapacity);
    }
    // The answer must be right whether this text is still held or has to be decoded again.
    EXPECT_TRUE(keys.decodes(valid));
}

TEST(RememberedIdentities, Edits) {
    const transport::IdentityKey k1 = key_of(4), k2 = key_of(5);
    Book book;
    // A new address gets an entry that is not a favourite.
    ASSERT_TRUE(merge_remembered_identity(book, "a:1", "Alpha", k1, 100).ok());
    EXPECT_EQ(book.servers.at("a:1"), (Entry{k1.to_hex(), false, 100, "Alpha"}));
    // The same identity again refreshes name and time, even to an empty name.
    ASSERT_TRUE(merge_remembered_identity(book, "a:1", "", k1, 200).ok());
    EXPECT_EQ(book.servers.at("a:1"), (Entry{k1.to_hex(), false, 200, ""}));
    // Another identity, or a key text that does not decode, is a conflict
    // and leaves the book as it was.
    const Book before = book;
    auto r = merge_remembered_identity(book, "a:1", "Other", k2, 300);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), kIdentityConflictText);
    EXPECT_EQ(book, before);
    book.servers["m:1"] = Entry{"not hex", true, 1, "M"};
    EXPECT_FALSE(merge_remembered_identity(book, "m:1", "M", k1, 300).ok());
    // The undecodable text must stay. Treating it as a missing key would let k1 take over an entry
    // whose identity is unknown.
    EXPECT_EQ(book.servers.at("m:1").key, "not hex");
}

TEST(RememberedIdentities, FavouritesAndForgettingFollowTheIdentity) {
    const std::string k = key_of(6).to_hex();
    Book book;
    book.servers["a:1"] = Entry{k, false, 5, "A"};
    book.servers["b:2"] = Entry{k, false, 6, "B"};
    book.servers["c:3"] = Entry{std::nullopt, false, 7, "C"};
    // Names only a:1, but b:2 carries the same key and is marked and renamed with it. c:3 has no
    // key and a different address, so it is left alone.
    mark_favorite_in_book(book, "a:1", "Both", k, true);
    EXPECT_TRUE(book.servers.at("a:1").favorite && book.servers.at("b:2").favorite);
    EXPECT_FALSE(book.servers.at("c:3").favorite);
    EXPECT_EQ(book.servers.at("b:2").name, "Both");
    // Clearing the mark spreads over the shared key in the same way as setting it.
    mark_favorite_in_book(book, "a:1", "Both", k, false);
    EXPECT_FALSE(book.servers.at("a:1").favorite || book.servers.at("b:2").favorite);
    // Without an entry, favouriting creates one; without a key, only the address counts.
    mark_favorite_in_book(book, "d:4", "D", std::nullopt, true);
    // An entry made this way has joined 0, since no join has taken place.
    EXPECT_EQ(book.servers.at("d:4"), (Entry{std::nullopt, true, 0, "D"}));
    // Neither the address nor a key matches. c:3 and d:4 have no key either, and a missing key
    // must not match another missing key, or both would be removed.
    forget_in_book(book, "zz:9", std::nullopt);
    EXPECT_EQ(book.servers.size(), 4u);
    // Goes from four entries to one: c:3 is removed by its address, a:1 and b:2 by the key. The
    // entry d:4 matches neither and stays.
    forget_in_book(book, "c:3", k);
    EXPECT_EQ(book.servers.size(), 1u);
    EXPECT_TRUE(book.servers.contains("d:4"));
}

TEST(RememberedIdentities, AddressTexts) {
    transport::SocketAddress v4{transport::IpAddress::v4(192, 0, 2, 7), 27777};
    transport::SocketAddress v6{*transport::IpAddress::parse("2001:db8::1"), 9000};
    // The whole displayed text has to match, port included. For IPv6 that means brackets and
    // lower-case digits, so another spelling of the same address does not count.
    EXPECT_TRUE(address_displays_as(v4, "192.0.2.7:27777"));
    EXPECT_FALSE(address_displays_as(v4, "192.0.2.7"));
    EXPECT_TRUE(address_displays_as(v6, "[2001:db8::1]:9000"));
    EXPECT_FALSE(address_displays_as(v6, "2001:db8::1:9000"));
    EXPECT_FALSE(address_displays_as(v6, "[2001:DB8::1]:9000"));
    transport::SocketAddress scoped{*transport::IpAddress::parse("fe80::1"), 9000};
    // The scope is shown after a percent sign inside the brackets, ahead of the port.
    scoped.scope_id = 3;
    EXPECT_TRUE(address_displays_as(scoped, "[fe80::1%3]:9000"));

    // One match anywhere in the list is enough, in first or last place, and an empty list matches
    // nothing.
    const std::vector<transport::SocketAddress> list{v4, scoped};
    EXPECT_TRUE(any_address_displays_as(list, "[fe80::1%3]:9000"));
    EXPECT_TRUE(any_address_displays_as(list, "192.0.2.7:27777"));
    EXPECT_FALSE(any_address_displays_as(list, "[2001:db8::1]:9000"));
    EXPECT_FALSE(any_address_displays_as({}, "192.0.2.7:27777"));
}

}  // namespace
}  // namespace tovek::settings::server_book_test
