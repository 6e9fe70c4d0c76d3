// Number classes, float widths and the typed scalar readers.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <string>
#include <cmath>
#include <limits>
#include <vector>

#include "float_text.hpp"
#include "platform/json/number.hpp"
#include "platform/json/scalar.hpp"

namespace tovek::json {
namespace {

// A failed read is recorded but does not stop the test: the caller gets a default Number and its
// own expectations still run. Only the number itself is read, so nothing here checks what follows
// it in the text.
Number number_of(std::string_view text) {
    Cursor c(text);
    auto r = c.read_number();
    EXPECT_TRUE(r.ok()) << text;
    return r.ok() ? *r : Number{};
}

TEST(JsonNumber, Classes) {
    struct Case {
        const char* text;
        NumberKind kind;
    };
    // Both spelling and range pick the class. 2^64-1 is still Unsigned and one more becomes Float;
    // -2^63 is still Negative and one less becomes Float. A fraction or exponent gives Float even
    // for a whole value such as 1e2, and so does -0, whose sign an integer could not keep.
    const Case cases[] = {
        {"0", NumberKind::Unsigned},
        {"18446744073709551615", NumberKind::Unsigned},
        {"18446744073709551616", NumberKind::Float},
        {"99999999999999999999999", NumberKind::Float},
        {"-1", NumberKind::Negative},
        {"-9223372036854775808", NumberKind::Negative},
        {"-9223372036854775809", NumberKind::Float},
        {"-0", NumberKind::Float},
        {"1.0", NumberKind::Float},
        {"1e2", NumberKind::Float},
        {"1E+2", NumberKind::Float},
    };
    for (const Case& c : cases) EXPECT_EQ(number_of(c.text).kind, c.kind) << c.text;
    // The kind decides which member holds the value, so each is read here only for its own class.
    // 2^64 is a power of two, which a double holds exactly, so the last comparison needs no
    // tolerance.
    EXPECT_EQ(number_of("18446744073709551615").unsigned_value, UINT64_MAX);
    EXPECT_EQ(number_of("-9223372036854775808").negative_value, INT64_MIN);
    EXPECT_EQ(number_of("-42").negative_value, -42);
    EXPECT_EQ(*number_of("18446744073709551616").to_f64(), 18446744073709551616.0);
}

std::string f32_result(std::string_view text) {
    Cursor c(text);
    auto r = read_f32(c);
    if (!r.ok()) return r.error().to_string();
    return f32_text(*r);
}

TEST(JsonNumber, Float32ReadsRoundOnceFromText) {
    // Too large is an error, too small is not: 1e39 is refused after its fourth character, while
    // 1e-50 becomes a zero that keeps its sign. 16777217 is 2^24+1, halfway between two floats,
    // and goes to the even one, 16777216. An exponent too long for any integer type must still
    // count as hugely negative, and a zero mantissa stays zero whatever its exponent.
    EXPECT_EQ(f32_result("1e39"), "number out of range at line 1 column 4");
    EXPECT_EQ(f32_result("-1e39"), "number out of range at line 1 column 5");
    EXPECT_EQ(f32_result("1e-50"), "0.0");
    EXPECT_EQ(f32_result("-1e-50"), "-0.0");
    EXPECT_EQ(f32_result("16777217"), "16777216.0");
    EXPECT_EQ(f32_result("3.4028235e38"), "3.4028235e+38");
    EXPECT_EQ(f32_result("1e-45"), "1e-45");
    EXPECT_EQ(f32_result("90"), "90.0");
    EXPECT_EQ(f32_result("1e-99999999999999999999999"), "0.0");
    EXPECT_EQ(f32_result("0.0000e99999999"), "0.0");
    EXPECT_EQ(f32_result("true"), "invalid type: boolean `true`, expected f32 at line 1 column 4");

    // Straight to float32 versus by way of float64.
    const std::string_view near_one = "1.000000059604644775390625001";
    // 1 + 2^-24 is the midpoint between 1.0f and the next float, and this text lies 1e-27 above
    // it. Read directly, it rounds up. A double cannot hold that last digit, so it lands on the
    // midpoint itself, and narrowing then takes the even neighbour, 1.0f.
    Cursor c(near_one);
    EXPECT_EQ(*read_f32(c), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(narrow_to_f32(*parse_f64(near_one)), 1.0f);
    // A canonical float32 text reads back to itself.
    EXPECT_EQ(f32_result("7.038531e-26"), "7.038531e-26");
    // An integer is rounded once too.
    EXPECT_EQ(*number_of("1152921573326323713").to_f32(), 1152921642045800448.0f);
}

TEST(JsonNumber, Float64Reads) {
    const auto f64 = [](std::string_view text) {
        Cursor c(text);
        auto r = read_f64(c);
        return r.ok() ? f64_text(*r) : r.error().to_string();
    };
    EXPECT_EQ(f64("1e39"), "1e+39");
    EXPECT_EQ(f64("1e309"), "number out of range at line 1 column 5");
    EXPECT_EQ(f64("-1e-400"), "-0.0");
    // The smallest positive double is about 4.94e-324, and a single digit is enough to identify
    // it, hence 5e-324. The next case has the spelling of an integer, which the float reader
    // accepts and converts.
    EXPECT_EQ(f64("4.9e-324"), "5e-324");
    EXPECT_EQ(f64("-9223372036854775808"), "-9.223372036854776e+18");
}

TEST(JsonNumber, NarrowingOfBufferedFloats) {
    // Narrowing has no error to return, so a double beyond the float range becomes infinity here,
    // whereas read_f32 refuses the text 1e39.
    EXPECT_EQ(narrow_to_f32(1e39), std::numeric_limits<float>::infinity());
    EXPECT_EQ(narrow_to_f32(-1e39), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(narrow_to_f32(static_cast<double>(FLT_MAX)), FLT_MAX);
    // Halfway between FLT_MAX and 2^128 rounds to even: infinity.
    EXPECT_EQ(narrow_to_f32(0x1.ffffffp127), std::numeric_limits<float>::infinity());
    // This double lies just under the midpoint tested above, so it still rounds down to FLT_MAX.
    EXPECT_EQ(narrow_to_f32(0x1.fffffefffp127), FLT_MAX);
    EXPECT_TRUE(std::isnan(narrow_to_f32(std::nan(""))));
    // The sign bit is checked because -0.0 == 0.0 would hold even if the sign were lost.
    EXPECT_TRUE(std::signbit(narrow_to_f32(-0.0)));
}

// The flag selects both the reader and the range: i32 limits when signed, 0 to 65535 otherwise.
// The bounds and the expected-type wording are passed separately and have to agree.
std::string integer_result(std::string_view text, bool is_signed) {
    Cursor c(text);
    if (is_signed) {
        auto r = read_signed(c, INT32_MIN, INT32_MAX, expect::i32);
        return r.ok() ? std::to_string(*r) : r.error().to_string();
    }
    auto r = read_unsigned(c, 65535, expect::u16);
    return r.ok() ? std::to_string(*r) : r.error().to_string();
}

// Short literals take a quicker conversion than the general one; both must
// give the nearest value, as the standard library's own conversion does.
TEST(JsonNumber, ShortLiteralsConvertToTheNearestValue) {
    // The xorshift state must not be zero, or every later value would be zero too. A fixed start
    // gives the same literals on every run.
    std::uint64_t x = 88172645463325252ull;
    const auto next = [&x] {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return x;
    };
    // These sit on the edges of exact arithmetic. 16777217 and 9007199254740993 are 2^24+1 and
    // 2^53+1, the first whole numbers a float and a double cannot hold. 1e10 and 1e22 are the
    // largest powers of ten that each holds exactly, and 1e11 and 1e23 are the first beyond them.
    const std::string fixed[] = {"0.0", "-0.0", "0.1", "0.3", "1.0", "16777216.0", "16777217.0", "16777219.0",
                                 "9007199254740993.0", "1e10", "1e11", "1e22", "1e23", "123456789012345678.9",
                                 "0.000001", "1e-10", "1e-11", "-2.5e-3", "3.4028235e38", "1.17549435e-38"};
    std::vector<std::string> literals(std::begin(fixed), std::end(fixed));
    for (int i = 0; i < 200000; ++i) {
        std::string t;
        if (next() & 1) t += '-';
        // Nineteen digits at most always fit in 64 unsigned bits. Leading zeros can occur, as in
        // 007.5, which JSON forbids, so the literals go straight to parse_f32 and parse_f64 rather
        // than through a Cursor.
        const int digits = 1 + static_cast<int>(next() % 19);
        const int point = static_cast<int>(next() % static_cast<std::uint64_t>(digits + 1));
        for (int d = 0; d < digits; ++d) {
            // A point position of 0 or of the full digit count writes no point, so a point always
            // has a digit on both sides.
            if (d == point && d != 0) t += '.';
            t += static_cast<char>('0' + next() % 10);
        }
        if (next() % 3 == 0) t += "e" + std::to_string(static_cast<int>(next() % 61) - 30);
        literals.push_back(std::move(t));
    }
    for (const std::string& t : literals) {
        float f = 0;
        double d = 0;
        const auto rf = std::from_chars(t.data(), t.data() + t.size(), f);
        const auto rd = std::from_chars(t.data(), t.data() + t.size(), d);
        // Literals that the library finds out of range for float, such as nineteen digits with
        // e30, are skipped here but still checked as double below.
        if (rf.ec == std::errc()) {
            ASSERT_TRUE(parse_f32(t)) << t;
            // Comparing bits also catches a lost sign on zero, which == would let through.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(*parse_f32(t)), std::bit_cast<std::uint32_t>(f)) << t;
        }
        if (rd.ec == std::errc()) {
            ASSERT_TRUE(parse_f64(t)) << t;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(*parse_f64(t)), std::bit_cast<std::uint64_t>(d)) << t;
        }
    }
}

TEST(JsonNumber, IntegerForms) {
    struct Case {
        const char* text;
        bool is_signed;
        const char* expected;
    };
    // The columns follow the kind of value. A scalar of the wrong type is reported after it has
    // been read, so 1.0 gives column 3, while a sequence or map is reported before its bracket, so
    // [1] gives column 0. A whole number outside the range is an invalid value, but a float
    // spelling is an invalid type even when it is whole. 1e400 fails as a number before its type
    // is considered.
    const Case cases[] = {
        {"12", false, "12"},
        {"65535", false, "65535"},
        {"1.0", false, "invalid type: floating point `1.0`, expected u16 at line 1 column 3"},
        {"-0", false, "invalid type: floating point `-0.0`, expected u16 at line 1 column 2"},
        {"1e2", false, "invalid type: floating point `100.0`, expected u16 at line 1 column 3"},
        {"1e16", false, "invalid type: floating point `1e16`, expected u16 at line 1 column 4"},
        {"1.5e-7", false, "invalid type: floating point `1.5e-7`, expected u16 at line 1 column 6"},
        {"1e400", false, "number out of range at line 1 column 5"},
        {"70000", false, "invalid value: integer `70000`, expected u16 at line 1 column 5"},
        {"-5", false, "invalid value: integer `-5`, expected u16 at line 1 column 2"},
        {" null", false, "invalid type: null, expected u16 at line 1 column 5"},
        {"\"12\"", false, "invalid type: string \"12\", expected u16 at line 1 column 4"},
        {"[1]", false, "invalid type: sequence, expected u16 at line 1 column 0"},
        {" {}", false, "invalid type: map, expected u16 at line 1 column 1"},
        {"nul", false, "EOF while parsing a value at line 1 column 3"},
        {"", false, "EOF while parsing a value at line 1 column 0"},
        {"}", false, "expected value at line 1 column 1"},
        {"-2147483648", true, "-2147483648"},
        {"2147483648", true, "invalid value: integer `2147483648`, expected i32 at line 1 column 10"},
        {"-2147483649", true, "invalid value: integer `-2147483649`, expected i32 at line 1 column 11"},
    };
    for (const Case& c : cases) EXPECT_EQ(integer_result(c.text, c.is_signed), c.expected) << c.text;
}

TEST(JsonNumber, OtherScalars) {
    Cursor b("  false");
    EXPECT_EQ(*read_bool(b), false);
    Cursor nb("1");
    EXPECT_EQ(read_bool(nb).error().to_string(), "invalid type: integer `1`, expected a boolean at line 1 column 1");
    Cursor s("\"a\\nb\"");
    // The escape makes the decoded string shorter than its source, so the view cannot simply be a
    // slice of the input between the quotes.
    EXPECT_EQ(*read_string_view(s), "a\nb");
    Cursor ns("1.5");
    EXPECT_EQ(read_string_view(ns).error().to_string(),
              "invalid type: floating point `1.5`, expected a string at line 1 column 3");
    Cursor n(" null");
    EXPECT_TRUE(*read_null(n));
    // Once the first letter is n the reader is committed to the whole word, so a wrong letter is
    // an error, reported at that letter.
    Cursor nn("nulL");
    EXPECT_EQ(read_null(nn).error().to_string(), "expected ident at line 1 column 4");
    Cursor other("1");
    // A value that is not null is no error: the result is false and nothing is consumed, so the
    // caller can go on to read the value from the same cursor.
    EXPECT_FALSE(*read_null(other));
    EXPECT_EQ(other.pos(), 0u);
}

TEST(JsonNumber, Descriptions) {
    struct Case {
        Found found;
        const char* text;
    };
    // Floats are written plainly from 1e-5 up to 1e15 and with an exponent at 1e-6 and 1e16,
    // without the plus sign that f64_text writes. The string with escapes is given its length, 19,
    // because it contains a NUL that would otherwise end it after 11 bytes. In it the control
    // character U+0085 is escaped, while the printable two-byte letter after it is kept.
    const Case cases[] = {
        {Found::null(), "null"},
        {Found::boolean_of(true), "boolean `true`"},
        {Found::unsigned_of(7), "integer `7`"},
        {Found::negative_of(-7), "integer `-7`"},
        {Found::float_of(1.5), "floating point `1.5`"},
        {Found::float_of(-0.0), "floating point `-0.0`"},
        {Found::float_of(100.0), "floating point `100.0`"},
        {Found::float_of(1e16), "floating point `1e16`"},
        {Found::float_of(1e20), "floating point `1e20`"},
        {Found::float_of(1e300), "floating point `1e300`"},
        {Found::float_of(1e15), "floating point `1000000000000000.0`"},
        {Found::float_of(1e-5), "floating point `0.00001`"},
        {Found::float_of(1e-6), "floating point `1e-6`"},
        {Found::string_of("team"), "string \"team\""},
        {Found::string_of(std::string_view("q\"b\\t\tr\rn\nz\0e\x1b\x7f\xC2\x85\xC3\xA9", 19)),
         "string \"q\\\"b\\\\t\\tr\\rn\\nz\\0e\\u{1b}\\u{7f}\\u{85}\xC3\xA9\""},
        {Found::sequence(), "sequence"},
        {Found::map(), "map"},
        {Found::other("unit variant"), "unit variant"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(c.found), c.text);
}

TEST(JsonNumber, TemplatesAndNameLists) {
    // The wording depends on the length of the list: one name stands alone, two are joined by
    // "or", three follow "one of", and an empty list has its own sentence.
    const std::string_view one[] = {"radius"};
    const std::string_view two[] = {"fuse", "contact_or_fuse"};
    const std::string_view three[] = {"id", "label", "color"};
    EXPECT_EQ(unknown_field("Radius", one).message(), "unknown field `Radius`, expected `radius`");
    EXPECT_EQ(unknown_variant("Fuse", two).message(), "unknown variant `Fuse`, expected `fuse` or `contact_or_fuse`");
    EXPECT_EQ(unknown_field("colour", three).message(), "unknown field `colour`, expected one of `id`, `label`, `color`");
    EXPECT_EQ(unknown_field("x", {}).message(), "unknown field `x`, there are no fields");
    EXPECT_EQ(unknown_variant("x", {}).message(), "unknown variant `x`, there are no variants");
    EXPECT_EQ(missing_field("kind").message(), "missing field `kind`");
    EXPECT_EQ(duplicate_field("kind").message(), "duplicate field `kind`");
    EXPECT_EQ(invalid_length(1, expect::structure_with("BulletPenetration", 2)).message(),
              "invalid length 1, expected struct BulletPenetration with 2 elements");
    EXPECT_EQ(invalid_length(3, expect::elements_in_sequence(2)).message(), "invalid length 3, expected 2 elements in sequence");
    // The noun follows the count: one element, otherwise elements.
    EXPECT_EQ(expect::elements_in_sequence(1), "1 element in sequence");
    EXPECT_EQ(expect::structure_with("ScopeDef", 1), "struct ScopeDef with 1 element");
    EXPECT_EQ(expect::struct_variant_with("Schema", "Bool", 1), "struct variant Schema::Bool with 1 element");
    // The bound is exclusive, so with two variants index 2 is the first one refused.
    EXPECT_EQ(invalid_value(Found::unsigned_of(2), expect::variant_index(2)).message(),
              "invalid value: integer `2`, expected variant index 0 <= i < 2");
    EXPECT_EQ(invalid_type(Found::string_of("team"), expect::tagged_enum("Definition")).message(),
              "invalid type: string \"team\", expected internally tagged enum Definition");
    EXPECT_EQ(invalid_length(2, expect::array_of_length(3)).message(), "invalid length 2, expected an array of length 3");
    EXPECT_EQ(untagged_no_match("Limit").message(), "data did not match any variant of untagged enum Limit");
    // Input that ends too early has its own category, apart from other syntax errors, and the
    // conversion to a core error keeps it distinct as UnexpectedEof. Well-formed JSON with the
    // wrong content, such as a missing field, becomes InvalidData.
    EXPECT_EQ(syntax_error(Syntax::EofList).category(), ErrorCategory::Eof);
    EXPECT_EQ(syntax_error(Syntax::TrailingComma).category(), ErrorCategory::Syntax);
    EXPECT_EQ(missing_field("a").category(), ErrorCategory::Data);
    EXPECT_EQ(syntax_error(Syntax::EofValue).to_core_error().kind(), core::ErrorKind::UnexpectedEof);
    EXPECT_EQ(missing_field("a").to_core_error().kind(), core::ErrorKind::InvalidData);
}

}  // namespace
}  // namespace tovek::json
