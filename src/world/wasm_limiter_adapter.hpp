#pragma once
// Lets the interpreter consult a client mod's WasmStorageLimiter. The limiter
// keeps all of the admission and charging logic; this only translates between
// its result types and the interpreter's limiter interface.

#include "platform/wasm/limiter.hpp"
#include "world/wasm_storage_limiter.hpp"

namespace tovek::world {

class WasmLimiterAdapter final : public wasm::StorageLimiter {
public:
    // The limiter must outlive this adapter, and the adapter every instance
    // it is handed to.
    explicit WasmLimiterAdapter(WasmStorageLimiter& limiter) noexcept : limiter_(&limiter) {}

    core::Result<wasm::Admission> admit_memory_growth(std::uint64_t current, std::uint64_t desired,
                                                      std::optional<std::uint64_t> maximum) override;
    core::Result<wasm::Admission> admit_table_growth(std::uint64_t current, std::uint64_t desired,
                                                     std::optional<std::uint64_t> maximum) override;
    core::Status<> memory_growth_failed(const wasm::GrowthFailure& failure) override;
    core::Status<> table_growth_failed(const wasm::GrowthFailure& failure) override;
    std::uint64_t instance_limit() const override { return limiter_->instance_limit(); }
    std::uint64_t table_limit() const override { return limiter_->table_limit(); }
    std::uint64_t memory_limit() const override { return limiter_->memory_limit(); }

    WasmStorageLimiter& limiter() const noexcept { return *limiter_; }

private:
    WasmStorageLimiter* limiter_;
};

}  // namespace tovek::world
