// The mod-document writers beyond the fixtures: records generated from a
// seed, with texts full of bytes that need escapes, floats and integers
// across their whole range, optional and empty values in every field,
// are written, read back through the bounded readers, and must come back
// equal and rewrite to the same bytes. A writer that spelled any value in
// a form its reader takes differently (or not at all) fails here.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "defs/json/bounded_json.hpp"

namespace tovek::defs {
namespace {

// A repeatable source of values: one seed always gives the same stream, so the seed named in a
// failure is enough to rebuild its record. Every draw advances the single state x_, so adding,
// removing or moving a draw changes all that is drawn after it.
class Gen {
public:
    // The +1 keeps seed 0 from giving a zero state, which the shifts and xors in next() could
    // never leave.
    explicit Gen(std::uint64_t seed) : x_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 7;
        x_ ^= x_ << 17;
        return x_;
    }
    // Gives 0 to n - 1; n must not be zero, as the remainder would then be undefined.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    bool coin() { return (next() & 1) != 0; }

    // Pieces that each take another path through the text writer: every
    // escaped byte, the slash, DEL, two- to four-byte characters and
    // plain runs.
    std::string text() {
        // Each piece is whole UTF-8, so the pieces joined in any order are still valid UTF-8.
        static const char* const kPieces[] = {"a",  "Zz", "\"", "\\", "/",  "\b",           "\f",
                                              "\n", "\r", "\t", "\x01", "\x1f", "\x7f", "\xC3\xA9",
                                              "\xE2\x80\xAE", "\xF0\x9F\x8E\xAE", " ", "{}[],:", "0"};
        std::string out;
        const std::size_t n = below(6);
        for (std::size_t i = 0; i < n; ++i) out += kPieces[below(std::size(kPieces))];
        // NUL has to be pushed as a char: as a piece it would end the C string at once and add
        // nothing. It comes last, in about one text of eight.
        if (below(8) == 0) out.push_back('\0');
        return out;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out(below(4));
        for (auto& t : out) t = text();
        return out;
    }
    std::optional<std::string> maybe_text() { return coin() ? std::optional<std::string>(text()) : std::nullopt; }
    std::map<std::string, std::string> text_map() {
        std::map<std::string, std::string> out;
        // An assignment evaluates its right side first, so the value is drawn before the key. A
        // repeated key overwrites, so the map can end up smaller than the count drawn.
        for (std::size_t i = below(4); i > 0; --i) out[text()] = text();
        return out;
    }
    std::uint64_t u64() {
        // A plain 64-bit draw would almost never be 0, the maximum or below 1000, so three cases
        // in four are given to those. The extremes survive narrowing: cast to 32 bits they become
        // 0 and 4294967295.
        switch (below(4)) {
            case 0: return 0;
            case 1: return std::numeric_limits<std::uint64_t>::max();
            case 2: return below(1000);
            default: return next();
        }
    }
    std::int64_t i64() {
        // Values 3 and 4 both reach the default, so two draws in five are raw bits. Case 2 gives 0
        // down to -999.
        switch (below(5)) {
            case 0: return std::numeric_limits<std::int64_t>::min();
            case 1: return std::numeric_limits<std::int64_t>::max();
            case 2: return -static_cast<std::int64_t>(below(1000));
            default: return static_cast<std::int64_t>(next());
        }
    }
    // Any finite double, by its bits, or a short decimal.
    double f64() {
        for (;;) {
            // The second branch gives exact multiples of an eighth, and the remainder keeps the
            // sign: the smallest int64 leaves -75808, which gives -9476.0, and the largest leaves
            // 75807, which gives 9475.875.
            const double d = coin() ? std::bit_cast<double>(next()) : static_cast<double>(i64() % 100000) / 8.0;
            // Infinities and NaN are drawn again: JSON has no number for them, and a NaN is
            // unequal even to itself, so the comparison would fail after a perfect round trip.
            if (std::isfinite(d)) return d;
        }
    }
    float f32() {
        for (;;) {
            // Uses the low 32 bits of a draw; about one pattern in 256 is an infinity or NaN and
            // is drawn again.
            const float f = std::bit_cast<float>(static_cast<std::uint32_t>(next()));
            if (std::isfinite(f)) return f;
        }
    }

private:
    std::uint64_t x_;
};

Info info(Gen& g) {
    // Items in braces are evaluated left to right, which fixes the order of the draws. As
    // arguments in parentheses the same calls could run in another order and give a seed a
    // different record under another compiler.
    Info i{g.text(), g.text(), g.text(), g.texts(), g.maybe_text(), {}};
    for (std::size_t n = g.below(3); n > 0; --n) {
        // One digit repeated 64 times after the prefix, 71 characters in all. below(3) stays off
        // the NUL that ends the literal.
        i.origins.push_back(Origin{g.text(), g.text(), "sha256:" + std::string(64, "0af"[g.below(3)]), g.text_map()});
    }
    return i;
}

LoadoutDef loadout(Gen& g) {
    LoadoutDef l;
    l.id = g.text();
    l.label = g.text();
    // Left at its default half the time; the other half may still assign an empty list.
    if (g.coin()) l.teams = g.texts();
    l.health = static_cast<std::uint8_t>(g.next());
    l.blocks = static_cast<std::uint8_t>(g.next());
    l.speed_multiplier = g.f32();
    for (std::size_t n = g.below(3); n > 0; --n) {
        LoadoutItem item{g.text(), std::nullopt, std::nullopt};
        // stock and reserve are decided separately, so an item can have both, either or neither.
        if (g.coin()) item.stock = static_cast<std::uint8_t>(g.next());
        if (g.coin()) item.reserve = static_cast<std::uint16_t>(g.next());
        l.items.push_back(std::move(item));
    }
    return l;
}

ClientConfigSchema schema(Gen& g) {
    using S = ClientConfigSchema;
    // Nine alternatives, equally likely, with 8 reaching the default. The numbers within one are
    // drawn independently, so no order holds among them, and a reader that insisted on one would
    // fail these tests.
    switch (g.below(9)) {
        case 0: {
            S::Loadouts v;
            for (std::size_t n = g.below(3); n > 0; --n) v.default_value.push_back(loadout(g));
            return {v};
        }
        case 1: return {S::Dictionary{g.text_map(), g.u64(), g.u64(), g.text()}};
        case 2: return {S::Bool{g.coin()}};
        case 3: return {S::Integer{g.i64(), g.i64(), g.i64()}};
        case 4: {
            // Sends both a word and a number through the same field.
            const ConfigValue d = g.coin() ? ConfigValue{std::string("auto")} : ConfigValue{g.i64()};
            return {S::AutoInteger{d, g.i64(), g.i64()}};
        }
        case 5: return {S::Float{g.f64(), g.f64(), g.f64()}};
        case 6: return {S::Enum{g.text(), g.texts()}};
        case 7: return {S::List{g.texts(), g.texts(), g.u64(), g.u64()}};
        default: return {S::String{g.text(), g.u64(), g.text()}};
    }
}

std::vector<Config> configs(Gen& g) {
    std::vector<Config> out(g.below(4));
    for (auto& c : out) c = Config{g.text(), schema(g)};
    return out;
}

ClientMetadata client_metadata(Gen& g) {
    ClientMetadata m;
    m.info = info(g);
    m.abi = static_cast<std::uint32_t>(g.u64());
    m.id = g.text();
    m.label = g.text();
    m.contract = g.text();
    m.presentation = g.text();
    // below(2) reaches only the enumerators valued 0 and 1, so a further one is covered only once
    // this number grows. Entries may repeat, and the round trip must keep both repeats and order.
    for (std::size_t n = g.below(4); n > 0; --n) m.permissions.push_back(static_cast<ClientPermission>(g.below(2)));
    for (std::size_t n = g.below(3); n > 0; --n) m.slots.push_back(static_cast<PanelSlot>(g.below(2)));
    m.dependencies = g.texts();
    m.config = configs(g);
    m.memory_pages = static_cast<std::uint16_t>(g.next());
    return m;
}

std::vector<Capability> capabilities(Gen& g) {
    std::vector<Capability> out(g.below(3));
    for (auto& c : out) c = Capability{g.text(), g.coin()};
    return out;
}
std::vector<Constraint> constraints(Gen& g) {
    std::vector<Constraint> out(g.below(3));
    for (auto& c : out) c = Constraint{g.text(), g.u64(), g.u64()};
    return out;
}
std::vector<Hook> hooks(Gen& g) {
    std::vector<Hook> out(g.below(4));
    // The range follows kHookCount, while the other enums here use a literal count that has to be
    // kept in step by hand.
    for (auto& h : out) h = static_cast<Hook>(g.below(kHookCount));
    return out;
}
std::vector<RolePattern> roles(Gen& g) {
    std::vector<RolePattern> out(g.below(3));
    for (auto& r : out) {
        r.role = g.text();
        r.system = g.maybe_text();
        if (g.coin()) r.weapons = static_cast<WeaponClass>(g.below(9));
        r.kind = static_cast<AssetKind>(g.below(2));
    }
    return out;
}
MapRequirements map_requirements(Gen& g) {
    return {static_cast<std::uint8_t>(g.next()), static_cast<std::uint8_t>(g.next()), g.coin()};
}

ModMetadata mod_metadata(Gen& g) {
    ModMetadata m;
    if (g.coin()) m.checkpoint = static_cast<CheckpointMode>(g.below(2));
    for (std::size_t n = g.below(3); n > 0; --n) m.assets[g.text()] = Asset{g.text(), static_cast<AssetKind>(g.below(2)), g.u64()};
    m.info = info(g);
    m.version = static_cast<std::uint32_t>(g.u64());
    m.id = g.text();
    m.abi = static_cast<std::uint32_t>(g.u64());
    m.client_contract = g.maybe_text();
    for (std::size_t n = g.below(3); n > 0; --n) m.required_commands.push_back(static_cast<std::uint8_t>(g.next()));
    m.clock_labels = g.texts();
    m.provides = capabilities(g);
    m.requires_ids = g.texts();
    m.conflicts = g.texts();
    for (std::size_t n = g.below(3); n > 0; --n) {
        // The feature's presentation is not filled in, so these seeds write it only in its default
        // form.
        ModFeature f;
        f.id = g.text();
        f.provides = capabilities(g);
        f.requires_ids = g.texts();
        f.conflicts = g.texts();
        f.constraints = constraints(g);
        f.hooks = hooks(g);
        f.roles = roles(g);
        f.map = map_requirements(g);
        m.features.push_back(std::move(f));
    }
    m.constraints = constraints(g);
    m.hooks = hooks(g);
    m.roles = roles(g);
    m.config = configs(g);
    m.map = map_requirements(g);
    return m;
}

TEST(ModWritersRoundTrip, GeneratedClientMetadataReadsBackEqualAndRewritesItsBytes) {
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        // A fresh generator for each seed, so one record can be rebuilt without running those
        // before it.
        Gen g(seed);
        const ClientMetadata m = client_metadata(g);
        const std::string text = client_metadata_json_text(m);
        auto read = read_bounded_client_metadata(text);
        ASSERT_TRUE(read.ok()) << "seed " << seed << ": " << read.error().text() << "\n" << text;
        ASSERT_EQ(*read, m) << "seed " << seed << "\n" << text;
        // Equality alone would miss a lost sign on zero, since 0.0 and -0.0 compare equal; the
        // bytes show it.
        ASSERT_EQ(client_metadata_json_text(*read), text) << "seed " << seed;
    }
}

