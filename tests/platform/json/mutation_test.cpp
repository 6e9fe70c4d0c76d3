// Seeded mutations of small documents: reading never crashes, and whatever
// reads is written and read back to the same value and text.
#include <gtest/gtest.h>

#include <random>

#include "platform/json/value.hpp"

namespace tovek::json {
namespace {

std::string compact(const JsonValue& v) {
    std::string out;
    Sink sink = Sink::into(out);
    Writer w(sink);
    write_json_value(w, v);
    return out;
}

TEST(JsonMutation, ReadWriteReadIsStable) {
    const std::vector<std::string> seeds = {
        R"({"kind":"weapon","id":"w","offset":[0.28,-0.27,0.82],"n":null,"ok":true})",
        R"([1,-2,3.5e-7,18446744073709551616,-0,"a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"])",
        R"({"b":{"c":[[],{}]},"a":"x"})",
        "\"\xC3\xA9\xE2\x82\xAC\"",
    };
    // Structural characters, number characters, letters of the literals and whitespace keep edits
    // close to valid JSON, while the last three bytes are not valid UTF-8 on their own and can
    // tear a multibyte sequence.
    const std::string alphabet = "{}[]\",:\\-+.eE0123456789ntfrualsx \n\t\x80\xC3\xFF";
    std::mt19937 rng(1214);
    int read_ok = 0;
    for (int round = 0; round < 50000; ++round) {
        std::string doc = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 3);
        // The emptiness test keeps the modulo below from dividing by zero. The shortest seed has
        // seven bytes and loses at most three, so it would only matter for a shorter seed.
        for (int e = 0; e < edits && !doc.empty(); ++e) {
            const std::size_t at = rng() % doc.size();
            switch (rng() % 3) {
                case 0: doc[at] = alphabet[rng() % alphabet.size()]; break;
                case 1: doc.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                default: doc.erase(at, 1); break;
            }
        }
        auto v = parse_json_value(doc);
        if (!v.ok()) {
            ASSERT_TRUE(v.error().has_position()) << doc;
            continue;
        }
        ++read_ok;
        // The mutated text is not compared with what is written, since whitespace and escapes may
        // differ. Only the writer's own output has to reproduce itself.
        const std::string text = compact(*v);
        auto again = parse_json_value(text);
        ASSERT_TRUE(again.ok()) << text;
        ASSERT_TRUE(*again == *v) << text;
        ASSERT_EQ(compact(*again), text);
    }
    // Without this floor, a reader that rejected every document would pass without one round trip.
    EXPECT_GT(read_ok, 1000);
}

}  // namespace
}  // namespace tovek::json
