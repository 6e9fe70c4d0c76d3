// What a compiled module holds, for the shapes that expand most per byte of
// code: its owner charges a fixed multiple of the code before compiling, so
// no shape may hold more than a small multiple of the module.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wasm/held_bytes.hpp"
#include "platform/wasm/instance.hpp"

namespace tovek::wasm {
namespace held_bytes_test {

using Bytes = std::vector<std::uint8_t>;

void leb(Bytes& out, std::uint32_t v) {
    do {
        const std::uint8_t low = v & 0x7F;
        v >>= 7;
        out.push_back(v != 0 ? (low | 0x80) : low);
    } while (v != 0);
}

void section(Bytes& module, std::uint8_t id, const Bytes& content) {
    module.push_back(id);
    leb(module, static_cast<std::uint32_t>(content.size()));
    module.insert(module.end(), content.begin(), content.end());
}

// Type 0 is [] -> []; `functions` bodies, each the code entry given.
Bytes module_of(std::uint32_t functions, const Bytes& entry, const Bytes& elements = {}) {
    Bytes m = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
    section(m, 1, {0x01, 0x60, 0x00, 0x00});
    Bytes declared, code;
    leb(declared, functions);
    leb(code, functions);
    for (std::uint32_t i = 0; i < functions; ++i) {
        declared.push_back(0);
        leb(code, static_cast<std::uint32_t>(entry.size()));
        code.insert(code.end(), entry.begin(), entry.end());
    }
    section(m, 3, declared);
    if (!elements.empty()) {
        section(m, 4, {0x01, 0x70, 0x00, 0x00});  // one funcref table, no elements yet
        section(m, 9, elements);
    }
    section(m, 10, code);
    return m;
}

// 50,000 declared locals in a 40-byte body, the most a function may have.
Bytes widest_locals() {
    Bytes entry = {0x01, 0xD0, 0x86, 0x03, 0x7F};
    entry.resize(39, 0x01);  // nop
    entry.push_back(0x0B);
    return module_of(1'000, entry);
}

// One passive segment of 60,000 one-byte function indices.
Bytes one_byte_element_items() {
    Bytes elements = {0x01, 0x01, 0x00};
    leb(elements, 60'000);
    elements.resize(elements.size() + 60'000, 0x00);
    return module_of(1, {0x00, 0x0B}, elements);
}

// A br_table of 60,000 one-byte labels.
Bytes long_branch_table() {
    Bytes entry = {0x00, 0x02, 0x40, 0x41, 0x00, 0x0E};
    leb(entry, 60'000);
    entry.resize(entry.size() + 60'000, 0x00);
    entry.insert(entry.end(), {0x00, 0x0B, 0x0B});
    return module_of(1, entry);
}

TEST(WasmCompile, WhatAModuleHoldsStaysWithinASmallMultipleOfItsCode) {
    const struct {
        const char* shape;
        Bytes module;
    } cases[] = {
        {"declared locals", widest_locals()},
        {"one-byte element items", one_byte_element_items()},
        {"branch table labels", long_branch_table()},
    };
    for (const auto& c : cases) {
        auto compiled = compile(c.module);
        ASSERT_TRUE(compiled.ok()) << c.shape << ": " << compiled.error().message();
        EXPECT_LE(held_bytes(**compiled), 24 * c.module.size()) << c.shape;
        // The module's own copy of its code is held and counted.
        EXPECT_GE(held_bytes(**compiled), c.module.size()) << c.shape;
    }
}

}  // namespace held_bytes_test
}  // namespace tovek::wasm
