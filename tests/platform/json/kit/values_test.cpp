// What the kit reads, beyond its messages: record values in both forms and
// on both paths, float32 rounding, tagged and untagged choices, buffered
// value layout, depth and memory charging.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "../levels_left.hpp"
#include "fixtures.hpp"
#include "platform/json/number.hpp"

namespace tovek::json::test {
namespace {

template <class Form>
typename Form::value_type text_ok(std::string_view in) {
    auto r = read_document<Form>(in);
    EXPECT_TRUE(r.ok()) << in << ": " << (r.ok() ? "" : r.error().to_string());
    return r.ok() ? std::move(*r) : typename Form::value_type{};
}

template <class Form>
typename Form::value_type buffered_ok(std::string_view in) {
    auto v = buffer_document(in);
    EXPECT_TRUE(v.ok()) << in;
    if (!v.ok()) return {};
    auto r = read_buffered<Form>(v->root());
    EXPECT_TRUE(r.ok()) << in << ": " << (r.ok() ? "" : r.error().to_string());
    return r.ok() ? std::move(*r) : typename Form::value_type{};
}

TEST(RecordValues, ObjectAndArrayFormsOnBothPathsAgree) {
    for (std::string_view in : {R"({"id":"a","exclusive":true})", R"({"exclusive":true,"id":"a"})",
                                R"(["a",true])", R"({"\u0069d":"a","exclusive":true})"}) {
        for (const Capability& c : {text_ok<form::Rec<&kCapability>>(in), buffered_ok<form::Rec<&kCapability>>(in)}) {
            EXPECT_EQ(c.id, "a") << in;
            EXPECT_TRUE(c.exclusive) << in;
        }
    }
}

TEST(RecordValues, AbsentKeysKeepTheRecordsDefaults) {
    const Weapon w = text_ok<form::Rec<&kWeapon>>(R"(["w", 12])");
    EXPECT_EQ(w.id, "w");
    EXPECT_EQ(w.damage, 12);
    EXPECT_EQ(w.trigger, Trigger::Fuse);
    EXPECT_FALSE(w.penetration.has_value());
    EXPECT_TRUE(w.tags.empty());
    const Trio t = text_ok<form::Rec<&kTrioByPosition>>(R"({"c":3,"a":1})");
    EXPECT_EQ(t.b, 7);
}

TEST(TaggedValues, TagAnywhereAndArrayFormGiveTheSameVariant) {
    for (std::string_view in : {R"({"kind":"team","id":"t","label":"T","color":[1,2,3]})",
                                R"({"id":"t","label":"T","color":[1,2,3],"kind":"team"})",
                                R"(["team","t","T",[1,2,3]])"}) {
        for (const Definition& d : {text_ok<DefinitionForm>(in), buffered_ok<DefinitionForm>(in)}) {
            ASSERT_EQ(d.index(), 0u) << in;
            const Team& t = std::get<Team>(d);
            EXPECT_EQ(t.id, "t");
            EXPECT_EQ(t.label, "T");
            EXPECT_EQ(t.color, (Colour{1, 2, 3}));
        }
    }
}

TEST(TaggedValues, NestedTagByPositionAndArrayRest) {
    const Definition d = text_ok<DefinitionForm>(
        R"({"kind":"weapon","id":"w","activation":{"range":2.5,"kind":1},"penetration":[1,2]})");
    const Weapon& w = std::get<Weapon>(d);
    ASSERT_TRUE(w.activation.has_value());
    ASSERT_EQ(w.activation->index(), 1u);
    EXPECT_EQ(std::get<Remote>(*w.activation).range, 2.5f);
    EXPECT_FALSE(std::get<Remote>(*w.activation).sticky);
    EXPECT_EQ(w.penetration->stop_speed, 2.0f);

    const Activation timed = buffered_ok<form::Tagged<&kActivation>>(R"(["timed",30])");
    EXPECT_EQ(std::get<Timed>(timed).delay, 30u);
    const Activation zero = buffered_ok<form::Tagged<&kActivation>>(R"({"kind":0,"delay":4})");
    EXPECT_EQ(std::get<Timed>(zero).delay, 4u);
}

TEST(TaggedValues, TagOrKeyStepsThroughPairsInOrder) {
    const std::string text = R"({"Kind":1,"kind":"x","kind ":2})";
    auto b = buffer_document(text);
    ASSERT_TRUE(b.ok());
    PairWalker pairs(b->root());
    TagOrKey step = next_tag_or_key_content(pairs, "kind");
    EXPECT_EQ(step.what, TagOrKeyKind::Key);
    EXPECT_EQ(step.key, "Kind");
    EXPECT_EQ(step.value.unsigned_value(), 1u);
    step = next_tag_or_key_content(pairs, "kind");
    EXPECT_EQ(step.what, TagOrKeyKind::Tag);
    EXPECT_EQ(step.ordinal, 1u);
    EXPECT_EQ(step.value.string(), "x");
    step = next_tag_or_key_content(pairs, "kind");
    EXPECT_EQ(step.what, TagOrKeyKind::Key);
    EXPECT_EQ(step.key, "kind ");
    EXPECT_EQ(next_tag_or_key_content(pairs, "kind").what, TagOrKeyKind::End);
    EXPECT_EQ(next_tag_or_key_content(pairs, "kind").what, TagOrKeyKind::End);
    EXPECT_EQ(pairs.taken, 3u);
}

TEST(Floats, Float32IsRoundedOnceFromTheDecimalTextOnBothPaths) {
    // Rounding through float64 would give 1.0 here.
    const std::string_view just_above_half_ulp = "1.000000059604644775390625001";
    const float direct = *parse_f32(just_above_half_ulp);
    EXPECT_EQ(direct, std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(text_ok<form::F32>(just_above_half_ulp), direct);
    EXPECT_EQ(buffered_ok<form::F32>(just_above_half_ulp), direct);
    EXPECT_EQ(buffered_ok<form::F64>(just_above_half_ulp), 1.0000000596046448);

    for (std::string_view in : {"7.038531e-26", "16777217", "3.4028235e38", "1e-50", "-1e-50", "0.1",
                                "1152921573326323713", "-0", "1.401298464324817e-45", "7e-46"}) {
        const float t = text_ok<form::F32>(in);
        const float b = buffered_ok<form::F32>(in);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(t), std::bit_cast<std::uint32_t>(b)) << in;
    }
    EXPECT_EQ(buffered_ok<form::F32>("16777217"), 16777216.0f);
    EXPECT_EQ(buffered_ok<form::F32>("1152921573326323713"), 1152921642045800448.0f);
    EXPECT_TRUE(std::signbit(buffered_ok<form::F32>("-1e-50")));
}

TEST(Floats, BeyondFloat32IsAnInfinityOnTheBufferedPath) {
    EXPECT_EQ(buffered_ok<form::F32>("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(buffered_ok<form::F32>("-1e300"), -std::numeric_limits<float>::infinity());
    // The rounding threshold of float32 overflow, just below and at it.
    EXPECT_EQ(buffered_ok<form::F32>("3.4028235677973366e38"), std::numeric_limits<float>::max());
    EXPECT_EQ(buffered_ok<form::F32>("340282356779733661637539395458142568448"),
              std::numeric_limits<float>::infinity());
    const Definition d = text_ok<DefinitionForm>(R"({"kind":"weapon","id":"w","speed":1e39})");
    EXPECT_EQ(std::get<Weapon>(d).speed, std::numeric_limits<float>::infinity());
}

TEST(UntaggedValues, FirstShapeThatReadsWins) {
    using CV = form::Untagged<&kConfigValue>;
    EXPECT_EQ(std::get<std::int64_t>(text_ok<CV>("5")), 5);
    EXPECT_EQ(std::get<double>(text_ok<CV>("5.0")), 5.0);
    EXPECT_EQ(std::get<double>(text_ok<CV>("9223372036854775808")), 9223372036854775808.0);
    EXPECT_EQ(std::get<std::string>(text_ok<CV>(R"("a")")), "a");
    EXPECT_EQ(std::get<std::vector<std::string>>(text_ok<CV>(R"(["a","b"])")).size(), 2u);
    const ConfigValue mixed = text_ok<CV>(R"(["a",1])");
    ASSERT_EQ(mixed.index(), 4u);
    EXPECT_EQ(std::get<JsonValue>(mixed).as_array().size(), 2u);
    const ConfigValue object = buffered_ok<CV>(R"({"b":1,"a":2,"b":3})");
    const JsonValue& o = std::get<JsonValue>(object);
    ASSERT_EQ(o.as_object().size(), 2u);
    EXPECT_EQ(o.as_object()[0].key, "a");
    EXPECT_EQ(o.as_object()[1].value.as_unsigned(), 3u);
}

TEST(Containers, MapKeepsLastValueInKeyOrder) {
    for (const auto& m : {text_ok<form::Map<form::Str>>(R"({"b":"1","a":"2","b":"3"})"),
                          buffered_ok<form::Map<form::Str>>(R"({"b":"1","a":"2","b":"3"})")}) {
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m.begin()->first, "a");
        EXPECT_EQ(m.at("a"), "2");
        EXPECT_EQ(m.at("b"), "3");
    }
}

TEST(BufferedValueLayout, KindsOrderDuplicatesAndStrings) {
    auto v = buffer_document(R"({"a":[null,true,7,-7,1.5,"x\ty"],"a":{},"k\u0061":"plain"})");
    ASSERT_TRUE(v.ok());
    const BufferedRef root = v->root();
    ASSERT_EQ(root.kind(), BufferedKind::Object);
    ASSERT_EQ(root.size(), 3u);
    BufferedRef key = root.first_child();
    EXPECT_EQ(key.string(), "a");
    BufferedRef arr = key.next_sibling();
    ASSERT_EQ(arr.size(), 6u);
    BufferedRef e = arr.first_child();
    EXPECT_EQ(e.kind(), BufferedKind::Null);
    e = e.next_sibling();
    EXPECT_TRUE(e.boolean());
    e = e.next_sibling();
    EXPECT_EQ(e.unsigned_value(), 7u);
    e = e.next_sibling();
    EXPECT_EQ(e.negative_value(), -7);
    e = e.next_sibling();
    EXPECT_EQ(e.f64(), 1.5);
    e = e.next_sibling();
    EXPECT_EQ(e.string(), "x\ty");
    key = arr.next_sibling();
    EXPECT_EQ(key.string(), "a");  // the duplicate is kept, in order
    EXPECT_EQ(key.next_sibling().kind(), BufferedKind::Object);
    key = key.next_sibling().next_sibling();
    EXPECT_EQ(key.string(), "ka");
    EXPECT_EQ(key.next_sibling().string(), "plain");

    // Moving keeps the nodes; the moved-from value is empty.
    BufferedValue moved = std::move(*v);
    EXPECT_EQ(moved.root().first_child().string(), "a");
    EXPECT_TRUE(v->empty());
}

TEST(Depth, OneHundredTwentySevenLevelsReadTheNextFails) {
    const std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(buffer_document(ok).ok());
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    auto r = buffer_document(deep);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_string(), "recursion limit exceeded at line 1 column 128");

    // Every reader gives its levels back, on success and on failure.
    for (std::string_view in : {R"({"kind":"team","id":"t","label":"T","color":[1,2,3]})", R"({"kind":"team","id":[[1]]})",
                                R"({"kind":"team","id":[[1]})"}) {
        Cursor c(in);
        Definition d;
        (void)DefinitionForm::read(c, d);
        EXPECT_EQ(levels_left(c), 127) << in;
    }
    Cursor c(R"({"fuse":null})");
    Trigger t;
    ASSERT_TRUE(TriggerForm::read(c, t).ok());
    EXPECT_EQ(levels_left(c), 127);
}

TEST(Depth, ReadersStartedNearTheLimit) {
    // 126 open containers leave room for one more: a record of scalars reads and
    // gives its level back; with 127 open its own bracket is refused,
    // unconsumed, and the depth is unchanged.
    for (const int open : {126, 127}) {
        const std::string in = std::string(static_cast<std::size_t>(open), '[') + R"({"id":"a","exclusive":true})";
        Cursor c(in);
        for (int i = 0; i < open; ++i) {
            ASSERT_EQ(c.peek(), '[');
            ASSERT_TRUE(c.enter_container().ok());
        }
        const int before = levels_left(c);
        Capability cap;
        auto r = form::Rec<&kCapability>::read(c, cap);
        EXPECT_EQ(levels_left(c), before);
        if (open == 126) {
            EXPECT_TRUE(r.ok());
            EXPECT_EQ(before, 1);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().to_string(), "recursion limit exceeded at line 1 column 128");
            EXPECT_EQ(c.pos(), 127u);
        }
    }
}

TEST(Depth, DeepBufferedValueReleasesWithoutRecursion) {
    // A flat tape: a long chain of nested containers is released by freeing
    // two buffers, whatever the nesting.
    std::string doc = "[";
    for (int i = 0; i < 1000000; ++i) doc += "0,";
    doc += "{\"a\":[1,2,3]}]";
    auto v = buffer_document(doc);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v->root().size(), 1000001u);
}

