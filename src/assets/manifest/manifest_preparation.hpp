#pragma once
// Proof, before anything is installed, that every artifact a session
// requires is present, has its declared length and SHA-256, and is well
// formed for its kind. It runs as a resumable machine in time slices (64 KiB
// of hashing or one content check per step) so hashing hundreds of
// megabytes never stalls a frame. An artifact that several entries name is
// hashed and checked once, for the first of them in key order; each later
// one takes a step (a public declaration's is its comparison with its
// module). The first failure stays recorded.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assets/manifest/session_content.hpp"
#include "core/result.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/json/charge.hpp"
#include "platform/os/clock.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::assets {

inline constexpr std::size_t kPreparationHashStep = 65'536;

class ManifestPreparation {
public:
    ManifestPreparation(ManifestPreparation&&) noexcept = default;
    ManifestPreparation& operator=(ManifestPreparation&&) noexcept = default;

    std::size_t index() const noexcept { return index_; }
    std::uint64_t offset() const noexcept { return offset_; }
    bool verified() const noexcept { return verified_; }
    std::chrono::nanoseconds step_estimate() const noexcept { return step_estimate_; }

private:
    friend core::Result<ManifestPreparation> start_manifest_preparation(SessionContent content, const os::Clock& clock,
                                                                        world::LoadingLedger& ledger);
    friend core::Result<bool> prepare_manifest_step(ManifestPreparation& preparation);
    friend core::Result<bool> run_manifest_preparation_slice(ManifestPreparation& preparation,
                                                            std::chrono::nanoseconds budget);
    friend core::Result<SessionContent> finish_manifest_preparation(ManifestPreparation preparation);

    explicit ManifestPreparation(SessionContent content);
    core::Result<bool> step_once();
    core::Result<bool> fail(std::string message);
    // Moves past the current entry (`at`), keeping its object, when given,
    // among those that passed; true once every entry passed.
    bool advance(std::map<std::string, defs::Reference>::const_iterator at,
                 std::map<ContentHash, SharedBytes>::node_type passed);

    // The entries are read in the manifest, not copied: the current one is
    // found again by its key in each step.
    std::string key_;
    std::size_t index_ = 0;
    bool verified_ = false;
    crypto::Sha256 hasher_;
    std::uint64_t offset_ = 0;
    std::optional<std::string> error_;
    std::chrono::nanoseconds step_estimate_{0};
    SessionContent content_;
    // The objects whose digest and content have passed, moved node by node
    // out of the content's map (nothing is allocated to mark them): a hash
    // that several entries name is hashed and checked once. They go back
    // when the preparation finishes.
    std::map<ContentHash, SharedBytes> passed_;
    const os::Clock* clock_ = nullptr;
    world::LoadingLedger* ledger_ = nullptr;  // charges each artifact's transient check
};

// Runs the composition check, then walks the entries in key order. What
// an artifact's check parses is reserved from `ledger` while it is held.
core::Result<ManifestPreparation> start_manifest_preparation(SessionContent content,
                                                             const os::Clock& clock = os::system_clock(),
                                                             world::LoadingLedger& ledger = world::loading_ledger());
// One unit of work; true once every artifact passed.
core::Result<bool> prepare_manifest_step(ManifestPreparation& preparation);
// Steps until finished, failed, or the next step would overrun the budget
// by the running step estimate; at least one step.
core::Result<bool> run_manifest_preparation_slice(ManifestPreparation& preparation, std::chrono::nanoseconds budget);
// The content once every entry passed; else the recorded failure or
// "incomplete content preparation".
core::Result<SessionContent> finish_manifest_preparation(ManifestPreparation preparation);

// The well-formedness check of one artifact by kind. A client mod's
// declaration is parsed under `charge` when one is given.
core::Status<> check_artifact_payload(defs::ArtifactKind kind, std::span<const std::uint8_t> bytes,
                                      json::BufferCharge* charge = nullptr);

// The verified bytes of one artifact by key, from entries or published,
// hashed whole on each call (single assets on demand).
core::Result<std::span<const std::uint8_t>> required_artifact_bytes(const SessionContent& content,
                                                                   std::string_view key);

// The index of a "mod." key: an optional "+", then decimal digits only,
// within 64 bits.
std::optional<std::uint64_t> public_declaration_index(std::string_view rest) noexcept;

}  // namespace tovek::assets
