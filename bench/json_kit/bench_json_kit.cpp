// Text to BufferedValue on a generated document shaped like a session
// manifest (nested objects, arrays of floats, strings with escapes), beside
// RapidJSON's DOM parse of the same bytes in the same run.
//
// Counters: MB/s (bytes_per_second), and for the buffered value the memory
// it holds per input byte.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <rapidjson/document.h>

#include "platform/json/kit/buffered.hpp"
#include "platform/json/kit/forms.hpp"

namespace {

using namespace tovek::json;

// Record tables for the generated manifest, to time a whole read: the text
// path for the root, each definition captured and read from its buffered
// value.
struct View {
    std::array<float, 3> offset{}, angles{}, pivot{};
    float scale = 1, flash_scale = 1;
};
// Each entry ties a member to the form that reads it and to its key in the text. A member added to
// the struct is not read until it has an entry here, and put_definition has to write a matching
// key.
inline constexpr FieldDesc kViewFields[] = {
    field<&View::offset, form::Fixed<form::F32, 3>>("offset"),
    field<&View::angles, form::Fixed<form::F32, 3>>("angles"),
    field<&View::pivot, form::Fixed<form::F32, 3>>("pivot"),
    field<&View::scale, form::F32>("scale"),
    field<&View::flash_scale, form::F32>("flash_scale"),
};
inline constexpr RecordOf<View> kView{{"ViewDef", {}, kViewFields}};
struct Held {
    std::array<float, 3> offset{}, pivot{};
    float scale = 1;
};
inline constexpr FieldDesc kHeldFields[] = {
    field<&Held::offset, form::Fixed<form::F32, 3>>("offset"),
    field<&Held::pivot, form::Fixed<form::F32, 3>>("pivot"),
    field<&Held::scale, form::F32>("scale"),
};
inline constexpr RecordOf<Held> kHeld{{"HeldDef", {}, kHeldFields}};
struct Recoil {
    float pitch = 0, yaw = 0;
    std::vector<float> curve;
};
// curve is a List and takes any length, while the vectors in the view are Fixed at three. The
// generator writes 16 values.
inline constexpr FieldDesc kRecoilFields[] = {
    field<&Recoil::pitch, form::F32>("pitch"),
    field<&Recoil::yaw, form::F32>("yaw"),
    field<&Recoil::curve, form::List<form::F32>>("curve"),
};
inline constexpr RecordOf<Recoil> kRecoil{{"Recoil", {}, kRecoilFields}};
enum class Mechanism : std::uint8_t { Hitscan, Projectile, Melee };
// The names stand in the order of the enumerators, "hitscan" first as Hitscan is 0. Keep both
// lists in step when adding one; the same goes for Slot and kSlots.
inline constexpr std::array<std::string_view, 3> kMechanisms{"hitscan", "projectile", "melee"};
enum class Slot : std::uint8_t { Shared, Primary, Secondary };
inline constexpr std::array<std::string_view, 3> kSlots{"shared", "primary", "secondary"};
struct Weapon {
    std::string id, label;
    Mechanism mechanism{};
    std::uint16_t damage = 0, interval = 0, magazine = 0, reload = 0;
    bool interrupt_reload = false;
    std::uint8_t pellets = 1;
    float range = 0;
    bool automatic = false;
    Slot loadout{};
    std::uint16_t draw_ticks = 0;
    std::string primary, secondary;
    View view;
    Held held;
    Recoil recoil;
    std::vector<std::string> sounds;
    std::vector<float> spread;
    std::optional<std::string> notes;
    bool colorize = false;
};
// The entries follow the order in which put_definition writes the keys. notes is the only one
// marked optional, and its form also takes the null the generator writes. The "kind" key has no
// entry, as it belongs to the tagged form below.
inline constexpr FieldDesc kWeaponFields[] = {
    field<&Weapon::id, form::Str>("id"),
    field<&Weapon::label, form::Str>("label"),
    field<&Weapon::mechanism, form::Enum<Mechanism, &kMechanisms>>("mechanism"),
    field<&Weapon::damage, form::U16>("damage"),
    field<&Weapon::interval, form::U16>("interval"),
    field<&Weapon::magazine, form::U16>("magazine"),
    field<&Weapon::reload, form::U16>("reload"),
    field<&Weapon::interrupt_reload, form::Bool>("interrupt_reload"),
    field<&Weapon::pellets, form::U8>("pellets"),
    field<&Weapon::range, form::F32>("range"),
    field<&Weapon::automatic, form::Bool>("automatic"),
    field<&Weapon::loadout, form::Enum<Slot, &kSlots>>("loadout"),
    field<&Weapon::draw_ticks, form::U16>("draw_ticks"),
    field<&Weapon::primary, form::Str>("primary"),
    field<&Weapon::secondary, form::Str>("secondary"),
    field<&Weapon::view, form::Rec<&kView>>("view"),
    field<&Weapon::held, form::Rec<&kHeld>>("held"),
    field<&Weapon::recoil, form::Rec<&kRecoil>>("recoil"),
    field<&Weapon::sounds, form::List<form::Str>>("sounds"),
    field<&Weapon::spread, form::List<form::F32>>("spread"),
    field<&Weapon::notes, form::Opt<form::Str>>("notes", Presence::Optional),
    field<&Weapon::colorize, form::Bool>("colorize"),
};
inline constexpr RecordOf<Weapon> kWeapon{{"WeaponDef", {}, kWeaponFields}};
using Definition = std::variant<Weapon>;
// The tag "weapon" leads to alternative 0 of Definition, which is Weapon. The index must match the
// type's place in the variant, so a new alternative needs its own row with its own index.
inline constexpr VariantDesc kDefinitionVariants[] = {{"weapon", &variant_record<Definition, 0, &kWeapon>}};
inline constexpr TaggedOf<Definition> kDefinition{{"Definition", "kind", kDefinitionVariants}};
struct Environment {
    // Colour parts are read as U8, so they must lie in 0 to 255. The generator writes 1 to 6.
    std::array<std::uint8_t, 3> sky{}, horizon{};
    float light = 0;
};
inline constexpr FieldDesc kEnvironmentFields[] = {
    field<&Environment::sky, form::Fixed<form::U8, 3>>("sky"),
    field<&Environment::horizon, form::Fixed<form::U8, 3>>("horizon"),
    field<&Environment::light, form::F32>("light"),
};
inline constexpr RecordOf<Environment> kEnvironment{{"Environment", {}, kEnvironmentFields}};
struct Manifest {
    std::uint32_t version = 0;
    Environment environment;
    std::vector<Definition> definitions;
    std::map<std::string, std::string> entries;
};
// The root ties the tables together: definitions is a list of tagged values, each of which leads
// through kDefinition to kWeapon and its nested records.
inline constexpr FieldDesc kManifestFields[] = {
    field<&Manifest::version, form::U32>("version"),
    field<&Manifest::environment, form::Rec<&kEnvironment>>("environment"),
    field<&Manifest::definitions, form::List<form::Tagged<&kDefinition>>>("definitions"),
    field<&Manifest::entries, form::Map<form::Str>>("entries"),
};
inline constexpr RecordOf<Manifest> kManifest{{"Manifest", {}, kManifestFields}};

// A small linear congruential generator with a fixed start, so a new instance repeats the same
// sequence and the manifest comes out the same in every run.
class Lcg {
public:
    std::uint64_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        // The product wraps modulo 2^64, which is defined for unsigned types. The low bits of such
        // a generator repeat after short periods, so 33 of them are dropped and 31 remain, giving
        // 0 to 2147483647.
        return state_ >> 33;
    }
    // Takes 24 bits and divides by 2^24, giving 0 up to but not including 1: 0x800000 gives 0.5. A
    // float holds 24 significant bits, so narrowing the result to float stays exact and below 1.
    double unit() { return static_cast<double>(next() & 0xFFFFFF) / 16777216.0; }

private:
    std::uint64_t state_ = 0x2545F4914F6CDD1Dull;
};

