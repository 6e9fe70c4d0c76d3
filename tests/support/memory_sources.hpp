// Memory figures for the loading ledger in tests: a source that always
// reports the same amount, and a process-wide ledger with room to spare for
// tests that only need one to exist.
#pragma once

#include <cstdint>

#include "core/result.hpp"
#include "platform/os/memory.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::test {

inline constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Total, available and the address-space limit all equal BYTES.
inline world::LoadingLedger::MemorySource fixed_memory(std::uint64_t bytes) {
    return [bytes]() -> core::Result<os::MemoryStatus> { return os::MemoryStatus{bytes, bytes, bytes}; };
}

// 16 GiB of everything: never the limit in a test.
inline world::LoadingLedger& test_ledger() {
    static world::LoadingLedger ledger(fixed_memory(std::uint64_t{1} << 34));
    return ledger;
}

}  // namespace tovek::test