TEST(ModWritersRoundTrip, GeneratedServerModMetadataReadsBackEqualAndRewritesItsBytes) {
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        Gen g(seed);
        const ModMetadata m = mod_metadata(g);
        const std::string text = mod_metadata_json_text(m);
        // The document's own length is the second argument, and the reader must accept a text of
        // exactly that length.
        auto read = read_bounded_mod_metadata(text, text.size());
        ASSERT_TRUE(read.ok()) << "seed " << seed << ": " << read.error().text() << "\n" << text;
        ASSERT_EQ(*read, m) << "seed " << seed << "\n" << text;
        ASSERT_EQ(mod_metadata_json_text(*read), text) << "seed " << seed;
    }
}

TEST(ModWritersRoundTrip, GeneratedPublicDeclarationsReadBackEqualAndRewriteTheirBytes) {
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        Gen g(seed);
        Declaration d;
        d.version = static_cast<std::uint32_t>(g.u64());
        d.id = g.text();
        d.client_contract = g.maybe_text();
        d.clock_labels = g.texts();
        d.provides = capabilities(g);
        for (std::size_t n = g.below(3); n > 0; --n) d.features.push_back(PublicFeature{g.text(), capabilities(g), roles(g), {}});
        d.roles = roles(g);
        const std::string text = canonical_json_text(d);
        auto read = read_bounded_declaration(text);
        ASSERT_TRUE(read.ok()) << "seed " << seed << ": " << read.error().text() << "\n" << text;
        ASSERT_EQ(*read, d) << "seed " << seed << "\n" << text;
        ASSERT_EQ(canonical_json_text(*read), text) << "seed " << seed;
    }
}

