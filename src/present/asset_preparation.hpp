#pragma once
// Preparation of a session's presentation assets in time slices: the
// content's composition and identity are checked, then one manifest entry is
// handled per step (a model payload decoded and its mesh started, an audio
// payload decoded, or a key mapped to a payload already prepared), a model's
// mesh is built in bounded units across as many slices as it needs, and
// finally the presentation and weather assets are assembled. Running
// estimates decide how much fits in the time offered; leftover time is
// carried so that work longer than any slice still runs. Decode and mesh
// memory is admitted through the loading ledger first.

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "defs/definition.hpp"
#include "defs/hazards.hpp"
#include "defs/scene.hpp"
#include "defs/session_manifest.hpp"
#include "defs/weapon.hpp"
#include "defs/weather.hpp"
#include "mesh/chunk_mesh.hpp"
#include "mesh/model_geometry.hpp"
#include "net/session/log_line.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/os/clock.hpp"
#include "present/asset_roles.hpp"
#include "sim/clock.hpp"
#include "sim/duration.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::present {

// The artifact entries of the session manifest, by key.
using ContentEntries = std::map<std::string, defs::Reference>;

// The admitted session content as preparation reads it.
class PreparationContent {
public:
    virtual ~PreparationContent() = default;
    // Keys compared bytewise (the manifest's `entries`).
    virtual const ContentEntries& entries() const = 0;
    // Composition, public declarations and required artifacts, with the
    // tables the check builds reserved from `ledger` while it runs.
    virtual core::Status<> validate_composition(world::LoadingLedger& ledger) const = 0;
    // SHA-256 of the manifest's canonical form.
    virtual crypto::Sha256Digest manifest_digest() const = 0;
    // The verified payload of an entry.
    virtual core::Result<std::span<const std::uint8_t>> payload(std::string_view key) const = 0;
    // The manifest's definitions in their order, held by the content itself:
    // preparation reads the weapons among them where they are, so a manifest
    // near its cap is never copied.
    virtual std::span<const defs::Definition> definitions() const = 0;
    virtual const defs::Weather* weather() const = 0;
    virtual const defs::Environment& environment() const = 0;
    virtual std::span<const std::string> ambience_ids() const = 0;
    // The name the summary line gives the presentation.
    virtual std::string_view presentation_name() const = 0;
};

// Where decoded audio banks go (the audio engine's bank list).
class AudioBankSink {
public:
    virtual ~AudioBankSink() = default;
    // Decodes a native audio payload into a new bank, admitting its memory
    // through the loading ledger; the bank's index or the decoder's text.
    virtual core::Result<std::size_t> prepare_audio_bank(std::span<const std::uint8_t> payload) = 0;
    virtual std::uint64_t sample_count(std::size_t bank) const = 0;
};

struct PreparedModel {
    std::vector<mesh::MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
};

// Minimum, maximum, centre and half extent of a model's mesh.
struct ModelBounds {
    std::array<float, 3> min{}, max{}, centre{}, half_extent{};
    static ModelBounds of(const std::array<float, 3>& min, const std::array<float, 3>& max) noexcept;
    friend bool operator==(const ModelBounds&, const ModelBounds&) = default;
};

// The player presentation and the equipment model table, built from the
// prepared models and key maps by their owner.
struct AssemblyInput {
    std::span<const PreparedModel> models;
    const RoleMaps& roles;
    std::uint64_t buffer_limit = 0;
    world::LoadingLedger& ledger;  // pays for what the presentation holds
};
struct AssembledPresentation {
    std::size_t teams = 0;
    std::size_t weapons = 0;
    std::any player;     // the player presentation
    std::any equipment;  // the equipment model table
};
using PresentationAssembler = std::function<core::Result<AssembledPresentation>(const AssemblyInput&)>;

struct MeshExtent {
    std::array<float, 3> min{}, max{};
};
struct CentredExtent {
    std::array<float, 3> centre{};
    float largest = 0.0f;
};
// Bounds of the vertex positions; none for an empty mesh.
std::optional<MeshExtent> mesh_extent(const PreparedModel& model) noexcept;
// Whether the device can hold and draw a weather model of these counts.
bool weather_model_fits(std::uint64_t vertices, std::uint64_t indices, std::uint64_t buffer_limit) noexcept;