class Ledger final : public BufferCharge {
public:
    explicit Ledger(std::size_t limit) : limit_(limit) {}
    JsonStatus reserve(std::size_t bytes) override {
        if (held + bytes > limit_) return core::fail(custom_error("loading memory budget exceeded"));
        held += bytes;
        peak = std::max(peak, held);
        return core::ok_unit;
    }
    void release(std::size_t bytes) noexcept override { held -= bytes; }
    std::size_t held = 0;
    std::size_t peak = 0;

private:
    std::size_t limit_;
};

TEST(MemoryCharge, BufferedValuesAreChargedAndGiveBack) {
    std::string doc = "[";
    for (int i = 0; i < 100000; ++i) doc += "\"\\u0041\",";
    doc += "0]";
    Ledger generous(std::size_t{64} << 20);
    {
        auto v = buffer_document(doc, {}, &generous);
        ASSERT_TRUE(v.ok());
        EXPECT_GE(generous.held, std::size_t{100002} * 16);  // the array, its strings and the 0
    }
    EXPECT_EQ(generous.held, 0u);

    Ledger tight(std::size_t{256} << 10);
    auto refused = buffer_document(doc, {}, &tight);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "loading memory budget exceeded");
    EXPECT_EQ(tight.held, 0u);
}

TEST(MemoryCharge, TheCursorsChargeReachesValuesBufferedDeepInside) {
    // Tagged and untagged readers inside records and lists take no charge of
    // their own: the cursor's reaches them.
    const std::string_view definitions =
        R"([{"kind":"team","id":"t","label":"T","color":[1,2,3]},{"kind":"weapon","id":"w","activation":["timed",3]}])";
    Ledger generous(std::size_t{64} << 20);
    ASSERT_TRUE(read_document<form::List<DefinitionForm>>(definitions, &generous).ok());
    ASSERT_TRUE(read_document<form::Rec<&kSettings>>(R"({"fps":true})", &generous).ok());
    EXPECT_GT(generous.peak, 0u);
    // The buffered values gave their memory back; the parsed list keeps the
    // charge of its two elements (their strings fit inline).
    EXPECT_EQ(generous.held, 2 * sizeof(Definition));

    // A refusal is the ledger's own message, positioned by the closing step
    // of the container being read (here the tagged object, refused as its
    // members begin to be kept); only the list's first growth, taken before,
    // stays reserved.
    Ledger tight(1024);
    auto list = read_document<form::List<DefinitionForm>>(definitions, &tight);
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error().to_string(), "loading memory budget exceeded at line 1 column 2");
    auto settings = read_document<form::Rec<&kSettings>>(R"({"fps":true})", &tight);
    ASSERT_FALSE(settings.ok());
    EXPECT_EQ(settings.error().to_string(), "loading memory budget exceeded at line 1 column 12");
    EXPECT_EQ(tight.held, sizeof(Definition));
    EXPECT_EQ(tight.peak, sizeof(Definition));

    // An explicit charge still takes precedence over the cursor's.
    Ledger own(std::size_t{64} << 20);
    Cursor c(R"({"kind":"team","id":"t","label":"T","color":[1,2,3]})");
    c.set_charge(&tight);
    Definition d;
    ASSERT_TRUE(read_tagged(c, kDefinition, &d, &own).ok());
    EXPECT_GT(own.peak, 0u);
    EXPECT_EQ(tight.peak, sizeof(Definition));
}

