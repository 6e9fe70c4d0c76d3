/*
 * Builds the one session that the join scenarios serve, and the content resolution a client uses
 * to fetch it. The payloads are made first, then hashed and measured into the served description,
 * and stored under those hashes for the server to hand out. On the client side the resolver
 * accepts only this manifest's hash and starts a resolution, which is driven by repeated steps:
 * each may ask for chunks, and arriving chunks are fed back between steps. Once the manifest and
 * the artifact are both complete, the fixture's own definitions are handed over, once.
 */
#include "net/loopback/join_fixtures.hpp"

#include <atomic>

#include "assets/object_cache.hpp"
#include "defs/definition.hpp"
#include "map/document_sections.hpp"
#include "map/native_encoder.hpp"
#include "map/snapshot_builder.hpp"
#include "map/typed_sections.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/json/writer.hpp"

namespace tovek::test {

namespace {

using Hash = std::array<std::uint8_t, 32>;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// The text must be a valid section of type T, since the result is dereferenced without looking for
// an error.
template <class T>
T read_section(std::string_view text) {
    return std::move(*map::check_typed_map_section<T>(bytes_of(text)));
}

// One text serves both the manifest, which embeds it verbatim, and the map description, which
// holds it parsed. They have to describe the same scene: a session ends when the map's scene
// differs from the manifest's.
constexpr std::string_view kScene =
    R"({"atmosphere":{"sky":[90,140,250],"horizon":[200,210,220],"light":0.75,"fog_start":8.0,"fog_end":96.0,)"
    R"("render_distance":128.0,"acoustics":{"propagation":true,"sound_speed":343.0,"reflection_range":40.0,)"
    R"("echo_gain":0.5,"reverb_gain":0.25,"decay_seconds":1.5,"damping_hz":8000.0}},"ambience":{}})";

// Shared by the encoded world, the snapshot and the served description, so the three agree on the
// world's size.
constexpr world::WorldBounds kBounds{{0, 0, 0}, {64, 64, 64}};

net::SessionContent fixture_content(const defs::Scene& scene) {
    net::SessionContent c;
    defs::HumanoidDef humanoid;
    humanoid.id = "humanoid.default";
    humanoid.label = "Humanoid";
    c.definitions.emplace_back(std::move(humanoid));
    defs::MovementDef movement;
    movement.id = "movement.default";
    movement.label = "Movement";
    c.definitions.emplace_back(std::move(movement));
    c.definitions.emplace_back(defs::TeamDef{"team.red", "Red", {}});
    defs::WeaponDef rifle;
    rifle.id = "weapon.rifle";
    rifle.label = "Rifle";
    c.definitions.emplace_back(defs::Box<defs::WeaponDef>(std::move(rifle)));
    c.scene = scene;
    return c;
}

// Names the artifact by the file name made from its hash, so the artifact's bytes must be final
// before this runs. Changing them changes the manifest and its hash too.
std::vector<std::uint8_t> manifest_text(const net::SessionContent& content, const Hash& artifact) {
    std::string out;
    json::Sink sink = json::Sink::into(out);
    json::Writer w(sink);
    w.begin_object();
    w.key("artifacts");
    w.begin_array();
    w.string(assets::object_file_name(artifact));
    w.end_array();
    w.key("definitions");
    w.begin_array();
    for (const auto& d : content.definitions) defs::write(w, d);
    w.end_array();
    w.key("scene");
    w.raw_value(kScene);
    w.end_object();
    return bytes_of(out);
}

std::vector<std::uint8_t> description_payload(const defs::Scene& scene) {
    auto world = world::World::create(kBounds);
    (void)world->set_materials({world::Material{"stone"}});
    map::MapDocument document;
    document.info = read_section<defs::Info>(
        R"({"name":"floor","title":"Floor","description":"","authors":[],"license":null,"origins":[]})");
    document.scene = scene;
    // The encoder takes the world over, so the sections below are built against `encoder->world()`
    // and no longer against the local.
    auto encoder = map::NativeMapEncoder::create(std::move(*world), map::PayloadKind::MapDescription);
    auto builder = map::begin_document_sections(encoder->world(), std::move(document), 1ull << 30,
                                                world::loading_ledger());
    encoder->attach_document(std::move(*builder));
    // Each call does part of the encoding and returns true when it is done, so the loop needs no
    // body. Only then may the payload be finished.
    while (!map::encode_native_map(*encoder, 64)) {
    }
    return std::move(*map::finish_native_map(std::move(*encoder)));
}

std::vector<std::uint8_t> snapshot_payload() {
    map::test::SnapshotBuilder b;
    b.bounds = kBounds;
    b.interest = world::TerrainBox{{0, 0, 0}, {64, 64, 64}};
    // One page with a solid floor at y = 0.
    b.add_page({0, 0, 0}, map::test::page_payload(16, 32, 16, [](std::uint64_t i) {
        // Cells are numbered along x, then y, then z: i = 16 is y = 1 and stays empty, while i =
        // 512 is y = 0 of the next z row and is solid.
        const std::uint64_t y = (i / 16) % 32;
        return y == 0 ? world::Voxel{0x03'80'80'80u, 0} : world::Voxel{};
    }, false));
    return b.build();
}

JoinFixture build() {
    JoinFixture f;
    const auto scene = read_section<defs::Scene>(kScene);
    f.content = fixture_content(scene);
    f.artifact = bytes_of("artifact: the floor's colours, one line of text as an opaque object");
    // At 1,500 bytes the artifact takes two chunks of 1,024, so fetching it covers a short last
    // chunk as well.
    f.artifact.resize(1500, '.');
    const Hash artifact_hash = crypto::sha256(f.artifact);
    f.manifest = manifest_text(f.content, artifact_hash);
    f.description = description_payload(scene);
    f.snapshot = snapshot_payload();

    auto& d = f.served.description;
    d.capacity = 16;
    d.session = 4242;
    d.social_epoch = 1;
    d.epoch = 7;
    d.revision = 7;
    d.world_min = kBounds.min;
    d.world_max = kBounds.max;
    d.interest_max = {64, 64, 64};
    // Lengths and hashes are taken from the finished payloads; altering a payload after this point
    // would leave the description naming bytes that are not served.
    d.description_length = static_cast<std::uint32_t>(f.description.size());
    d.description_hash = crypto::sha256(f.description);
    d.snapshot_length = static_cast<std::uint32_t>(f.snapshot.size());
    d.snapshot_hash = crypto::sha256(f.snapshot);
    d.manifest_hash = crypto::sha256(f.manifest);
    d.manifest_length = static_cast<std::uint32_t>(f.manifest.size());
    d.body.position = world::Position{{32, 1, 32}, {0.5f, 0.0f, 0.5f}};
    d.body.grounded = true;
    // Every object is filed under its own hash, the key by which the description and the chunk
    // requests name it.
    for (const auto* object : {&f.manifest, &f.artifact, &f.description, &f.snapshot}) {
        f.served.objects[crypto::sha256(*object)] = *object;
    }
    f.served.objective.session = d.session;
    f.served.objective.epoch = d.epoch;
    // One entry in each list, for the single team the content defines.
    f.served.objective.record.teams.resize(1);
    f.served.objective.anchor_present.assign(1, false);
    f.served.objective.flag_present.assign(1, false);
    auto& s = f.served.state;
    s.session = d.session;
    s.epoch = d.epoch;
    s.revision = 7;
    s.revision_floor = 7;
    s.in_play = true;
    // The first state repeats the body of the description, so both put the player in the same
    // place.
    s.own_body = d.body;
    s.combat = protocol::CombatState::initial(1);
    return f;
}

// Fetches each object in turn: from the cache, else 32 chunks per request
// with a retry after a quiet quarter second; verifies and caches it.
class FixtureResolution final : public net::ContentResolution {
public:
    // Keeps a reference to the fixture, which must outlive the resolution, and its own copy of the
    // cache. A null pointer and an empty optional both mean no cache. `objects_` and `lengths_`
    // are parallel, with the manifest first.
    FixtureResolution(const JoinFixture& f, const std::optional<assets::ObjectCache>* cache) : fixture_(f) {
        if (cache != nullptr && *cache) cache_ = **cache;
        objects_.push_back(crypto::sha256(f.manifest));
        objects_.push_back(crypto::sha256(f.artifact));
        lengths_ = {f.manifest.size(), f.artifact.size()};
    }

    bool accept_manifest_chunk(const protocol::ManifestChunk& chunk, os::MonotonicTime) override {
        // `manifest_hash` carries the hash of whichever object is being fetched, the artifact
        // included. Chunks of an object already finished are refused here.
        if (index_ >= objects_.size() || chunk.manifest_hash != objects_[index_]) return false;
        const std::uint64_t offset = std::uint64_t{chunk.chunk} * 1024;
        // The offset test comes first because it also keeps the index into `have_` in range: for
        // 1,500 bytes chunk 1 starts at 1,024 and passes, chunk 2 at 2,048 does not. Before a step
        // has set up the buffer every chunk is refused, and so is a duplicate.
        if (offset >= buffer_.size() || have_[chunk.chunk]) return false;
        std::copy(chunk.data.begin(), chunk.data.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset));
        have_[chunk.chunk] = true;
        return true;
    }
    net::ContentProgress progress() const override { return {}; }

    // Returns a request to send, an error, or neither while it waits or when all is done. Objects
    // that are cached or complete are passed in the same call, so one step can finish several.
    net::ContentStep step(std::uint64_t session, os::MonotonicTime now, std::chrono::nanoseconds) override {
        while (index_ < objects_.size()) {
            // An empty buffer means this object has not been started, so the cache is asked once
            // per object and not on every step.
            if (buffer_.empty()) {
                std::atomic<bool> cancelled{false};
                if (cache_) {
                    if (auto cached = assets::read_cached_object(cache_->root(), objects_[index_], lengths_[index_],
                                                                 cancelled)) {
                        ++resolved_.cached_objects;
                        ++index_;
                        continue;
                    }
                }
                buffer_.assign(lengths_[index_], 0);
                // Rounds up to whole chunks: 1,500 bytes give 2, and exactly 1,024 give 1.
                have_.assign((lengths_[index_] + 1023) / 1024, false);
            }
            const auto missing = std::find(have_.begin(), have_.end(), false);
            if (missing == have_.end()) {
                if (crypto::sha256(buffer_) != objects_[index_]) return {std::nullopt, std::string("content mismatch")};
                // A failed cache write is ignored: the object is already verified, and the join
                // does not depend on storing it.
                if (cache_) (void)assets::write_verified_object(*cache_, objects_[index_], buffer_);
                resolved_.downloaded_bytes += buffer_.size();
                // Emptying the buffer marks the next object as not started, and resetting `asked_`
                // lets its first request go out without waiting for the retry time.
                buffer_.clear();
                asked_ = false;
                ++index_;
                continue;
            }
            // The time runs from the last request, and arriving chunks do not extend it. A
            // completed object never reaches this test, so it does not wait.
            if (asked_ && now - asked_at_ < std::chrono::milliseconds(250)) return {};
            const auto first = static_cast<std::uint32_t>(missing - have_.begin());
            std::uint32_t mask = 0;
            // Bit j asks for chunk `first + j`. With two chunks and none received the mask is 3
            // from chunk 0; once chunk 0 is there it is 1 from chunk 1.
            for (std::uint32_t j = 0; j < 32 && first + j < have_.size(); ++j) {
                if (!have_[first + j]) mask |= 1u << j;
            }
            asked_ = true;
            asked_at_ = now;
            return {protocol::ManifestChunkRequest{session, objects_[index_], first, mask}, std::nullopt};
        }
        return {};
    }

    // Gives nothing until every object is resolved, and nothing again after the first success,
    // because the result is moved out. The content is copied from the fixture; the fetched
    // manifest is verified by its hash but not parsed.
    std::optional<net::InstallableContent> take_resolved() override {
        if (index_ < objects_.size() || taken_) return std::nullopt;
        taken_ = true;
        resolved_.content = fixture_.content;
        return std::move(resolved_);
    }

private:
    const JoinFixture& fixture_;
    std::optional<assets::ObjectCache> cache_;
    std::vector<Hash> objects_;
    std::vector<std::uint64_t> lengths_;
    // The object being resolved; equal to `objects_.size()` once all are done.
    std::size_t index_ = 0;
    std::vector<std::uint8_t> buffer_;
    // One flag for each 1,024-byte chunk of `buffer_`, resized together with it.
    std::vector<bool> have_;
    bool asked_ = false;
    os::MonotonicTime asked_at_{};
    bool taken_ = false;
    net::InstallableContent resolved_;
};

}  // namespace

// Built on the first call and then shared by all callers, so the references that resolutions keep
// stay valid.
const JoinFixture& join_fixture() {
    static const JoinFixture fixture = build();
    return fixture;
}

net::ContentResolver fixture_resolver() {
    return [](const net::ContentRequest& request) -> core::Result<std::unique_ptr<net::ContentResolution>> {
        const auto& f = join_fixture();
        if (request.manifest != crypto::sha256(f.manifest)) {
            return core::fail(core::Error(core::ErrorKind::Other, "unknown session manifest"));
        }
        return std::unique_ptr<net::ContentResolution>(std::make_unique<FixtureResolution>(f, request.cache));
    };
}

}  // namespace tovek::test
