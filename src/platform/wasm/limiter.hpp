#pragma once
// The storage limiter an instance consults before it creates or grows a
// memory or a table, and for the counts of instances, tables and memories a
// store may hold. The owner of the store implements it (the client-mod host
// charges growth to the loading ledger); the engine only calls it.

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace tovek::wasm {

enum class Admission : std::uint8_t { Allow, Refuse };

// Why the engine could not carry out a growth the limiter had allowed.
struct GrowthFailure {
    bool out_of_fuel = false;
    std::string message;
};

class StorageLimiter {
public:
    virtual ~StorageLimiter() = default;
    // Sizes in bytes. An error ends the running call (or the instantiation)
    // with its text; Refuse makes memory.grow return -1.
    virtual core::Result<Admission> admit_memory_growth(std::uint64_t current, std::uint64_t desired,
                                                        std::optional<std::uint64_t> maximum) = 0;
    // Sizes in elements.
    virtual core::Result<Admission> admit_table_growth(std::uint64_t current, std::uint64_t desired,
                                                       std::optional<std::uint64_t> maximum) = 0;
    virtual core::Status<> memory_growth_failed(const GrowthFailure& failure) = 0;
    virtual core::Status<> table_growth_failed(const GrowthFailure& failure) = 0;
    virtual std::uint64_t instance_limit() const = 0;
    virtual std::uint64_t table_limit() const = 0;
    virtual std::uint64_t memory_limit() const = 0;
};

}  // namespace tovek::wasm
