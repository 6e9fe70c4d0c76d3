#pragma once
// The memory charge of parsed outside documents: buffered values reserve
// their memory from an outside ledger as they are built, and give it back
// when they are released; the values read out of the text or out of a
// buffered value reserve theirs before they are made and keep it, since they
// outlive the read. A refused reservation ends the read with the ledger's
// own error, unchanged.

#include <algorithm>
#include <cstddef>

#include "platform/json/error.hpp"

namespace tovek::json {

class BufferCharge {
public:
    virtual JsonStatus reserve(std::size_t bytes) = 0;
    virtual void release(std::size_t bytes) noexcept = 0;

protected:
    ~BufferCharge() = default;
};

// Passes reservations on to another charge and counts what it passed, so a
// trial read that fails can give back what the value it built had charged
// (that value is dropped): a shape that did not fit is not paid for twice.
class ChargeTally final : public BufferCharge {
public:
    explicit ChargeTally(BufferCharge* next) noexcept : next_(next) {}
    ChargeTally(const ChargeTally&) = delete;
    ChargeTally& operator=(const ChargeTally&) = delete;

    JsonStatus reserve(std::size_t bytes) override {
        if (next_ != nullptr) {
            if (auto r = next_->reserve(bytes); !r.ok()) return r;
        }
        held_ += bytes;
        return core::ok_unit;
    }
    void release(std::size_t bytes) noexcept override {
        const std::size_t n = std::min(held_, bytes);
        held_ -= n;
        if (next_ != nullptr && n != 0) next_->release(n);
    }
    // Gives back everything counted.
    void give_back() noexcept { release(held_); }

    BufferCharge* next() const noexcept { return next_; }

private:
    BufferCharge* next_;
    std::size_t held_ = 0;
};

}  // namespace tovek::json
