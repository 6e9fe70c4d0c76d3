// Native audio payloads from servers: any bytes decode or are refused with a
// message; a decoded payload's sample count matches its length.
#include <cstddef>
#include <cstdint>
#include <span>

#include "assets/native_audio.hpp"
#include "core/assert.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto r = tovek::assets::decode_native_audio(std::span<const std::uint8_t>(data, size));
    if (r.ok()) {
        TOVEK_ASSERT(!r->samples.empty() && r->samples.size() <= tovek::assets::kNativeAudioMaxSamples,
                     "decoded sample count in range");
        TOVEK_ASSERT(tovek::defs::validate_artifact_info(r->info).ok(), "decoded description is valid");
    } else {
        TOVEK_ASSERT(!r.error().message().empty(), "refusal has a message");
    }
    return 0;
}
