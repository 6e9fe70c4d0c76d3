#include "settings/judged_keys.hpp"

#include "transport/identity_key.hpp"

namespace tovek::settings {

bool JudgedKeys::decodes(std::string_view key_text) {
    if (auto it = judged_.find(key_text); it != judged_.end()) return it->second;
    const bool valid = transport::IdentityKey::from_hex(key_text).has_value();
    if (judged_.size() >= kCapacity) judged_.clear();
    judged_.emplace(std::string(key_text), valid);
    return valid;
}

}  // namespace tovek::settings
