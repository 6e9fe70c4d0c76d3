// Seconds written in the text, held as 60 Hz ticks.

#include <gtest/gtest.h>

#include <string>

#include "platform/json/kit/forms.hpp"
#include "platform/json/kit/ticks.hpp"

namespace tovek::json::test {
namespace {

// Checks the readers that turn JSON seconds into 16-bit or 32-bit tick counts, along two paths:
// straight from the text, and from a document buffered first. For a single duration both paths
// must give the same count or the same refusal, but only the text path adds a line and column.
// Pairs are also read through a two-field record, which shows where an error inside a container is
// positioned.
struct Storm {
    std::array<std::uint32_t, 2> interval{};
    // Sixteen bits hold at most 65535 ticks, which is 1092.25 seconds.
    std::uint16_t recovery = 0;
};
inline constexpr FieldDesc kStormFields[] = {
    field<&Storm::interval, form::SecondsTicksPair>("interval_seconds"),
    field<&Storm::recovery, form::SecondsTicks16>("recovery_seconds"),
};
inline constexpr RecordOf<Storm> kStorm{{"Storm", {}, kStormFields}};

// Reduces a read to "ok" or its error text, so one string comparison covers both paths. A failure
// to buffer the input is returned the same way as a failure to read it.
template <class Form>
std::string outcome(std::string_view in, bool buffered) {
    if (buffered) {
        auto v = buffer_document(in);
        if (!v.ok()) return v.error().to_string();
        auto r = read_buffered<Form>(v->root());
        return r.ok() ? "ok" : r.error().to_string();
    }
    auto r = read_document<Form>(in);
    return r.ok() ? "ok" : r.error().to_string();
}

TEST(SecondsTicks, SingleDurations) {
    struct Case {
        std::string_view in;
        // Held wider than either result, so the refusal mark cannot collide with a real count such
        // as 4294967295.
        std::uint64_t ticks16;  // UINT64_MAX: refused
        std::uint64_t ticks32;
    };
    // Halves round up: 0.075 s is 4.5 ticks and gives 5, 0.041666666666666664 s is 2.5 and gives
    // 3. The range is tested before rounding: 1092.2583 s is 65535.498 ticks, refused in 16 bits
    // though it would round to 65535, and -0.001 s is refused rather than rounded to 0. Negative
    // zero passes.
    const Case cases[] = {
        {"0", 0, 0},
        {"-0", 0, 0},
        {"-0.0", 0, 0},
        {"0.5", 30, 30},
        {"12", 720, 720},
        {"1", 60, 60},
        {"0.02", 1, 1},
        {"0.1", 6, 6},
        {"0.11", 7, 7},
        {"1092.3", UINT64_MAX, 65538},
        {"0.075", 5, 5},
        {"0.008333333333333333", 1, 1},
        {"0.041666666666666664", 3, 3},
        {"1092.25", 65535, 65535},
        {"1092.2583", UINT64_MAX, 65535},
        {"71582788.25", UINT64_MAX, 4294967295},
        {"71582788.26", UINT64_MAX, UINT64_MAX},
        {"-0.001", UINT64_MAX, UINT64_MAX},
        {"-1", UINT64_MAX, UINT64_MAX},
    };
    for (const Case& k : cases) {
        for (bool buffered : {false, true}) {
            // The tag argument only carries the form's type. An ASSERT failing in here leaves the
            // lambda, not the test, so the remaining cases still run.
            auto check = [&](auto form_tag, std::uint64_t expected) {
                using Form = decltype(form_tag);
                std::string got;
                if (buffered) {
                    auto v = buffer_document(k.in);
                    ASSERT_TRUE(v.ok());
                    auto r = read_buffered<Form>(v->root());
                    got = r.ok() ? std::to_string(*r) : r.error().to_string();
                } else {
                    auto r = read_document<Form>(k.in);
                    got = r.ok() ? std::to_string(*r) : r.error().to_string();
                }
                // The text path reports the column of the last character read, which for a bare
                // number is its length.
                const std::string want = expected == UINT64_MAX
                                             ? (buffered ? "invalid duration in seconds"
                                                         : "invalid duration in seconds at line 1 column " +
                                                               std::to_string(k.in.size()))
                                             : std::to_string(expected);
                EXPECT_EQ(got, want) << k.in << (buffered ? " buffered" : " text");
            };
            check(form::SecondsTicks16{}, k.ticks16);
            check(form::SecondsTicks32{}, k.ticks32);
        }
    }
    EXPECT_EQ(outcome<form::SecondsTicks16>(R"("1")", false), "invalid type: string \"1\", expected f64 at line 1 column 3");
    EXPECT_EQ(outcome<form::SecondsTicks32>("null", true), "invalid type: null, expected f64");
}

TEST(SecondsTicks, PairsAreReadWholeBeforeTheyAreTested) {
    auto pair = read_document<form::SecondsTicksPair>("[2, 1]");
    ASSERT_TRUE(pair.ok());
    EXPECT_EQ((*pair)[0], 120u);
    EXPECT_EQ((*pair)[1], 60u);
    EXPECT_EQ(outcome<form::SecondsTicksPair>("[1]", false), "invalid length 1, expected an array of length 2 at line 1 column 3");
    EXPECT_EQ(outcome<form::SecondsTicksPair>("[1]", true), "invalid length 1, expected an array of length 2");
    // The text path stops at the third element, in column 6, without knowing the full length; the
    // buffered path below can report 3.
    EXPECT_EQ(outcome<form::SecondsTicksPair>("[1,2,3]", false), "trailing characters at line 1 column 6");
    EXPECT_EQ(outcome<form::SecondsTicksPair>("[1,2,3]", true), "invalid length 3, expected 2 elements in sequence");
    // The type error of the second element wins over the negative first one, since both are read
    // as numbers before either is range-tested.
    EXPECT_EQ(outcome<form::SecondsTicksPair>(R"([-1,"x"])", true), "invalid type: string \"x\", expected f64");
    EXPECT_EQ(outcome<form::SecondsTicksPair>("[1.0,-1.0]", true), "invalid duration in seconds");
    EXPECT_EQ(outcome<form::SecondsTicksPair>("{}", false), "invalid type: map, expected an array of length 2 at line 1 column 0");
    // Inside a record, the closing step positions the duration error.
    EXPECT_EQ(outcome<form::Rec<&kStorm>>(R"({"interval_seconds":[1,-1],"recovery_seconds":1})", false),
              "invalid duration in seconds at line 1 column 26");
    // A lone duration is positioned at the record's closing brace, column 56; the pair above at
    // its own closing bracket, column 26.
    EXPECT_EQ(outcome<form::Rec<&kStorm>>(R"({"interval_seconds":[0.5,1.0],"recovery_seconds":1092.3})", false),
              "invalid duration in seconds at line 1 column 56");
}

}  // namespace
}  // namespace tovek::json::test

