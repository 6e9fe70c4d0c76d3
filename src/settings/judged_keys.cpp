/*
 * Decodes a key text on first sight and remembers the result, a failure included, so a repeated
 * bad text is not decoded again while remembered.
 */
#include "settings/judged_keys.hpp"

namespace tovek::settings {

std::optional<transport::IdentityKey> JudgedKeys::decoded(std::string_view key_text) {
    if (auto it = judged_.find(key_text); it != judged_.end()) return it->second;
    auto key = transport::IdentityKey::from_hex(key_text);
    if (judged_.size() >= kCapacity) judged_.clear();
    judged_.emplace(std::string(key_text), key);
    return key;
}

}  // namespace tovek::settings