// to_chars writes the shortest text that reads back as the same value, at most 24 characters for a
// double, so the buffer always suffices. It adds no terminating zero, hence the end pointer. Whole
// values come out without a point: 50.0 is written as 50.
void put_float(std::string& out, double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Calls the float overload, which needs fewer digits. 0.1f is written as 0.1 here, while the same
// value widened to double would become 0.10000000149011612.
void put_float32(std::string& out, float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void put_floats(std::string& out, Lcg& rng, int n, double scale) {
    out += '[';
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        // Centres the draw on zero, so the values span about -scale/2 to scale/2. With a scale of
        // 360, a draw of 0.75 gives 90.
        put_float32(out, static_cast<float>((rng.unit() - 0.5) * scale));
    }
    out += ']';
}

// One weapon-like definition: ~40 keys, nested records, float arrays,
// strings with escapes.
void put_definition(std::string& out, Lcg& rng, std::uint64_t i) {
    // In raw strings a backslash stays as written, so \" and \n below reach the text as JSON
    // escapes. The pieces are cut in the middle of strings: this one leaves a quote open that the
    // next piece closes after the number.
    out += R"({"kind":"weapon","id":"weapon_)";
    out += std::to_string(i);
    out += R"(","label":"Rifle \"Mk )";
    out += std::to_string(i % 97);
    out += R"(\"\n\u00e9dition","mechanism":"hitscan","damage":)";
    out += std::to_string(rng.next() % 200);
    out += R"(,"interval":)";
    out += std::to_string(rng.next() % 30);
    out += R"(,"magazine":30,"reload":60,"interrupt_reload":false,"pellets":1,"range":)";
    // A range of 50 up to 250, written with a double's digits although the record keeps a float,
    // so the reader also meets longer numbers.
    put_float(out, 50 + rng.unit() * 200);
    out += R"(,"automatic":true,"loadout":"shared","draw_ticks":0,"primary":"none","secondary":"none",)";
    out += R"("view":{"offset":)";
    put_floats(out, rng, 3, 2);
    out += R"(,"angles":)";
    put_floats(out, rng, 3, 360);
    out += R"(,"pivot":[0.0,0.0,0.0],"scale":1.0,"flash_scale":)";
    put_float32(out, static_cast<float>(rng.unit()));
    out += R"(},"held":{"offset":[0.35,0.0,1.0],"pivot":[0.0,0.0,0.0],"scale":1.0},)";
    out += R"("recoil":{"pitch":)";
    put_float32(out, static_cast<float>(rng.unit()));
    out += R"(,"yaw":)";
    put_float32(out, static_cast<float>(rng.unit()));
    out += R"(,"curve":)";
    put_floats(out, rng, 16, 1);
    // The two backslashes are one escape in the JSON, so the decoded name holds a single
    // backslash, as in shot\5.ogg for i = 5.
    out += R"(},"sounds":["shot\\)";
    out += std::to_string(i % 13);
    out += R"(.ogg","reload.ogg","empty \t click"],"spread":)";
    put_floats(out, rng, 24, 0.2);
    out += R"(,"notes":null,"colorize":false})";
}

