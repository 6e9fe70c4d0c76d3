// Throughput of the text cursor and the compact writer on a generated
// document shaped like a session manifest, side by side with RapidJSON
// (DOM parse and Writer) on the same bytes and the same value stream.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/json/budget.hpp"
#include "platform/json/scalar.hpp"
#include "platform/json/value.hpp"
#include "platform/json/writer.hpp"

namespace {

using namespace tovek::json;

// 64 MiB. The definitions loop stops at the first size at or past this, so the finished document
// is a little larger.
constexpr std::size_t kTargetBytes = std::size_t{64} << 20;

// One weapon-like definition: nested records, float arrays, escaped texts.
void write_definition(Writer& w, std::mt19937& rng, std::uint32_t n) {
    // Draws 0 to 199999 become -100.000 to 99.999: 50000 gives -50.0. The cast to int comes before
    // the subtraction because the generator's type is unsigned and would wrap below zero.
    const auto f = [&]() { return static_cast<float>(static_cast<int>(rng() % 200000) - 100000) / 1000.0f; };
    const std::string id = std::to_string(n);
    w.begin_object();
    w.key("kind");
    w.string("weapon");
    w.key("id");
    w.string("weapon." + id);
    w.key("label");
    // The quotes, line feed, tab and backslash all have to be escaped by the writer and decoded
    // again by the readers. The last two bytes are one non-ASCII character in UTF-8.
    w.string("Rifle \"" + id + "\"\n\tmark\\" + id + " \xC3\xA9");
    w.key("damage");
    w.u64(rng() % 200);
    w.key("interval");
    w.u64(rng() % 60);
    w.key("automatic");
    w.boolean(rng() % 2);
    w.key("view");
    w.begin_object();
    for (const char* k : {"offset", "angles", "pivot"}) {
        w.key(k);
        w.begin_array();
        for (int i = 0; i < 3; ++i) w.f32(f());
        w.end_array();
    }
    w.key("scale");
    w.f32(f());
    w.key("fov");
    w.null();
    w.end_object();
    w.key("spread");
    w.begin_array();
    for (int i = 0; i < 24; ++i) w.f32(f());
    w.end_array();
    w.key("recoil");
    w.begin_object();
    for (const char* k : {"pitch", "yaw", "recovery", "kick", "roll"}) {
        w.key(k);
        w.f32(f());
    }
    w.key("offsets");
    w.begin_array();
    // The range is -1000 to 999, so the document holds negative integers as well as unsigned ones,
    // and to_events meets both kinds.
    for (int i = 0; i < 4; ++i) w.i64(static_cast<std::int64_t>(rng() % 2000) - 1000);
    w.end_array();
    w.end_object();
    w.key("sounds");
    w.begin_object();
    w.key("fire");
    w.string("sounds/weapons/fire_" + id + ".ogg");
    w.key("reload");
    // Unlike the path above, this one has backslashes, each of which needs an escape in the text.
    w.string("sounds\\weapons\\reload_" + id + ".ogg");
    w.end_object();
    w.key("durations");
    w.begin_array();
    w.seconds_from_ticks(rng() % 600);
    w.seconds_from_ticks(rng() % 600);
    w.end_array();
    w.end_object();
}

// The document is built on the first call and shared by reference afterwards. The benchmarks call
// this before their timed loop, so building it is not part of any result.
const std::string& manifest() {
    static const std::string doc = [] {
        std::string out;
        // The spare 1 MiB takes the last definition's overshoot and the closing members, so the
        // string need not grow while it is written.
        out.reserve(kTargetBytes + (1 << 20));
        Sink sink = Sink::into(out);
        Writer w(sink);
        // A fixed seed keeps the document the same from run to run, so results can be compared.
        std::mt19937 rng(7);
        w.begin_object();
        w.key("version");
        w.u64(28);
        w.key("composition");
        w.begin_object();
        w.key("presentation");
        w.string("tovek.default");
        w.key("definitions");
        w.begin_array();
        // The writer fills the same string whose size ends the loop. At least one definition is
        // written, as only the short head is there at the start.
        for (std::uint32_t n = 0; out.size() < kTargetBytes; ++n) write_definition(w, rng, n);
        w.end_array();
        w.end_object();
        w.key("entries");
        w.begin_object();
        w.end_object();
        w.end_object();
        return out;
    }();
    return doc;
}

// Reads every token the way the record readers do: numbers converted to
// float64 (integers kept), strings decoded, containers depth-checked.
JsonStatus walk(Cursor& c, double& sink) {
    const int b = c.peek();
    switch (b) {
        case '{': {
            TOVEK_TRY_STATUS(c.enter_container());
            // The members are read inside a lambda so that a failed step returns from the lambda
            // and not from walk. close_object then receives the body's status on success and on
            // failure alike. The array case works the same way.
            JsonStatus body = [&]() -> JsonStatus {
                for (bool first = true;; first = false) {
                    // The flag is true on the first pass only, which tells the cursor whether a
                    // member has come before this one. For {"a":1} the calls are next_key(true),
                    // the key, the colon, the value, then next_key(false), which reports no more.
                    TOVEK_TRY(const bool more, c.next_key(first));
                    if (!more) return tovek::core::ok_unit;
                    TOVEK_TRY(const std::string_view key, c.read_string());
                    // Lengths and numbers are summed into sink, which the benchmark hands to
                    // DoNotOptimize, so the decoding cannot be dropped as unused.
                    sink += static_cast<double>(key.size());
                    TOVEK_TRY_STATUS(c.expect_colon());
                    TOVEK_TRY_STATUS(walk(c, sink));
                }
            }();
            return c.close_object(std::move(body));
        }
        case '[': {
            TOVEK_TRY_STATUS(c.enter_container());
            JsonStatus body = [&]() -> JsonStatus {
                for (bool first = true;; first = false) {
                    TOVEK_TRY(const bool more, c.next_element(first));
                    if (!more) return tovek::core::ok_unit;
                    TOVEK_TRY_STATUS(walk(c, sink));
                }
            }();
            return c.close_array(std::move(body));
        }
        case '"': {
            // A string value still has its opening quote ahead, as peek does not take it. A key is
            // read straight after next_key without this step.
            c.consume();
            TOVEK_TRY(const std::string_view s, c.read_string());
            sink += static_cast<double>(s.size());
            return tovek::core::ok_unit;
        }
        case 'n':
        case 't':
        case 'f':
            c.consume();
            // The first letter is already consumed, yet the whole word is passed: 't' leads to
            // "true".
            return c.read_literal_rest(b == 'n' ? "null" : b == 't' ? "true" : "false");
        default: break;
    }
    // Any other first character ends up here, so text that starts no JSON value is left for the
    // number reader to report.
    TOVEK_TRY(const Number n, c.read_number());
    TOVEK_TRY(const double v, n.to_f64());
    sink += v;
    return tovek::core::ok_unit;
}

void BM_TokenizeValidate_Tovek(benchmark::State& state) {
    const std::string& doc = manifest();
    for (auto _ : state) {
        Cursor c(doc);
        double sink = 0;
        auto r = walk(c, sink);
        // finish_document runs only when walk succeeded. It covers what follows the root value,
        // which walk itself does not look at.
        if (!r.ok() || !c.finish_document().ok()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(sink);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
    state.counters["doc_MiB"] = static_cast<double>(doc.size()) / (1 << 20);
}

void BM_SkipValue_Tovek(benchmark::State& state) {
    const std::string& doc = manifest();
    for (auto _ : state) {
        Cursor c(doc);
        // Only the root value is skipped. There is no finish_document call here, unlike in the
        // walk above, so the two do not time quite the same work.
        if (!c.skip_value(true).ok()) state.SkipWithError("skip failed");
        benchmark::DoNotOptimize(c.pos());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_FreeValue_Tovek(benchmark::State& state) {
    const std::string& doc = manifest();
    for (auto _ : state) {
        // The value is destroyed at the end of each pass, so the time covers building the tree and
        // freeing it.
        auto v = parse_json_value(doc);
        if (!v.ok()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_PreScan_Tovek(benchmark::State& state) {
    const std::string& doc = manifest();
    for (auto _ : state) benchmark::DoNotOptimize(check_document_budgets(doc, 201326592).ok());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// The flags are a template argument because RapidJSON picks its parse code at compile time.
template <unsigned kFlags>
void BM_DomParse_RapidJson(benchmark::State& state) {
    const std::string& doc = manifest();
    for (auto _ : state) {
        // A new document per pass keeps memory from being reused between passes and puts its
        // release inside the timing, as with the JsonValue above.
        rapidjson::Document d;
        d.Parse<kFlags>(doc.data(), doc.size());
        if (d.HasParseError()) state.SkipWithError("rapidjson parse failed");
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// The document as a flat stream of write events, replayed into each writer.
struct Event {
    // to_events fills these members by position, as in {kind, text, u, i, d}, so their order must
    // not change. A kind uses at most one of the payload members and the rest keep their defaults.
    // Bool has no member of its own and travels in u as 0 or 1.
    enum Kind : std::uint8_t { BeginObject, EndObject, BeginArray, EndArray, Key, String, Unsigned, Signed, Double, Bool, Null };
    Kind kind;
    std::string text;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double d = 0;
};

// Walks the tree depth first, so the events come in the order a writer must be called. {"a":[1]}
// becomes BeginObject, Key a, BeginArray, Unsigned 1, EndArray, EndObject. The recursion goes as
// deep as the document nests.
void to_events(const JsonValue& v, std::vector<Event>& out) {
    switch (v.kind()) {
        case JsonValue::Kind::Null: out.push_back({Event::Null, {}}); break;
        case JsonValue::Kind::Bool: out.push_back({Event::Bool, {}, v.as_bool()}); break;
        case JsonValue::Kind::Unsigned: out.push_back({Event::Unsigned, {}, v.as_unsigned()}); break;
        case JsonValue::Kind::Negative: out.push_back({Event::Signed, {}, 0, v.as_negative()}); break;
        case JsonValue::Kind::Float: out.push_back({Event::Double, {}, 0, 0, v.as_float()}); break;
        case JsonValue::Kind::String: out.push_back({Event::String, v.as_string()}); break;
        case JsonValue::Kind::Array:
            out.push_back({Event::BeginArray, {}});
            for (const auto& e : v.as_array()) to_events(e, out);
            out.push_back({Event::EndArray, {}});
            break;
        case JsonValue::Kind::Object:
            out.push_back({Event::BeginObject, {}});
            for (const auto& m : v.as_object()) {
                out.push_back({Event::Key, m.key});
                to_events(m.value, out);
            }
            out.push_back({Event::EndObject, {}});
            break;
    }
}

// Both write benchmarks replay this one list, so neither pays for walking a tree. The events own
// their texts, which lets the parsed value go once the list is built.
const std::vector<Event>& events() {
    static const std::vector<Event> list = [] {
        std::vector<Event> out;
        auto v = parse_json_value(manifest());
        to_events(*v, out);
        return out;
    }();
    return list;
}

void BM_Write_Tovek(benchmark::State& state) {
    const auto& list = events();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out;
        // The buffer is made anew in each pass, so its allocation is timed. RapidJSON's buffer
        // below starts with the same capacity, which keeps the two comparable.
        out.reserve(kTargetBytes + (8 << 20));
        Sink sink = Sink::into(out);
        Writer w(sink);
        for (const Event& e : list) {
            switch (e.kind) {
                case Event::BeginObject: w.begin_object(); break;
                case Event::EndObject: w.end_object(); break;
                case Event::BeginArray: w.begin_array(); break;
                case Event::EndArray: w.end_array(); break;
                case Event::Key: w.key(e.text); break;
                case Event::String: w.string(e.text); break;
                case Event::Unsigned: w.u64(e.u); break;
                case Event::Signed: w.i64(e.i); break;
                case Event::Double: w.f64(e.d); break;
                case Event::Bool: w.boolean(e.u != 0); break;
                case Event::Null: w.null(); break;
            }
        }
        // The rate counts the bytes this writer produced, not the manifest's size, since two
        // writers may spell the same value differently.
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Write_RapidJson(benchmark::State& state) {
    const auto& list = events();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // With a null allocator the buffer makes its own. The second argument is the starting
        // capacity.
        rapidjson::StringBuffer buf(nullptr, kTargetBytes + (8 << 20));
        rapidjson::Writer<rapidjson::StringBuffer> w(buf);
        for (const Event& e : list) {
            switch (e.kind) {
                case Event::BeginObject: w.StartObject(); break;
                case Event::EndObject: w.EndObject(); break;
                case Event::BeginArray: w.StartArray(); break;
                case Event::EndArray: w.EndArray(); break;
                // RapidJSON takes lengths as SizeType, 32 bits wide by default, so the size_t is
                // narrowed explicitly.
                case Event::Key: w.Key(e.text.data(), static_cast<rapidjson::SizeType>(e.text.size())); break;
                case Event::String: w.String(e.text.data(), static_cast<rapidjson::SizeType>(e.text.size())); break;
                case Event::Unsigned: w.Uint64(e.u); break;
                case Event::Signed: w.Int64(e.i); break;
                case Event::Double: w.Double(e.d); break;
                case Event::Bool: w.Bool(e.u != 0); break;
                case Event::Null: w.Null(); break;
            }
        }
        // The size is the text alone. GetString puts a terminating zero after it, which GetSize
        // does not count.
        bytes = buf.GetSize();
        benchmark::DoNotOptimize(buf.GetString());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_TokenizeValidate_Tovek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomParse_RapidJson<rapidjson::kParseDefaultFlags>)->Unit(benchmark::kMillisecond);
// The second set of flags asks for correctly rounded floats and checked UTF-8, which the default
// flags leave out, so the pair shows what those two cost.
BENCHMARK(BM_DomParse_RapidJson<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag>)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkipValue_Tovek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeValue_Tovek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreScan_Tovek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Tovek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_RapidJson)->Unit(benchmark::kMillisecond);

}  // namespace
