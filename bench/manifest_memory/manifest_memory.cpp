// Measures, for one manifest shape at a time, what admission through
// parse_session_manifest with the process ledger (as content resolution
// admits a server's manifest) costs: the outcome, the time it takes, what it
// charges to the ledger and the most heap it holds beyond the document
// (every allocation of the process is counted, so nothing the admission
// takes can hide from the figure).
//
//   manifest_memory SHAPE [COUNT|cap]   one row
//   manifest_memory table               every row of the table, one process each
//
// Shapes: fixture; dependencies, capabilities (empty names by the million);
// list-values (a client's list setting with COUNT allowed values and a
// default naming them all); settings (a client declaring COUNT settings,
// each given a value); weapons (COUNT weapon definitions at default fields,
// refused at the first one's empty id); named (COUNT valid named
// definitions of one system the module provides, so the whole definition
// check runs); one-sound (COUNT named definitions and the audio roles one
// pattern of theirs expands to, whose entries all name one 960 KB sound:
// after the admission the manifest is prepared, as the content resolution
// prepares it once every artifact is held).
// "cap" grows the shape to just under the manifest's byte cap, leaving the
// session content budget room for the artifacts the manifest names.

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "assets/manifest/manifest_admission.hpp"
#include "assets/manifest/manifest_preparation.hpp"
#include "assets/manifest/manifest_text.hpp"
#include "defs/definition.hpp"
#include "manifest_fixture.hpp"

extern char** environ;