// Adds definitions until the text reaches min_bytes, then closes the document, so the result is
// somewhat longer than asked. If min_bytes is no longer than the head, the loop does not run and
// the list is empty, which is still valid JSON.
std::string make_manifest(std::size_t min_bytes) {
    std::string out;
    out.reserve(min_bytes + (1 << 20));
    Lcg rng;
    out += R"({"version":28,"environment":{"sky":[1,2,3],"horizon":[4,5,6],"light":1.0},"definitions":[)";
    std::uint64_t i = 0;
    while (out.size() < min_bytes) {
        // The comma goes before each definition but the first, so none is left hanging before the
        // closing bracket.
        if (i) out += ',';
        put_definition(out, rng, i++);
    }
    out += R"(],"entries":{}})";
    return out;
}

// Made once on first use and shared by the benchmarks here, which fetch it before their timed
// loops.
const std::string& manifest() {
    static const std::string text = make_manifest(std::size_t{64} << 20);
    return text;
}

void BM_BufferedValue(benchmark::State& state) {
    const std::string& text = manifest();
    std::size_t memory = 0;
    for (auto _ : state) {
        auto v = tovek::json::buffer_document(text);
        if (!v.ok()) {
            state.SkipWithError(v.error().to_string().c_str());
            // Leaves at once, since the value must not be used after a failure and the counters
            // below would mean nothing.
            return;
        }
        // Read while the value is alive, as it is freed at the end of the pass. The input does not
        // change, so the last reading stands for all passes. 128 MiB held for a 64 MiB text would
        // be reported as 2.0.
        memory = v->memory_bytes();
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["input_MiB"] = static_cast<double>(text.size()) / (1 << 20);
    state.counters["memory_per_input_byte"] = static_cast<double>(memory) / static_cast<double>(text.size());
}
// One pass takes in 64 MiB, so a run asks for at least two seconds to average over more passes.
BENCHMARK(BM_BufferedValue)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The whole manifest through the record tables: the root on the text path,
// every definition captured into a buffered value and read from it.
void BM_ManifestRecords(benchmark::State& state) {
    const std::string& text = manifest();
    std::size_t definitions = 0;
    for (auto _ : state) {
        auto m = read_document<form::Rec<&kManifest>>(text);
        if (!m.ok()) {
            state.SkipWithError(m.error().to_string().c_str());
            return;
        }
        // Reported as a counter, which shows that the list was really read and how many records
        // the time is spread over.
        definitions = m->definitions.size();
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["definitions"] = static_cast<double>(definitions);
}
BENCHMARK(BM_ManifestRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);

template <unsigned Flags>
void BM_RapidJsonDom(benchmark::State& state) {
    const std::string& text = manifest();
    for (auto _ : state) {
        // The document lives for one pass, so freeing its tree is timed, as it is for the buffered
        // value.
        rapidjson::Document d;
        d.Parse<Flags>(text.data(), text.size());
        if (d.HasParseError()) {
            state.SkipWithError("rapidjson parse error");
            return;
        }
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// Default flags (fast, not always correctly rounded floats, no UTF-8 check),
// and with the checks this reader always makes.
BENCHMARK(BM_RapidJsonDom<rapidjson::kParseDefaultFlags>)->Name("BM_RapidJsonDom/default")->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The explicit names replace the template argument in the report, so the two flag sets can be told
// apart and filtered by name.
BENCHMARK(BM_RapidJsonDom<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag>)
    ->Name("BM_RapidJsonDom/full_precision_utf8")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
