#pragma once
// Test helper: builds module bytes from WebAssembly text with wabt's
// wat2wasm, and asks wabt's wasm-validate for its verdict, so that tests can
// state modules as text and compare with an independent implementation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovek::wasm::test {

bool wabt_available();
// Bytes of the module; `checked` = false skips wat2wasm's own validation
// so that invalid modules can be built. Empty on failure.
std::optional<std::vector<std::uint8_t>> wat(std::string_view text, bool checked = true);
// wasm-validate's verdict on the bytes.
bool wabt_validates(const std::vector<std::uint8_t>& bytes);
// Reads a file of tests/data/wasm.
std::string read_data_file(std::string_view name);

}  // namespace tovek::wasm::test