// An untagged value's shapes are tried on one buffered value: a shape that
// fails part way gives back what it had charged, and the shape that reads
// keeps the charge of what it built (here a free JSON value: its array and
// every string beyond the inline buffer), while the buffered value's own
// memory goes back with it.
TEST(MemoryCharge, AFailedShapeGivesBackAndTheShapeReadKeepsItsCharge) {
    constexpr std::size_t kStrings = 1000;
    const std::string twenty(20, 'x');
    std::string doc = "[";
    for (std::size_t i = 0; i < kStrings; ++i) doc += "\"" + twenty + "\",";
    doc += "1]";  // the list of strings fails at its last element
    Ledger generous(std::size_t{64} << 20);
    auto read = read_document<form::Untagged<&kConfigValue>>(doc, &generous);
    ASSERT_TRUE(read.ok()) << read.error().to_string();
    ASSERT_EQ(read->index(), 4u);
    EXPECT_EQ(generous.held, (kStrings + 1) * sizeof(JsonValue) + kStrings * (twenty.size() + 1));
}

// Lists and maps pay the cursor's charge before each growth and each entry,
// and each kept string for its buffer outside the inline one; the names that
// spell the charge out read the same. A refusal is the charge's message.
TEST(MemoryCharge, ChargedListsAndMapsPayBeforeTheyGrow) {
    const std::string twenty(20, 'x');  // kept outside the string: 20 bytes and the terminator
    const std::string list = R"(["a","b",")" + twenty + R"(",")" + twenty + R"(",")" + twenty + R"("])";
    // Five elements grow the list to 1, 2, 4 and 8 strings.
    const std::size_t list_bytes = 8 * sizeof(std::string) + 3 * 21;
    const std::string map = R"({"a":1,")" + twenty + R"(":2})";
    const std::size_t map_bytes = 2 * (4 * sizeof(void*) + sizeof(std::pair<const std::string, std::uint32_t>)) + 21;

    Ledger generous(std::size_t{64} << 20);
    ASSERT_TRUE(read_document<form::ChargedList<form::Str>>(list, &generous).ok());
    EXPECT_EQ(generous.held, list_bytes);
    ASSERT_TRUE(read_document<form::ChargedMap<form::U32>>(map, &generous).ok());
    EXPECT_EQ(generous.held, list_bytes + map_bytes);

    Ledger plain(std::size_t{64} << 20);
    ASSERT_TRUE(read_document<form::List<form::Str>>(list, &plain).ok());
    ASSERT_TRUE(read_document<form::Map<form::U32>>(map, &plain).ok());
    EXPECT_EQ(plain.held, list_bytes + map_bytes);

    Ledger tight(list_bytes - 1);
    auto refused = read_document<form::ChargedList<form::Str>>(list, &tight);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().to_string().starts_with("loading memory budget exceeded at line 1 column "))
        << refused.error().to_string();
}