// Where the writers leave a field out and where they write null or an
// empty value: the one generated record with every optional part absent.
TEST(ModWritersRoundTrip, AbsentAndEmptyFieldsTakeTheirRecordsRule) {
    ModMetadata m;
    m.features.push_back(ModFeature{});
    const std::string text = mod_metadata_json_text(m);
    // Empty lists do not share one rule: a feature writes its `conflicts` as [], while the mod
    // leaves its own out, along with its empty required commands, clock labels and assets. An
    // unset license is written as null, an unset client contract not at all, and zero numbers are
    // still written.
    EXPECT_EQ(text,
              R"({"info":{"name":"","title":"","description":"","authors":[],"license":null,"origins":[]},)"
              R"("version":0,"id":"","abi":0,"provides":[],"requires":[],"features":[{"id":"","provides":[],)"
              R"("requires":[],"conflicts":[],"constraints":[],"hooks":[],"roles":[],"map":{"objective_anchor_per_team":0,)"
              R"("spawn_region_per_team":0,"destructible_world":false},"presentation":{"actions":[],"events":[],)"
              R"("channels":[],"ui":{"title":"","score_label":"","rounds_label":"","death_label":"","respawn_label":"",)"
              R"("death_view":null,"markers":null,"selection":null,"scoreboard":null,"phase":null,"elements":[]}}}],)"
              R"("constraints":[],"hooks":[],"roles":[],"config":[],"map":{"objective_anchor_per_team":0,)"
              R"("spawn_region_per_team":0,"destructible_world":false}})");
    auto read = read_bounded_mod_metadata(text, text.size());
    ASSERT_TRUE(read.ok()) << read.error().text();
    // Holds only if the reader gives each field left out the same default that ModMetadata starts
    // with.
    EXPECT_EQ(*read, m);
}

}  // namespace
}  // namespace tovek::defs
