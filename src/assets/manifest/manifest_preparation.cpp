/*
 * Checks a session's content piece by piece and gives it back once every entry has passed.
 * Starting takes the content over and checks the manifest's composition; after that each step
 * works on the entry named by `key_`, first hashing its object and then checking what it holds. An
 * object that passes moves from `content_.objects` to `passed_`, where later entries with the same
 * hash find it, and finishing merges the two maps again. The clock and the ledger are held by
 * address, so both must outlive the preparation. A failed step records its message, which later
 * steps and the finish return again.
 */
#include "assets/manifest/manifest_preparation.hpp"

#include <algorithm>
#include <limits>

#include "assets/manifest/composition_check.hpp"
#include "assets/native_audio.hpp"
#include "assets/native_model.hpp"
#include "assets/step_estimate.hpp"
#include "core/assert.hpp"
#include "defs/client_declaration.hpp"
#include "defs/json/declaration_json.hpp"
#include "defs/json/ledger_charge.hpp"
#include "defs/mod_metadata_checks.hpp"
#include "map/native_decoder.hpp"

namespace tovek::assets {
namespace {

using std::chrono::nanoseconds;

std::string_view text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string with_key(std::string_view format_head, std::string_view key, std::string_view tail = {}) {
    std::string out(format_head);
    out += key;
    out += tail;
    return out;
}

}  // namespace

// Parses by hand so that a bare "+", an empty string, a space or a minus sign gives nullopt.
// Leading zeros are accepted: "7", "+7" and "007" all give 7.
std::optional<std::uint64_t> public_declaration_index(std::string_view rest) noexcept {
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap silently. With value
        // 1844674407370955161, digit 5 still fits and gives the 64-bit maximum, while digit 6
        // lowers the bound to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Runs the decoder or reader for the kind and keeps only its verdict: the parsed value is dropped,
// and a failure becomes InvalidData with the decoder's own message. `charge` reaches the
// declaration and mod readers; the model, audio and map decoders run without it.
core::Status<> check_artifact_payload(defs::ArtifactKind kind, std::span<const std::uint8_t> bytes,
                                      json::BufferCharge* charge) {
    auto passed = [](const auto& result) -> core::Status<> {
        if (result.ok()) return core::ok_unit;
        return core::fail(core::invalid_data(result.error().message()));
    };
    // The mod packages' checks report plain texts.
    auto passed_text = [](const auto& result) -> core::Status<> {
        if (result.ok()) return core::ok_unit;
        return core::fail(core::invalid_data(result.error().text()));
    };
    switch (kind) {
        case defs::ArtifactKind::Model: return passed(decode_native_model(bytes));
        case defs::ArtifactKind::Audio: return passed(decode_native_audio(bytes));
        case defs::ArtifactKind::Declaration: return passed(defs::read_public_declaration(text_of(bytes), charge));
        case defs::ArtifactKind::Map: {
            auto decoded = map::decode_disk_map(bytes);
            if (decoded.ok()) return core::ok_unit;
            return core::fail(core::invalid_data(std::string(decoded.error().text)));
        }
        case defs::ArtifactKind::Mod: return passed_text(defs::check_server_mod_abi(bytes, charge));
        case defs::ArtifactKind::ClientMod: return passed_text(defs::read_client_declaration(bytes, charge));
        case defs::ArtifactKind::ClientDeclaration: return passed_text(defs::read_client_metadata(bytes, charge));
    }
    // Reached when the value matches no case, so an unexpected kind is refused instead of passing
    // unchecked.
    return core::fail(core::invalid_data("unknown artifact kind"));
}

core::Result<ManifestPreparation> start_manifest_preparation(SessionContent content, const os::Clock& clock,
                                                             world::LoadingLedger& ledger) {
    // The check's tables, as long as the manifest's lists, are reserved
    // while they are built.
    TOVEK_TRY_STATUS(validate_composition(content.manifest, ledger));
    ManifestPreparation preparation(std::move(content));
    const auto& entries = preparation.content_.manifest.entries;
    // Without entries `key_` stays empty, which is harmless: the first step sees index 0 of 0 and
    // reports completion before any lookup.
    if (!entries.empty()) preparation.key_ = entries.begin()->first;
    preparation.clock_ = &clock;
    preparation.ledger_ = &ledger;
    return preparation;
}

ManifestPreparation::ManifestPreparation(SessionContent content) : content_(std::move(content)) {}

// The message is copied into `error_` before it is moved into the returned error, so both hold the
// full text.
core::Result<bool> ManifestPreparation::fail(std::string message) {
    error_ = message;
    return core::fail(core::invalid_data(std::move(message)));
}

// Resets the hashing state so that the next entry starts from offset 0. An empty `passed` node
// means the object already lies in `passed_`. After the last entry `key_` keeps its old value, but
// `index_` then equals the entry count and stops further steps before they use it.
bool ManifestPreparation::advance(std::map<std::string, defs::Reference>::const_iterator at,
                                  std::map<ContentHash, SharedBytes>::node_type passed) {
    if (passed) passed_.insert(std::move(passed));
    ++index_;
    verified_ = false;
    hasher_ = crypto::Sha256();
    offset_ = 0;
    if (++at != content_.manifest.entries.end()) key_ = at->first;
    return index_ == content_.manifest.entries.size();
}

core::Result<bool> ManifestPreparation::step_once() {
    if (error_) return core::fail(core::invalid_data(*error_));
    const auto& entries = content_.manifest.entries;
    if (index_ >= entries.size()) return true;
    const auto at = entries.find(key_);
    TOVEK_ASSERT(at != entries.end(), "the current entry is in the manifest");
    const std::string& key = at->first;
    const defs::Reference& artifact = at->second;
    // Required entries are roles, declarations, weather and ambience
    // assets; a disk map here would run its unbounded decode in a step.
    TOVEK_ASSERT(artifact.kind != defs::ArtifactKind::Map, "required entries hold no disk map");
    const bool is_declaration = key.size() >= 4 && key.starts_with("mod.");

    // The composition check holds one length and kind to each hash, so an
    // object that passed for an earlier key passes for this one: only a
    // declaration's comparison with its module is its key's own.
    const auto found = content_.objects.find(artifact.hash);
    // Points into whichever map holds the object now; it is null when the hash is in neither.
    const SharedBytes* object = found != content_.objects.end() ? &found->second : nullptr;
    bool passed_before = false;
    if (object == nullptr) {
        if (const auto passed = passed_.find(artifact.hash); passed != passed_.end()) {
            if (!is_declaration) return advance(at, {});
            object = &passed->second;
            passed_before = true;
            // The digest was proven for an earlier key, so hashing is skipped and the comparison
            // with the module runs in this same step.
            verified_ = true;
        }
    }
    if (object == nullptr || !*object) return fail(with_key("required artifact ", key, " unavailable"));
    const std::span<const std::uint8_t> bytes(**object);
    // A wrong length is refused before any byte is hashed, with the same message as a wrong
    // digest.
    if (bytes.size() != artifact.bytes) return fail(with_key("artifact ", key, " failed SHA-256 verification"));

    if (!verified_) {
        // An object of 150,000 bytes is hashed up to 65,536, then 131,072, then 150,000, and a
        // fourth step checks its content. An empty object completes its digest in the first step.
        const std::uint64_t end = std::min<std::uint64_t>(offset_ + kPreparationHashStep, bytes.size());
        hasher_.update(bytes.subspan(offset_, end - offset_));
        offset_ = end;
        if (offset_ == bytes.size()) {
            const crypto::Sha256Digest digest = hasher_.finish();
            hasher_ = crypto::Sha256();
            if (digest != artifact.hash) return fail(with_key("artifact ", key, " failed SHA-256 verification"));
            verified_ = true;
        }
        return false;
    }

    if (is_declaration) {
        // "mod.2" yields index 2, so the declaration must equal the metadata of `mods[2]`. The
        // bound check below has to come before that access.
        const auto index = public_declaration_index(std::string_view(key).substr(4));
        if (!index) return fail("invalid public declaration index");
        const auto& mods = content_.manifest.composition.mods;
        if (*index >= mods.size()) return fail("public declaration index outside composition");
        // The declaration read to be compared is dropped with its charge.
        defs::LedgerCharge charge(*ledger_);
        auto declaration = defs::read_public_declaration(text_of(bytes), &charge);
        if (!declaration.ok()) return fail(declaration.error().message());
        if (!(*declaration == mods[*index].metadata)) return fail(with_key("artifact ", key, ": metadata mismatch"));
    } else {
        // What the check parses is dropped with it, and so is its charge.
        defs::LedgerCharge charge(*ledger_);
        if (auto checked = check_artifact_payload(artifact.kind, bytes, &charge); !checked.ok()) {
            return fail(with_key("artifact ", key, ": ") + checked.error().message());
        }
    }
    // `found` may be extracted only when the object came from `content_.objects`; for one that
    // passed before, it is the end iterator.
    return advance(at, passed_before ? std::map<ContentHash, SharedBytes>::node_type{} : content_.objects.extract(found));
}

core::Result<bool> prepare_manifest_step(ManifestPreparation& preparation) { return preparation.step_once(); }

core::Result<bool> run_manifest_preparation_slice(ManifestPreparation& preparation, nanoseconds budget) {
    const os::Clock& clock = *preparation.clock_;
    const os::MonotonicTime slice_start = clock.now_monotonic();
    for (;;) {
        const os::MonotonicTime step_start = clock.now_monotonic();
        // An error leaves the slice here, before the estimate is updated.
        TOVEK_TRY(const bool finished, preparation.step_once());
        const os::MonotonicTime step_end = clock.now_monotonic();
        preparation.step_estimate_ =
            next_step_estimate(preparation.step_estimate_, elapsed_between(step_start, step_end));
        if (finished) return true;
        // Tested after a step, so even a zero budget makes progress. The estimate lives in the
        // preparation and carries over to the next slice.
        if (next_step_overruns(elapsed_between(slice_start, step_end), preparation.step_estimate_, budget)) {
            return false;
        }
    }
}

core::Result<SessionContent> finish_manifest_preparation(ManifestPreparation preparation) {
    if (preparation.error_) return core::fail(core::invalid_data(*preparation.error_));
    if (preparation.index_ != preparation.content_.manifest.entries.size()) {
        return core::fail(core::invalid_data("incomplete content preparation"));
    }
    // Objects that no entry names stayed in `objects` throughout; the merge puts the passed nodes
    // back beside them without copying.
    preparation.content_.objects.merge(preparation.passed_);
    return std::move(preparation.content_);
}

// A key found in both lists resolves to `entries`. The returned span views the object held by
// `content`, so it must not outlive that object.
core::Result<std::span<const std::uint8_t>> required_artifact_bytes(const SessionContent& content,
                                                                   std::string_view key) {
    const std::string wanted(key);
    const defs::Reference* ref = nullptr;
    if (const auto e = content.manifest.entries.find(wanted); e != content.manifest.entries.end()) {
        ref = &e->second;
    } else if (const auto p = content.manifest.published.find(wanted); p != content.manifest.published.end()) {
        ref = &p->second;
    } else {
        return core::fail(core::invalid_data("missing required artifact: " + wanted));
    }
    const auto found = content.objects.find(ref->hash);
    if (found == content.objects.end() || !found->second) {
        return core::fail(core::invalid_data("required artifact " + wanted + " unavailable"));
    }
    const std::span<const std::uint8_t> bytes(*found->second);
    // The length is compared first, so a mismatch there skips the hashing.
    if (bytes.size() != ref->bytes || crypto::sha256(bytes) != ref->hash) {
        return core::fail(core::invalid_data("artifact " + wanted + " failed SHA-256 verification"));
    }
    return bytes;
}

}  // namespace tovek::assets
