// The compact canonical writer, float text, escaping, sinks and the pretty layout.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <algorithm>
#include <charconv>
#include <map>
#include <random>
#include <vector>

#include "float_text.hpp"
#include "platform/json/number.hpp"
#include "platform/json/scalar.hpp"
#include "platform/json/writer.hpp"

namespace tovek::json {
namespace {

// Checks the exact bytes that Writer and its helpers produce, from single float texts through
// escaped strings to whole documents, and what each kind of Sink does with them. Float texts are
// compared with literals, read back through the Cursor readers, and matched digit for digit
// against std::to_chars. Layout tests make begin, key, value and end calls in document order and
// leave separators to the writer. Most sink tests send one fixed sequence of writes to differently
// made sinks, so only the sink's behaviour varies. Random values come from fixed seeds, so a
// failure repeats.
TEST(JsonFloatText, Float32WorkedExamples) {
    struct Case {
        float value;
        const char* text;
    };
    // Large values stay plain at 1e12 and use an exponent at 1e13; small ones stay plain at
    // 0.000001 and switch by 1e-7. Floats near 1915074 are 0.125 apart, so one decimal is enough
    // to identify them; .25 and .75 lie halfway between two such decimals, and the even digit
    // wins, giving .2 and .8. 16777217 is not a float32, so the literal itself already rounds to
    // 16777216. JSON has no infinity or NaN, hence null.
    const Case cases[] = {
        {0.1f, "0.1"},
        {1.0f, "1.0"},
        {123.456f, "123.456"},
        {static_cast<float>(1.0 / 60.0), "0.016666668"},
        {1e12f, "1000000000000.0"},
        {1e13f, "1e+13"},
        {1.5e13f, "1.5e+13"},
        {0.000001f, "0.000001"},
        {0.0000025f, "0.0000025"},
        {1e-7f, "1e-7"},
        {FLT_MAX, "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {16777217.0f, "16777216.0"},
        {1915074.25f, "1915074.2"},
        {1915074.75f, "1915074.8"},
        // Further examples of the mod writers' rules.
        {0x1p90f, "1.2379401e+27"},
        {30410.9375f, "30410.938"},
        {123456789.0f, "123456790.0"},
        {1.0f / 3.0f, "0.33333334"},
        {-2.5f, "-2.5"},
        {1e-5f, "0.00001"},
        {1.5e-7f, "1.5e-7"},
        {1e16f, "1e+16"},
        {0.35f, "0.35"},
        {0.0025f, "0.0025"},
        {75.0f, "75.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {std::numeric_limits<float>::infinity(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(f32_text(c.value), c.text) << c.text;
}

TEST(JsonFloatText, Float64WorkedExamples) {
    struct Case {
        double value;
        const char* text;
    };
    // The switch points differ from float32: 1e15 is still plain and 1e16 is not, while 0.000001
    // already takes an exponent. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the
    // literal becomes 2^53 before any text is made.
    const Case cases[] = {
        {0.1, "0.1"},
        {100.0, "100.0"},
        {1.0 / 60.0, "0.016666666666666666"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e17, "1.5e+17"},
        {12345678901234567890.0, "1.2345678901234567e+19"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e308, "1e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {9007199254740993.0, "9007199254740992.0"},
        {-2.5, "-2.5"},
        {-0.0, "-0.0"},
        // Further examples of the mod writers' rules.
        {1.0, "1.0"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456789.0, "123456789.0"},
        {1e12, "1000000000000.0"},
        {1e13, "10000000000000.0"},
        {2.5e-300, "2.5e-300"},
        {18446744073709551616.0, "1.8446744073709552e+19"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(f64_text(c.value), c.text) << c.text;
}

TEST(JsonFloatText, Durations) {
    struct Case {
        std::uint64_t ticks;
        const char* text;
    };
    // 60 ticks make one second, and the text is that of the float64 quotient: 90 / 60 gives 1.5
    // and 65535 / 60 gives exactly 1092.25. Whole seconds keep their ".0". The largest row is the
    // top of the 32-bit range.
    const Case cases[] = {
        {0, "0.0"},           {1, "0.016666666666666666"}, {2, "0.03333333333333333"},
        {3, "0.05"},          {10, "0.16666666666666666"}, {30, "0.5"},
        {45, "0.75"},         {60, "1.0"},                 {90, "1.5"},
        {600, "10.0"},        {65535, "1092.25"},          {4294967295u, "71582788.25"},
        {6, "0.1"},           {7, "0.11666666666666667"},  {720, "12.0"},
    };
    for (const Case& c : cases) {
        std::string out;
        Sink sink = Sink::into(out);
        Writer w(sink);
        w.seconds_from_ticks(c.ticks);
        EXPECT_EQ(out, c.text) << c.ticks;
    }
}

// The text of a value, read back at the same width, gives the same value.
double read_back_f64(const std::string& text) {
    Cursor c(text);
    auto r = read_f64(c);
    EXPECT_TRUE(r.ok()) << text;
    // NaN equals nothing, itself included, so after a failed read the caller's equality check
    // fails as well.
    return r.ok() ? *r : std::nan("");
}

TEST(JsonFloatText, RoundTripProperty) {
    // Every whole number of milliseconds and every tick count to 65535.
    for (std::uint32_t n = 0; n <= 65535; ++n) {
        const double ms = n / 1000.0;
        ASSERT_EQ(read_back_f64(f64_text(ms)), ms) << n;
        const double ticks = n / 60.0;
        const double back = read_back_f64(f64_text(ticks));
        ASSERT_EQ(back, ticks) << n;
        // n / 60.0 is usually inexact, so the product may miss n by a tiny fraction; rounding to
        // the nearest whole number recovers the tick count.
        ASSERT_EQ(std::llround(back * 60.0), n);
    }
    // A million sampled u32 values: as ticks, as float64 and as float32.
    std::mt19937 rng(20261214);
    for (int i = 0; i < 1000000; ++i) {
        const std::uint32_t n = rng();
        const double seconds = n / 60.0;
        const double back = read_back_f64(f64_text(seconds));
        ASSERT_EQ(back, seconds) << n;
        ASSERT_EQ(static_cast<std::uint64_t>(std::llround(back * 60.0)), n);
        float bits_as_float;
        // The same 32 random bits serve as a float pattern, which reaches subnormals and extreme
        // exponents that sampled quotients would not. Copying the bytes avoids the undefined
        // behaviour of a pointer cast.
        std::memcpy(&bits_as_float, &n, sizeof n);
        // Infinities and NaNs are written as null, which has no number to read back.
        if (std::isfinite(bits_as_float)) {
            const std::string t = f32_text(bits_as_float);
            Cursor c(t);
            auto r = read_f32(c);
            ASSERT_TRUE(r.ok()) << t;
            std::uint32_t back_bits;
            std::memcpy(&back_bits, &*r, sizeof back_bits);
            // Comparing bits also tells -0.0 from 0.0, which compare equal as floats.
            ASSERT_EQ(back_bits, n) << t;
        }
    }
}

// The significant digits of a float text: no sign, point, exponent, or
// leading and trailing zeros.
std::string significant_digits(std::string_view text) {
    // Reduces different layouts to comparable digits: "1.5e+13" gives "15", "0.0025" gives "25"
    // and "100.0" gives "1". Reading stops at the e so that exponent digits are not mixed in.
    std::string d;
    for (char c : text) {
        if (c == 'e') break;
        if (c >= '0' && c <= '9') d.push_back(c);
    }
    const auto first = d.find_first_not_of('0');
    // Zero in any layout has no digit left after stripping, so it gets one fixed form; this also
    // keeps erase() from being called with npos.
    if (first == std::string::npos) return "0";
    d.erase(0, first);
    while (d.size() > 1 && d.back() == '0') d.pop_back();
    return d;
}

template <class F>
void expect_shortest_digits(F v) {
    char sci[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same value at
    // the width of F, so float and double each get their own reference.
    const auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const std::string reference = significant_digits(std::string_view(sci, static_cast<std::size_t>(r.ptr - sci)));
    const std::string ours = sizeof(F) == 4 ? f32_text(static_cast<float>(v)) : f64_text(static_cast<double>(v));
    // Only digits are compared because the layouts differ: 100 is "1e+02" in the reference and
    // "100.0" in our text, and both reduce to "1".
    ASSERT_EQ(significant_digits(ours), reference) << ours << " vs " << sci;
}

TEST(JsonFloatText, DigitsEqualTheShortestRoundTrip) {
    std::mt19937_64 rng(99);
    for (int i = 0; i < 300000; ++i) {
        // Values with few decimals, where the quick path applies.
        const int k = static_cast<int>(rng() % 10);
        const double p = std::pow(10.0, k);
        // A whole number below 10^11 divided by up to 10^9 gives a value with at most nine
        // decimals: m = 12345 and k = 2 make 123.45. The float32 case keeps only the last eight
        // digits of m.
        const std::uint64_t m = rng() % 100000000000ull;
        expect_shortest_digits(static_cast<double>(m) / p);
        expect_shortest_digits(static_cast<float>(static_cast<double>(m % 100000000) / p));
        // Arbitrary bit patterns.
        const std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d) && d != 0) expect_shortest_digits(d);
        // Takes bits 11 to 42 of the same draw; the cast drops what lies above them.
        const std::uint32_t bits32 = static_cast<std::uint32_t>(bits >> 11);
        float f;
        std::memcpy(&f, &bits32, sizeof f);
        if (std::isfinite(f) && f != 0) expect_shortest_digits(f);
    }
}

std::string escaped(std::string_view text) {
    std::string out;
    Sink sink = Sink::into(out);
    write_escaped_string(sink, text);
    return out;
}

TEST(JsonWriter, StringEscapes) {
    EXPECT_EQ(escaped("a\"b"), "\"a\\\"b\"");
    EXPECT_EQ(escaped("q\"\\\t\n\x01\x1f\x7f/\xC3\xA9"), "\"q\\\"\\\\\\t\\n\\u0001\\u001f\x7f/\xC3\xA9\"");
    // The explicit length is needed because the text starts with a NUL, where a plain literal
    // would end.
    EXPECT_EQ(escaped(std::string_view("\0\b\f\r", 4)), "\"\\u0000\\b\\f\\r\"");
    EXPECT_EQ(escaped(""), "\"\"");
    // Plain bytes on both sides of one escape: the run before it must be written out first, and
    // the run after it must start just past the newline.
    const std::string long_run = std::string(40, 'x') + "\n" + std::string(40, 'y');
    EXPECT_EQ(escaped(long_run), "\"" + std::string(40, 'x') + "\\n" + std::string(40, 'y') + "\"");
}

TEST(JsonWriter, MapKeysInByteOrder) {
    std::vector<std::string> keys = {"b", "\xC3\xA9", "a", "\x7F", "B", "ab", ""};
    // std::string compares bytes as unsigned, so 0xC3 sorts after 0x7F even where char is signed.
    // A comparison of signed chars would put the accented key before "B".
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "ab", "b", "\x7F", "\xC3\xA9"}));
    std::map<std::string, int> map = {{"b", 1}, {"\xC3\xA9", 2}, {"a", 3}, {"B", 4}};
    std::vector<std::string> order;
    for (const auto& [k, v] : map) order.push_back(k);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "b", "\xC3\xA9"}));
}

TEST(JsonWriter, CompactLayout) {
    std::string out;
    Sink sink = Sink::into(out);
    Writer w(sink);
    w.begin_object();
    w.key("id");
    w.string("fire");
    w.key("list");
    w.begin_array();
    w.u64(1);
    w.i64(-12);
    // The magnitude of INT64_MIN does not fit in an int64_t, so a conversion that simply negated
    // the value would overflow.
    w.i64(INT64_MIN);
    w.u64(UINT64_MAX);
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.end_array();
    w.key("f");
    w.f32(0.1f);
    w.key("n");
    w.null();
    w.key("b");
    w.boolean(false);
    w.key("raw");
    // The text is copied as it stands, but it takes the place of a value, so the object's next
    // comma or brace follows as usual.
    w.raw_value("[1,2]");
    w.end_object();
    EXPECT_EQ(out,
              R"({"id":"fire","list":[1,-12,-9223372036854775808,18446744073709551615,{},[]],"f":0.1,"n":null,"b":false,"raw":[1,2]})");
    EXPECT_FALSE(sink.refused());
}

// Keys and string values of every kind in compact text: first and later
// members and elements, plain, escaped, non-ASCII, and plain but long (80
// and 81 bytes), each written exactly as escaping rules say.
TEST(JsonWriter, CompactKeysAndStringsOfEveryKind) {
    const std::string b80(80, 'b');
    const std::string b81(81, 'b');
    const struct {
        std::string text;
        std::string json;
    } rows[] = {
        {"id", R"("id")"},
        {"", R"("")"},
        {"a\"b", R"("a\"b")"},
        {"tab\there", R"("tab\there")"},
        {std::string("\x01z", 2), R"("\u0001z")"},
        {"caf\xC3\xA9/\x7F", "\"caf\xC3\xA9/\x7F\""},
        {b80, "\"" + b80 + "\""},
        {b81, "\"" + b81 + "\""},
        {b80 + "\\", "\"" + b80 + "\\\\\""},
    };
    // Each text is written as a first key, a member value, a first and a later array element, and
    // a later key, so the forms with and without a leading comma are both covered. The key is
    // repeated on purpose: the writer keeps both members.
    for (const auto& row : rows) {
        std::string out;
        Sink sink = Sink::into(out);
        Writer w(sink);
        w.begin_object();
        w.key(row.text);
        w.string(row.text);
        w.key("k");
        w.begin_array();
        w.string(row.text);
        w.string(row.text);
        w.end_array();
        w.key(row.text);
        w.u64(7);
        w.end_object();
        EXPECT_EQ(out, "{" + row.json + ":" + row.json + R"(,"k":[)" + row.json + "," + row.json + "]," + row.json +
                           ":7}")
            << row.text;
    }
}

TEST(JsonWriter, PrettyLayout) {
    std::string out;
    Sink sink = Sink::into(out);
    Writer w(sink, Layout::Pretty);
    w.begin_object();
    w.key("name");
    w.string("Player");
    w.key("coordinators");
    w.begin_array();
    w.begin_object();
    w.key("address");
    w.string("coord.test:27778");
    w.end_object();
    w.end_array();
    w.key("fov");
    w.f32(75.0f);
    w.key("help_seen");
    w.begin_array();
    w.end_array();
    w.key("bindings");
    w.begin_object();
    w.end_object();
    w.key("nested");
    w.begin_array();
    w.begin_array();
    w.u64(1);
    w.u64(2);
    w.end_array();
    w.end_array();
    w.end_object();
    // Each level indents by two spaces and a colon is followed by one space. Empty containers stay
    // closed on one line, and no newline follows the last brace.
    EXPECT_EQ(out,
              "{\n"
              "  \"name\": \"Player\",\n"
              "  \"coordinators\": [\n"
              "    {\n"
              "      \"address\": \"coord.test:27778\"\n"
              "    }\n"
              "  ],\n"
              "  \"fov\": 75.0,\n"
              "  \"help_seen\": [],\n"
              "  \"bindings\": {},\n"
              "  \"nested\": [\n"
              "    [\n"
              "      1,\n"
              "      2\n"
              "    ]\n"
              "  ]\n"
              "}");
}

TEST(JsonWriter, CappedAndCountingSinks) {
    const auto write_doc = [](Sink& sink) {
        Writer w(sink);
        w.begin_array();
        w.string("abc");
        w.f64(1.5);
        w.end_array();
    };
    const std::string expected = R"(["abc",1.5])";
    {
        std::string out;
        // The cap is inclusive: a document of exactly that many bytes, 11 here, is accepted.
        Sink sink = Sink::into(out, expected.size());
        write_doc(sink);
        EXPECT_FALSE(sink.refused());
        EXPECT_TRUE(sink.status().ok());
        EXPECT_EQ(out, expected);
    }
    {
        std::string out;
        Sink sink = Sink::into(out, expected.size() - 1);
        write_doc(sink);
        EXPECT_TRUE(sink.refused());
        EXPECT_FALSE(sink.status().ok());
        // The check is an upper bound only: how much of the text is kept before the refusal is
        // left open.
        EXPECT_LE(out.size(), expected.size() - 1);
    }
    {
        Sink sink = Sink::counting();
        write_doc(sink);
        EXPECT_EQ(sink.size(), expected.size());
        Sink capped = Sink::counting(5);
        write_doc(capped);
        EXPECT_TRUE(capped.refused());
    }
    {
        // Existing content counts against the cap.
        std::string out = "xx";
        Sink sink = Sink::into(out, 3);
        // Two bytes are present and two more would make 4, over the cap of 3. The run is refused
        // whole: the "a" alone would have fitted but is not appended.
        sink.write("ab");
        EXPECT_TRUE(sink.refused());
        EXPECT_EQ(out, "xx");
    }
}

// A comparing sink matches only the whole expected text: a differing byte
// anywhere (a put or a run), a shorter text or a longer one all differ, and
// the length written is still counted for the caller.
TEST(JsonWriter, ComparingSinkMatchesOnlyTheWholeText) {
    const auto write_doc = [](Sink& sink) {
        Writer w(sink);
        w.begin_array();
        w.string("abc");
        w.f64(1.5);
        w.end_array();
    };
    // A difference does not refuse the sink; writing past the end of the expected text does. With
    // a longer expected text nothing is refused, yet matches() is false because bytes remain
    // unmatched.
    const struct {
        std::string expected;
        bool matches;
        bool refused;
    } rows[] = {
        {R"(["abc",1.5])", true, false},
        {R"(["abd",1.5])", false, false},   // inside a run
        {R"(["abc",1.5})", false, false},   // the last byte, one put
        {R"(["abc";1.5])", false, false},   // a separator
        {R"(["abc",1.5]])", false, false},  // the text written is shorter
        {R"(["abc",1.5)", false, true},     // ... or longer
        {"", false, true},
    };
    for (const auto& row : rows) {
        Sink sink = Sink::comparing(row.expected);
        write_doc(sink);
        EXPECT_EQ(sink.matches(), row.matches) << row.expected;
        EXPECT_EQ(sink.refused(), row.refused) << row.expected;
        if (!row.refused) {
            EXPECT_EQ(sink.size(), 11u) << row.expected;
        }
    }
}

// Each run is compared wherever it lands, whatever its length: one differing
// byte at any position of a run of 1 to 42 bytes (written after one put, so
// at an odd offset) is noticed, and only the exact text matches.
TEST(JsonWriter, ComparingSinkNoticesADifferenceAtAnyByteOfARun) {
    // The 42 characters are all distinct and none is '~', so the replacement below is a real
    // difference at every position.
    const std::string_view alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEF";
    for (std::size_t n = 1; n <= alphabet.size(); ++n) {
        const std::string_view run = alphabet.substr(0, n);
        const std::string same = "[" + std::string(run);
        Sink exact = Sink::comparing(same);
        exact.put('[');
        exact.write(run);
        EXPECT_TRUE(exact.matches()) << n;
        for (std::size_t at = 0; at < n; ++at) {
            std::string expected = same;
            // The 1 steps over the leading '['. The length stays the same, so this one byte is all
            // that can make the match fail.
            expected[1 + at] = '~';
            Sink sink = Sink::comparing(expected);
            sink.put('[');
            sink.write(run);
            EXPECT_FALSE(sink.matches()) << "length " << n << ", byte " << at;
            EXPECT_EQ(sink.size(), n + 1);
        }
    }
}

// A streaming sink hands the text on in order, in pieces of at most its
// piece size (a longer run goes on whole, never gathered), keeps at most a
// piece meanwhile, and keeps the cap like any sink.
TEST(JsonWriter, StreamingSinkHandsOnTheWholeTextInPieces) {
    struct Pieces final : TextStream {
        void take(std::string_view piece) override {
            EXPECT_FALSE(piece.empty());
            sizes.push_back(piece.size());
            text += piece;
        }
        std::vector<std::size_t> sizes;
        std::string text;
    };
    const std::string long_run(3 * Sink::kStreamPiece, 'x');
    const auto write_doc = [&](Sink& sink) {
        Writer w(sink);
        w.begin_array();
        for (int i = 0; i < 2000; ++i) w.u64(static_cast<std::uint64_t>(i));  // put() and short runs
        w.string(long_run);
        w.string("tail\n");
        w.end_array();
    };
    std::string expected;
    Sink whole = Sink::into(expected);
    write_doc(whole);

    Pieces pieces;
    // The old content must neither reach the stream nor count in size(), unlike a sink made with
    // into(), where existing content uses up the cap.
    std::string buffer = "left over";
    Sink sink = Sink::streaming(buffer, pieces);
    write_doc(sink);
    EXPECT_LE(buffer.size(), Sink::kStreamPiece);
    EXPECT_LT(pieces.text.size(), expected.size());  // the last piece waits for flush()
    sink.flush();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(pieces.text, expected);
    EXPECT_EQ(sink.size(), expected.size());
    EXPECT_FALSE(sink.refused());
    // Exactly one piece has the length of the long run, so the run went on by itself and its
    // quotes travelled in other pieces. A gathered piece cannot be mistaken for it, being at most
    // a third as long.
    EXPECT_EQ(std::count(pieces.sizes.begin(), pieces.sizes.end(), long_run.size()), 1);
    for (const std::size_t n : pieces.sizes) {
        if (n != long_run.size()) {
            EXPECT_LE(n, Sink::kStreamPiece);
        }
    }

    Pieces capped_pieces;
    Sink capped = Sink::streaming(buffer, capped_pieces, expected.size() - 1);
    write_doc(capped);
    // Flushing first means that text still waiting in the buffer cannot explain the shorter
    // result; the refused text really was not handed on.
    capped.flush();
    EXPECT_TRUE(capped.refused());
    EXPECT_LT(capped_pieces.text.size(), expected.size());
}

}  // namespace
}  // namespace tovek::json