namespace tovek::json::test {
namespace {

TEST(SecondsTicks, BufferedContentReaders) {
    struct Case {
        std::string_view in;
        std::string u16;
        std::string u32;
    };
    const Case cases[] = {
        {"1092", "65520", "65520"},
        {"1092.0", "65520", "65520"},
        {"1092.25", "65535", "65535"},
        {"1092.2583", "invalid duration in seconds", "65535"},
        {"0.01", "1", "1"},
        {"0.008", "0", "0"},
        {"\"1\"", "invalid type: string \"1\", expected f64", "invalid type: string \"1\", expected f64"},
        {"null", "invalid type: null, expected f64", "invalid type: null, expected f64"},
    };
    for (const Case& c : cases) {
        auto v = buffer_document(c.in);
        ASSERT_TRUE(v.ok()) << c.in;
        // Both widths read the same buffered root, so the first read must leave it unchanged for
        // the second.
        auto a = read_tick_duration_u16_content(v->root());
        auto b = read_tick_duration_u32_content(v->root());
        EXPECT_EQ(a.ok() ? std::to_string(*a) : a.error().to_string(), c.u16) << c.in;
        EXPECT_EQ(b.ok() ? std::to_string(*b) : b.error().to_string(), c.u32) << c.in;
    }
}

}  // namespace
}  // namespace tovek::json::test
