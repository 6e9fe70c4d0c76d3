#pragma once
// Test helper: instantiates a module given as text and runs its exports to
// completion, in fuel slices of a chosen size.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wasm/instance.hpp"

namespace tovek::wasm::test {

struct Loaded {
    std::unique_ptr<Instance> instance;
    std::string error;  // compile or instantiation error
};

Loaded load(std::string_view wat_text, const Linker& linker = {}, StorageLimiter* limiter = nullptr,
            void* host_data = nullptr);

// "i32:5 i64:7", "trap: <text>", "host: <text>" or "error: <text>".
std::string run(Instance& inst, std::string_view export_name, std::vector<std::uint64_t> args,
                std::uint64_t slice = ~std::uint64_t(0), std::uint64_t* slices_used = nullptr);

}  // namespace tovek::wasm::test
