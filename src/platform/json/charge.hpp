#pragma once
// The memory charge of parsed outside documents: buffered values reserve
// their memory from an outside ledger as they are built, and give it back
// when they are released. A refused reservation ends the read with the
// ledger's own error, unchanged.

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

}  // namespace tovek::json
