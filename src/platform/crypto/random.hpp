#pragma once
// The operating system's random source behind an interface, so that a
// failure can be reported (and injected by tests) instead of aborting.

#include <cstdint>
#include <span>

#include "core/error.hpp"
#include "core/result.hpp"

namespace tovek::crypto {

// Code that the random source reports when the operating system's generator
// fails; its text is "unexpected situation".
inline constexpr std::uint32_t random_failure_code = 65538;

// The random-source error: kind Other, carrying the source's code and shown
// with the source's own text.
core::Error random_source_error(std::uint32_t code);

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual core::Status<> fill(std::span<std::uint8_t> out) = 0;
};

// getrandom(2); never blocks after boot, reports failure instead of aborting.
class SystemRandom final : public RandomSource {
public:
    core::Status<> fill(std::span<std::uint8_t> out) override;
};

// The process's system random source (stateless).
RandomSource& system_random() noexcept;

}  // namespace tovek::crypto
