/*
 * Fills buffers from the kernel's generator and returns a failed read as an error value.
 */
#include "platform/crypto/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <string>

namespace tovek::crypto {

core::Error random_source_error(std::uint32_t code) {
    std::string text = code == random_failure_code ? std::string("unexpected situation")
                                                   : "random source failure (code " + std::to_string(code) + ")";
    return core::Error::with_code(core::ErrorKind::Other, code, std::move(text));
}

core::Status<> SystemRandom::fill(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // May give fewer bytes than asked: with 300 wanted and 256 got, the next call asks for 44
        // at offset 256.
        const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            // A signal came before any byte was given; done is unchanged, so the same range is
            // asked for again.
            if (errno == EINTR) continue;
            // Earlier rounds may have filled part of out by now.
            return core::fail(random_source_error(random_failure_code));
        }
        done += static_cast<std::size_t>(got);
    }
    return core::ok_unit;
}

RandomSource& system_random() noexcept {
    static SystemRandom source;
    return source;
}

}  // namespace tovek::crypto
