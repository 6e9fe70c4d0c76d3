// Measures, for one manifest shape at a time, what admission through
// parse_session_manifest with the process ledger (as content resolution
// admits a server's manifest) charges to the ledger and takes from the
// machine beyond the document: the peak resident size during the admission
// less the resident size before it.
//
//   manifest_memory fixture | dependencies | dependencies-cap | capabilities
//
// Rows are run one at a time: the large ones take gigabytes.

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "assets/manifest/manifest_admission.hpp"
#include "assets/manifest/manifest_text.hpp"
#include "manifest_fixture.hpp"

namespace {

using namespace tovek;

// Resident kilobytes now (VmRSS) or at the peak since the last reset (VmHWM).
std::uint64_t status_kib(std::string_view field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field)) return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The canonical text of the fixture with `clients` clients, changed by `grow`.
std::string document(std::size_t clients, const std::function<void(assets::testing::ManifestFixture&)>& grow) {
    auto f = assets::testing::manifest_fixture(clients);
    grow(f);
    return assets::canonical_manifest_bytes(f.manifest);
}

// A client whose declaration holds `n` empty dependency names, each naming a
// second client whose id is empty, so the composition check passes; the
// published declaration's length is stated small, so its size passes too.
std::string dependencies(std::size_t n) {
    return document(2, [n](assets::testing::ManifestFixture& f) {
        f.manifest.clients[1].metadata.id.clear();
        f.manifest.clients[0].metadata.dependencies.assign(n, std::string());
        f.bind();
        f.manifest.published["client-declaration.0"].bytes = 1000;
    });
}

// The same just under the byte cap, leaving the session content budget room
// for the artifacts the manifest names (at the cap itself that budget
// refuses the manifest).
std::string dependencies_at_cap() { return dependencies(67'100'000); }

std::string capabilities(std::size_t n) {
    return document(1, [n](assets::testing::ManifestFixture& f) {
        f.manifest.composition.mods[0].capabilities.assign(n, std::string());
        f.bind();
    });
}

std::string with_thousands(std::uint64_t v) {
    std::string digits = std::to_string(v);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view row = argc > 1 ? argv[1] : "";
    std::string text;
    if (row == "fixture") {
        text = document(1, [](assets::testing::ManifestFixture&) {});
    } else if (row == "dependencies") {
        text = dependencies(10'000'000);
    } else if (row == "dependencies-cap") {
        text = dependencies_at_cap();
    } else if (row == "capabilities") {
        text = capabilities(50'000'000);
    } else {
        std::fprintf(stderr, "usage: %s fixture|dependencies|dependencies-cap|capabilities\n", argv[0]);
        return 2;
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    world::LoadingLedger& ledger = world::loading_ledger();
    // One admission of the plain fixture first, so the code it runs is
    // resident before the baseline; and what built the document is given
    // back, so the peak below is the admission's alone.
    {
        const std::string warm = document(1, [](assets::testing::ManifestFixture&) {});
        (void)assets::parse_session_manifest(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(warm.data()), warm.size()), ledger);
    }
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

    const std::uint64_t before_kib = status_kib("VmRSS:");
    reset_peak();
    std::string outcome;
    std::uint64_t charged = 0;
    {
        auto admitted = assets::parse_session_manifest(bytes, ledger);
        if (admitted.ok()) {
            outcome = "accepted";
            charged = admitted->charge.reserved();
        } else {
            outcome = "refused: " + admitted.error().message();
        }
    }
    const std::uint64_t peak_kib = status_kib("VmHWM:");
    running.store(false);
    sampler.join();
    if (charged == 0) charged = peak_charge.load();

    const double taken_mib = static_cast<double>(peak_kib > before_kib ? peak_kib - before_kib : 0) / 1024.0;
    std::printf("| manifest | bytes | outcome | ledger charged | memory taken above the document |\n");
    std::printf("| %s | %s | %s | %s B | %.1f MiB |\n", std::string(row).c_str(), with_thousands(text.size()).c_str(),
                outcome.c_str(), with_thousands(charged).c_str(), taken_mib);
    return 0;
}