TEST(DocumentLimits, BudgetsComeBeforeReading) {
    auto big = buffer_document("[1,2]", DocumentLimits{4, UINT32_MAX});
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(big.error().to_string(), "document byte budget exceeded");
    auto deep = buffer_document("[[[", DocumentLimits{UINT64_MAX, 2});
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error().to_string(), "JSON nesting budget exceeded");
}

}  // namespace
}  // namespace tovek::json::test

namespace tovek::json::test {
namespace {

// Decimal texts at, just above and just below float32 rounding midpoints:
// the buffered value's float32 must equal the one rounded straight from the
// text, which is where a rounding through float64 goes wrong.
TEST(Floats, BufferedFloat32MatchesDirectRoundingAroundMidpoints) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    int checked = 0;
    for (int i = 0; i < 4000; ++i) {
        // Finite float32 bit patterns across the whole range, subnormals included.
        const auto bits = static_cast<std::uint32_t>(next() % 0x7F7FFFFFu);
        const float x = std::bit_cast<float>(bits);
        const double up = static_cast<double>(std::nextafter(x, HUGE_VALF));
        const double midpoint = (static_cast<double>(x) + up) / 2;  // exact in float64
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, midpoint, std::chars_format::scientific, 160);
        const std::string exact(buf, r.ptr);
        const std::size_t e = exact.find('e');
        const std::string above = exact.substr(0, e) + "1" + exact.substr(e);
        const std::string below = exact.substr(0, 32) + exact.substr(e);  // truncated toward zero
        for (const std::string& in : {exact, above, below}) {
            const auto direct = parse_f32(in);
            ASSERT_TRUE(direct.has_value()) << in;
            auto v = buffer_document(in);
            ASSERT_TRUE(v.ok()) << in;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(v->root().f32()), std::bit_cast<std::uint32_t>(*direct)) << in;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 12000);
}

}  // namespace
}  // namespace tovek::json::test