struct WeatherAssets {
    WeatherRoleIndices roles;
    std::optional<MeshExtent> cloud_bounds;  // with clouds, when the cloud mesh is not empty
    std::optional<CentredExtent> sun, moon;
    std::map<std::string, defs::TornadoProfile> tornadoes;
    std::map<std::string, defs::CoastalProfile> coastal;
};

struct PresentationAssets {
    std::vector<PreparedModel> models;
    std::vector<ModelBounds> model_bounds;
    std::size_t audio_banks = 0;  // held by the audio bank sink
    RoleMaps roles;
    AssembledPresentation presentation;
    std::optional<WeatherAssets> weather;
    std::vector<std::size_t> ambience;
};

class AssetPreparer {
public:
    AssetPreparer(std::shared_ptr<const PreparationContent> content, AudioBankSink& audio,
                  PresentationAssembler assemble, const crypto::Sha256Digest& admitted_digest,
                  std::uint64_t buffer_limit, world::LoadingLedger& ledger, const os::Clock& clock,
                  net::LineSink& log = net::standard_error_sink());
    AssetPreparer(AssetPreparer&&) = default;

    // Works for at most about `budget`: true once the assets are ready, the
    // recorded failure text once there is one. A zero budget does nothing.
    core::Result<bool> prepare(sim::Duration budget);
    // The finished assets, the failure, or "incomplete asset preparation".
    static core::Result<PresentationAssets> take_result(AssetPreparer&& preparer);

    sim::Duration work_time() const noexcept { return work_time_; }
    sim::Duration longest_slice() const noexcept { return longest_slice_; }
    std::uint64_t slices() const noexcept { return slices_; }
    std::uint64_t encoded_bytes() const noexcept { return encoded_bytes_; }
    std::uint64_t model_mesh_bytes() const noexcept { return model_mesh_bytes_; }
    const std::optional<std::string>& cursor() const noexcept { return cursor_; }

private:
    struct ModelJob {
        mesh::ModelGeometryBuilder builder;
        std::string key;
        crypto::Sha256Digest hash{};
        std::uint64_t payload_bytes = 0;
        std::uint64_t voxels = 0;
        std::uint64_t faces = 0;
        world::LoadingReservation reservation;
    };
    enum class MeshOutcome { SliceOver, Finished, Failed };
    // A shield weapon whose "weapon.{}.model" entry names a payload: that
    // entry's hash (held by the content) and the weapon's definition index.
    struct ShieldModel {
        const crypto::Sha256Digest* hash;
        std::size_t definition;
    };

    sim::Duration since(os::MonotonicTime t) const noexcept;
    MeshOutcome build_mesh(sim::Duration remaining);
    // One preparation step; false when it failed (error_ is set).
    bool run_step();
    bool handle_audio(const std::string& key, const defs::Reference& entry);
    bool handle_model(const std::string& key, const defs::Reference& entry);
    // Makes shield_models_ once; false when it failed (error_ is set).
    bool index_shield_models();
    void drop_shield_models() noexcept;
    bool finish_job();
    bool assemble();
    bool fail(std::string text);

    std::shared_ptr<const PreparationContent> content_;
    AudioBankSink* audio_;
    PresentationAssembler assemble_;
    crypto::Sha256Digest admitted_digest_{};
    std::uint64_t buffer_limit_ = 0;
    world::LoadingLedger* ledger_;
    const os::Clock* clock_;
    net::LineSink* log_;

    sim::CostEstimate step_estimate_;
    std::optional<ModelJob> job_;
    sim::CostEstimate unit_estimate_;
    sim::Duration unit_credit_;
    sim::Duration step_credit_;
    std::vector<PreparedModel> models_;
    std::vector<ModelBounds> model_bounds_;
    std::size_t audio_banks_ = 0;
    std::uint64_t audio_samples_ = 0;
    std::map<crypto::Sha256Digest, std::size_t> model_by_hash_, audio_by_hash_;
    RoleMaps roles_;
    std::uint64_t encoded_bytes_ = 0;
    std::uint64_t model_mesh_bytes_ = 0;
    std::optional<std::string> cursor_;
    // The shield weapons by model hash, then in definition order: made at
    // the first model decoded, paid for until every entry is handled.
    std::optional<std::vector<ShieldModel>> shield_models_;
    world::LoadingReservation shield_charge_;
    bool composition_checked_ = false;
    std::optional<PresentationAssets> result_;
    std::optional<std::string> error_;
    sim::Duration work_time_, longest_slice_;
    std::uint64_t slices_ = 0;
};

}  // namespace tovek::present
