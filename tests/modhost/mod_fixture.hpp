#pragma once
// Client mods for the host's tests: a module from WebAssembly text with its
// declaration appended as a "tovek.client/2" section, the component and
// grant that go with it, and clocks that move only as told.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "defs/client_metadata.hpp"
#include "modhost/client_mod_host.hpp"

namespace tovek::modhost::test {

using Bytes = std::vector<std::uint8_t>;

// Appends one custom section.
void append_custom_section(Bytes& module, std::string_view name, std::string_view content);

// A declaration with both permissions, the upper panel and one page.
defs::ClientMetadata metadata(std::string id);

struct TestMod {
    defs::Component component;
    settings::Grant grant;
    Bytes code;
};

// `body` is the event function's body (parameter $kind, an i32 result),
// `extra` more module fields; the seven imports come first, then
// `extra_imports`. Empty when wabt is missing.
std::optional<TestMod> make_mod(const defs::ClientMetadata& m, std::string_view body, std::string_view extra = "",
                                std::map<std::string, defs::ConfigValue> config = {},
                                std::string_view extra_imports = "");
// The same declaration over code given as bytes (no section appended).
TestMod mod_over(const defs::ClientMetadata& m, Bytes code);

struct Session {
    defs::ClientPlan plan;
    std::vector<settings::Grant> grants;
    std::vector<Bytes> code;  // kept alive for the map
    CodeMap map;
    void add(TestMod mod, bool root = true);
};

class FakeClocks final : public CallClocks {
public:
    std::uint64_t cpu_step = 0;   // added at every CPU read
    std::uint64_t wall_step = 0;  // added at every wall read
    core::Result<std::uint64_t> thread_cpu_ns() override { return cpu_ += cpu_step; }
    std::uint64_t wall_ns() override { return wall_ += wall_step; }

private:
    std::uint64_t cpu_ = 1'000'000;
    std::uint64_t wall_ = 1'000'000;
};

}  // namespace tovek::modhost::test