namespace tovek::json::test {
namespace {

TEST(UnknownKeys, SkippedValuesHaveNoNestingLimitReadOnesDo) {
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    auto skipped = read_document<form::Rec<&kSettings>>("{\"x\":" + deep + ",\"width\":3}");
    ASSERT_TRUE(skipped.ok()) << skipped.error().to_string();
    EXPECT_EQ(skipped->width, 3u);
    auto refused = read_document<form::Rec<&kCapability>>("{\"x\":" + deep + "}");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().to_string(), "unknown field `x`, expected `id` or `exclusive` at line 1 column 4");
}

}  // namespace
}  // namespace tovek::json::test

namespace tovek::json::test {
namespace {

// The fixture's definitions again, each variant also read straight from
// the text when the tag comes first.
template <std::size_t I, const auto* D>
inline constexpr VariantTextReader kDefAfterTag = &variant_record_after_tag<Definition, I, D>;
constexpr VariantDesc kDirectVariants[] = {
    {"control_point", kDef<3, &kOther>, kDefAfterTag<3, &kOther>},
    {"map_supply", kDef<3, &kOther>, kDefAfterTag<3, &kOther>},
    {"resource_bank", kDef<3, &kOther>, kDefAfterTag<3, &kOther>},
    {"damageable_target", kDef<3, &kOther>, kDefAfterTag<3, &kOther>},
    {"environment", kDef<3, &kOther>, kDefAfterTag<3, &kOther>},
    {"team", kDef<0, &kTeam>, kDefAfterTag<0, &kTeam>},
    {"weapon", kDef<1, &kWeapon>, kDefAfterTag<1, &kWeapon>},
    {"loadout", kDef<3, &kOther>, kDefAfterTag<3, &kOther>},
    {"movement", kDef<3, &kOther>, kDefAfterTag<3, &kOther>},
    {"terrain", kDef<3, &kOther>, kDefAfterTag<3, &kOther>},
    {"humanoid", kDef<3, &kOther>, kDefAfterTag<3, &kOther>},
    {"navigation", kDef<3, &kOther>, kDefAfterTag<3, &kOther>},
    {"damage_policy", kDef<3, &kOther>, kDefAfterTag<3, &kOther>},
    {"named", kDef<2, &kNamed>, kDefAfterTag<2, &kNamed>},
};
constexpr TaggedOf<Definition> kDirectDefinition{{"Definition", "kind", kDirectVariants}};

std::string outcome(const JsonResult<std::vector<Definition>>& r) {
    if (!r.ok()) return r.error().to_string();
    std::string out;
    for (const Definition& d : r.value()) {
        out += std::to_string(d.index());
        if (const auto* w = std::get_if<Weapon>(&d)) {
            out += ":" + w->id + "/" + std::to_string(w->damage) + "/" + std::to_string(w->speed) + "/" +
                   std::to_string(w->tags.size()) + "/" + std::to_string(w->activation.has_value());
        }
        if (const auto* t = std::get_if<Team>(&d)) out += ":" + t->id + "/" + std::to_string(t->color[2]);
        out += ";";
    }
    return out;
}

// Reading the variant straight from the text, when the tag comes first,
// changes nothing a reader can see: every document reads to the same
// values, or fails with the same text at the same position, as when the
// rest is buffered first.
TEST(TaggedValues, TagFirstObjectsReadStraightFromTheTextAsThroughTheBuffer) {
    const char* const documents[] = {
        R"([{"kind":"team","id":"t","label":"T","color":[1,2,3]}])",
        R"([{"id":"t","kind":"team","label":"T","color":[1,2,3]}])",
        R"([{"kind":"weapon","id":"w","damage":7,"speed":0.1,"activation":{"kind":"remote","range":2},"tags":["a"]}])",
        R"([{"kind":"weapon","id":"w","tags":[],"speed":1e2}, {"kind":"named","id":"n","label":"N","model":"m"}])",
        // Refusals inside the variant, before and after a value was read.
        R"([{"kind":"team","id":"t","label":"T","color":[1,2,3],"x":1}])",
        R"([{"kind":"team","id":"t","label":"T"}])",
        R"([{"kind":"weapon","id":"w","damage":70000}])",
        R"([{"kind":"weapon","id":"w","damage":1.5}])",
        R"([{"kind":"weapon","id":"w","activation":{"kind":"remote","sticky":true}}])",
        R"([{"kind":"team","id":"t","kind":"team","label":"T","color":[1,2,3]}])",
        R"([{"kind":"control_point","kind":"team"}])",
        R"([{"kind":"other","id":"t"}])",
        R"([{"kind":7}])",
        R"([{"kind":"team","id":"t","label":"T","color":[1,2,3]})",
        R"([{"kind":"team","id":"t","label":"T","color":[1,2,3]},])",
        R"([{"kind":"team","id":"t" "label":"T"}])",
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        const auto through_buffer = read_document<form::List<form::Tagged<&kDefinition>>>(text);
        const auto direct = read_document<form::List<form::Tagged<&kDirectDefinition>>>(text);
        EXPECT_EQ(outcome(direct), outcome(through_buffer));
    }
    // Nothing is buffered on the way: only the parsed list is charged.
    Ledger tight(1024);
    const auto direct = read_document<form::List<form::Tagged<&kDirectDefinition>>>(
        R"([{"kind":"team","id":"t","label":"T","color":[1,2,3]}])", &tight);
    ASSERT_TRUE(direct.ok()) << direct.error().to_string();
    EXPECT_EQ(tight.peak, sizeof(form::Tagged<&kDirectDefinition>::value_type));
}

}  // namespace
}  // namespace tovek::json::test
