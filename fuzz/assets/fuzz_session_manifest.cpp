// Session manifests from game servers: admission never fails unsoundly, and
// an admitted manifest writes back to exactly the admitted bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "assets/manifest/manifest_admission.hpp"
#include "assets/manifest/manifest_text.hpp"
#include "core/assert.hpp"
#include "platform/crypto/sha256.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    auto admitted = tovek::assets::parse_session_manifest(bytes);
    if (!admitted.ok()) return 0;
    const std::string text = tovek::assets::serialize_session_manifest(admitted->manifest).value();
    TOVEK_ASSERT(text.size() == size && std::memcmp(text.data(), data, size) == 0, "admitted manifest is canonical");
    TOVEK_ASSERT(tovek::assets::session_manifest_digest(admitted->manifest) == tovek::crypto::sha256(bytes),
                 "digest of the admitted bytes");
    return 0;
}