// The heap the process holds now and at its peak since the last reset,
// counted at every allocation and release.
namespace {

std::atomic<std::uint64_t> g_live{0};
std::atomic<std::uint64_t> g_peak{0};

// Counts a fresh block into the live heap and raises the peak.
void* noted(void* p) {
    if (p == nullptr) throw std::bad_alloc();
    const std::uint64_t live = g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
                               malloc_usable_size(p);
    std::uint64_t peak = g_peak.load(std::memory_order_relaxed);
    while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return p;
}

void* counted(std::size_t n) { return noted(std::malloc(n == 0 ? 1 : n)); }

void* counted_aligned(std::size_t n, std::align_val_t align) {
    const auto a = static_cast<std::size_t>(align);
    return noted(std::aligned_alloc(a, (n + a - 1) & ~(a - 1)));
}

void released(void* p) noexcept {
    if (p == nullptr) return;
    g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return counted(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return counted(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
void operator delete(void* p) noexcept { released(p); }
void operator delete[](void* p) noexcept { released(p); }
void operator delete(void* p, std::size_t) noexcept { released(p); }
void operator delete[](void* p, std::size_t) noexcept { released(p); }
void operator delete(void* p, std::align_val_t) noexcept { released(p); }
void operator delete[](void* p, std::align_val_t) noexcept { released(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { released(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { released(p); }

namespace {

using namespace tovek;
using assets::testing::Blob;
using assets::testing::ManifestFixture;

// Near the manifest's byte cap, below the session content budget by more
// than the fixture's artifacts.
constexpr std::uint64_t kCapTarget = 200'000'000;

// The canonical text of the fixture with `clients` clients, changed by `grow`.
std::string document(std::size_t clients, const std::function<void(ManifestFixture&)>& grow) {
    auto f = assets::testing::manifest_fixture(clients);
    grow(f);
    return assets::canonical_manifest_bytes(f.manifest);
}

// The client declaration's published length is stated small, so that the
// manifest passes the composition check and the whole admission runs.
void state_declaration_small(ManifestFixture& f) { f.manifest.published["client-declaration.0"].bytes = 1000; }

std::string name_of(char head, std::size_t i) { return head + std::to_string(i); }

std::string dependencies(std::size_t n) {
    return document(2, [n](ManifestFixture& f) {
        // Each names the second client, whose id is empty.
        f.manifest.clients[1].metadata.id.clear();
        f.manifest.clients[0].metadata.dependencies.assign(n, std::string());
        f.bind();
        state_declaration_small(f);
    });
}

std::string capabilities(std::size_t n) {
    return document(1, [n](ManifestFixture& f) {
        f.manifest.composition.mods[0].capabilities.assign(n, std::string());
        f.bind();
    });
}

std::string list_values(std::size_t n) {
    return document(1, [n](ManifestFixture& f) {
        defs::ClientConfigSchema::List list;
        for (std::size_t i = 0; i < n; ++i) list.values.push_back(name_of('v', i));
        list.default_value = list.values;
        list.max = n;
        defs::Component& client = f.manifest.clients[0];
        client.config.emplace("choice", defs::ConfigValue{list.default_value});
        client.metadata.config.push_back(defs::Config{"choice", defs::ClientConfigSchema{std::move(list)}});
        f.bind();
        state_declaration_small(f);
    });
}

std::string settings(std::size_t n) {
    return document(1, [n](ManifestFixture& f) {
        defs::Component& client = f.manifest.clients[0];
        for (std::size_t i = 0; i < n; ++i) {
            client.metadata.config.push_back(
                defs::Config{name_of('s', i), defs::ClientConfigSchema{defs::ClientConfigSchema::Bool{}}});
            client.config.emplace(name_of('s', i), defs::ConfigValue{true});
        }
        f.bind();
        state_declaration_small(f);
    });
}

std::string weapons(std::size_t n) {
    return document(0, [n](ManifestFixture& f) {
        f.manifest.composition.definitions.assign(n, defs::Definition{defs::Box<defs::WeaponDef>{}});
    });
}

constexpr const char* kSystem = "acme.things";

// The module provides the system of the named definitions, and `n` of them
// follow, "{head}0" to "{head}{n-1}".
void add_named(ManifestFixture& f, std::size_t n, char head) {
    defs::PublicMod& mod = f.manifest.composition.mods[0];
    mod.metadata.provides.push_back(defs::Capability{kSystem, true});
    mod.capabilities = {kSystem};
    f.manifest.composition.capabilities[kSystem] = {0};
    auto& definitions = f.manifest.composition.definitions;
    definitions.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        definitions.push_back(defs::Definition{defs::NamedDef{kSystem, name_of(head, i), "N"}});
    }
}

std::string named(std::size_t n) {
    return document(0, [n](ManifestFixture& f) {
        add_named(f, n, 'n');
        f.bind();
    });
}

// The largest sound a session may name once.
Blob largest_sound() {
    assets::testing::AudioSpec spec;
    spec.sample_count = 480'000;
    return assets::testing::audio_payload(spec).b;
}

// One role pattern of the named system, "sound.{id}", expanded over `n`
// named definitions: `n` audio roles whose entries all name the sound.
void name_one_sound(ManifestFixture& f, std::size_t n, const Blob& sound) {
    add_named(f, n, 's');
    const defs::Reference ref = f.add(sound, defs::ArtifactKind::Audio);
    f.manifest.composition.mods[0].metadata.roles.push_back(
        {"sound.{id}", std::string(kSystem), std::nullopt, defs::AssetKind::Audio});
    for (std::size_t i = 0; i < n; ++i) {
        const std::string role = "sound." + name_of('s', i);
        f.manifest.composition.roles[role] = defs::AssetKind::Audio;
        f.manifest.entries[role] = ref;
    }
    f.bind();
}

std::string one_sound(std::size_t n) {
    const Blob sound = largest_sound();
    return document(0, [&](ManifestFixture& f) { name_one_sound(f, n, sound); });
}

// The objects the manifest of `n` roles names, for its preparation.
std::map<assets::ContentHash, assets::SharedBytes> one_sound_objects(std::size_t n) {
    ManifestFixture f = assets::testing::manifest_fixture(0);
    name_one_sound(f, n, largest_sound());
    std::map<assets::ContentHash, assets::SharedBytes> objects;
    for (const auto& [hash, bytes] : f.objects) objects[hash] = std::make_shared<const Blob>(bytes);
    return objects;
}

struct Shape {
    std::string_view name;
    std::string (*make)(std::size_t);
    std::vector<std::string_view> table_counts;  // the rows the table runs
    // When given, the admitted manifest is prepared over these objects.
    std::map<assets::ContentHash, assets::SharedBytes> (*objects)(std::size_t) = nullptr;
};

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"fixture", [](std::size_t) { return document(1, [](ManifestFixture&) {}); }, {}},
        {"dependencies", dependencies, {}},
        {"capabilities", capabilities, {}},
        {"list-values", list_values, {"16000", "64000", "1000000", "cap"}},
        {"settings", settings, {"16000", "64000", "1000000", "cap"}},
        {"weapons", weapons, {"16000", "64000", "cap"}},
        {"named", named, {"16000", "64000", "1000000", "cap"}},
        {"one-sound", one_sound, {"1000", "10000", "100000", "800000"}, one_sound_objects},
    };
    return all;
}

const Shape* find_shape(std::string_view name) {
    for (const Shape& s : shapes()) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

// The count that brings the shape to just under the cap, with its
// document: grown in proportion from a small one, then corrected from the
// document that count gives (element texts grow with their numbers).
std::pair<std::size_t, std::string> at_cap(const Shape& shape) {
    const std::size_t probe = 10'000;
    const double base = static_cast<double>(shape.make(0).size());
    double per = (static_cast<double>(shape.make(probe).size()) - base) / probe;
    auto n = static_cast<std::size_t>((static_cast<double>(kCapTarget) - base) / per);
    for (;;) {
        std::string text = shape.make(n);
        if (text.size() <= kCapTarget) return {n, std::move(text)};
        per = (static_cast<double>(text.size()) - base) / static_cast<double>(n);
        n = static_cast<std::size_t>((static_cast<double>(kCapTarget) - base) / per) - n / 1000;
    }
}

std::string with_thousands(std::uint64_t v) {
    std::string digits = std::to_string(v);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

constexpr const char* kHeader =
    "| manifest | elements | bytes | outcome | time in admission | time in preparation | ledger charged | "
    "heap above the document | ratio |\n|---|---:|---:|---|---:|---:|---:|---:|---:|\n";

constexpr const char* kRowOnly = "MANIFEST_MEMORY_ROW_ONLY";

// Prepares the content in slices, as the content resolution does each tick.
std::string prepare(assets::SessionContent content) {
    auto preparation = assets::start_manifest_preparation(std::move(content));
    if (!preparation.ok()) return "preparation refused: " + preparation.error().message();
    for (;;) {
        auto slice = assets::run_manifest_preparation_slice(*preparation, std::chrono::milliseconds(10));
        if (!slice.ok()) return "preparation failed: " + slice.error().message();
        if (*slice) break;
    }
    auto finished = assets::finish_manifest_preparation(std::move(*preparation));
    return finished.ok() ? "prepared" : "preparation failed: " + finished.error().message();
}

int run_row(const Shape& shape, std::string_view count_text) {
    std::size_t count = 0;
    std::string text;
    if (count_text == "cap") {
        std::tie(count, text) = at_cap(shape);
    } else {
        if (!count_text.empty()) {
            count = std::strtoull(std::string(count_text).c_str(), nullptr, 10);
        } else if (shape.name == "dependencies") {
            count = 10'000'000;
        } else if (shape.name == "capabilities") {
            count = 50'000'000;
        }
        text = shape.make(count);
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    world::LoadingLedger& ledger = world::loading_ledger();
    // One admission of the plain fixture first, so that nothing the first
    // use of the code allocates counts; and what built the document is
    // given back, so the peak below is the admission's alone.
    {
        const std::string warm = document(1, [](ManifestFixture&) {});
        (void)assets::parse_session_manifest(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(warm.data()), warm.size()), ledger);
    }
    // The objects a prepared shape names are held before the measure
    // starts, as the resolution holds them when it prepares.
    std::map<assets::ContentHash, assets::SharedBytes> objects;
    if (shape.objects != nullptr) objects = shape.objects(count);
    malloc_trim(0);

    // The ledger's charge is sampled while the admission runs, so a refused
    // manifest still shows what it had reserved.
    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> peak_charge{0};
    std::thread sampler([&] {
        while (running.load()) {
            const std::uint64_t now = ledger.state().reserved;
            if (now > peak_charge.load()) peak_charge.store(now);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    const std::uint64_t before = g_live.load();
    g_peak.store(before);
    std::string outcome;
    std::uint64_t charged = 0;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration took{};
    std::optional<std::chrono::steady_clock::duration> prepared;
    {
        auto admitted = assets::parse_session_manifest(bytes, ledger);
        took = std::chrono::steady_clock::now() - start;
        if (admitted.ok()) {
            outcome = "accepted";
            charged = admitted->charge.reserved();
            if (shape.objects != nullptr) {
                assets::SessionContent content{std::move(admitted->manifest), std::move(admitted->charge),
                                               std::move(objects)};
                const auto prepare_start = std::chrono::steady_clock::now();
                outcome = "accepted, " + prepare(std::move(content));
                prepared = std::chrono::steady_clock::now() - prepare_start;
            }
        } else {
            outcome = "refused: " + admitted.error().message();
        }
    }
    const std::uint64_t above = g_peak.load() - before;
    running.store(false);
    sampler.join();
    if (charged == 0) charged = peak_charge.load();
    const double seconds = std::chrono::duration<double>(took).count();
    std::string ratio = "-";
    if (charged > 0) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(above) / static_cast<double>(charged));
        ratio = buffer;
    }
    std::string preparation_time = "-";
    if (prepared) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.3f s", std::chrono::duration<double>(*prepared).count());
        preparation_time = buffer;
    }
    std::printf("| %s | %s | %s | %s | %.3f s | %s | %s B | %s B | %s |\n", std::string(shape.name).c_str(),
                with_thousands(count).c_str(), with_thousands(text.size()).c_str(), outcome.c_str(), seconds,
                preparation_time.c_str(), charged == 0 ? "-" : with_thousands(charged).c_str(),
                with_thousands(above).c_str(), ratio.c_str());
    std::fflush(stdout);
    return 0;
}

// Each row in a process of its own, so rows do not share a heap.
int run_table(const char* self) {
    std::fputs(kHeader, stdout);
    setenv(kRowOnly, "1", 1);
    std::fflush(stdout);
    for (const Shape& shape : shapes()) {
        for (const std::string_view count : shape.table_counts) {
            std::string shape_arg(shape.name);
            std::string count_arg(count);
            char* args[] = {const_cast<char*>(self), shape_arg.data(), count_arg.data(), nullptr};
            pid_t child = 0;
            if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) return 1;
            int status = 0;
            waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::printf("| %s | %s | | failed (status %d) | | | | | |\n", shape_arg.c_str(), count_arg.c_str(),
                            status);
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "table") return run_table(argv[0]);
    const Shape* shape = find_shape(first);
    if (shape == nullptr) {
        std::fprintf(stderr,
                     "usage: %s table | fixture | dependencies | capabilities | list-values | settings | weapons | "
                     "named | one-sound [COUNT|cap]\n",
                     argv[0]);
        return 2;
    }
    // The table prints its header once for all its rows.
    if (std::getenv(kRowOnly) == nullptr) std::fputs(kHeader, stdout);
    return run_row(*shape, argc > 2 ? argv[2] : "");
}
