/*
 * Prepares audio banks and model meshes in time slices, then assembles them into one result. Each
 * prepare() call spends a budget: run_step() first checks the composition, then handles one
 * content entry per step, and a new model leaves a job that build_mesh() advances until
 * finish_job() stores the mesh. Running cost estimates decide whether the next piece fits the
 * slice. Entries with equal hashes share one bank or mesh. The first error is kept and ends the
 * work, while a finished result waits for take_result().
 */
#include "present/asset_preparation.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include "assets/native_model.hpp"
#include "core/numeric.hpp"
#include "core/printed_form.hpp"
#include "core/reserve.hpp"
#include "platform/crypto/hash_hex.hpp"

namespace tovek::present {
namespace {

std::string with_key(std::string_view text, std::string_view key, std::string_view tail = {}) {
    std::string out(text);
    out += key;
    out += tail;
    return out;
}

std::string invalid_artifact(std::string_view key, const core::Error& e) {
    return "invalid artifact " + std::string(key) + ": " + e.text();
}

std::string rgb_text(const defs::Rgb& c) {
    return "[" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + "]";
}

// Gives the middle of the mesh and its longest side, none for a mesh without vertices. A box from
// (0, 0, 0) to (4, 2, 6) has centre (2, 1, 3) and largest 6.
std::optional<CentredExtent> centred(const PreparedModel& m) {
    const auto e = mesh_extent(m);
    if (!e) return std::nullopt;
    CentredExtent out;
    for (int i = 0; i < 3; ++i) {
        out.centre[i] = (e->min[i] + e->max[i]) * 0.5f;
        out.largest = std::max(out.largest, e->max[i] - e->min[i]);
    }
    return out;
}

}  // namespace

ModelBounds ModelBounds::of(const std::array<float, 3>& min, const std::array<float, 3>& max) noexcept {
    ModelBounds b;
    b.min = min;
    b.max = max;
    for (int i = 0; i < 3; ++i) {
        b.centre[i] = (min[i] + max[i]) * 0.5f;
        // Rounding can put the centre slightly nearer one end, so the larger of the two distances
        // is taken. From -1 to 3 the centre is 1 and the half extent 2.
        b.half_extent[i] = std::max(max[i] - b.centre[i], b.centre[i] - min[i]);
    }
    return b;
}

std::optional<MeshExtent> mesh_extent(const PreparedModel& model) noexcept {
    if (model.vertices.empty()) return std::nullopt;
    // Starts from a real vertex instead of zero, so a mesh away from the origin is not stretched
    // to include it.
    MeshExtent e{model.vertices[0].position, model.vertices[0].position};
    for (const mesh::MeshVertex& v : model.vertices) {
        for (int i = 0; i < 3; ++i) {
            e.min[i] = std::min(e.min[i], v.position[i]);
            e.max[i] = std::max(e.max[i], v.position[i]);
        }
    }
    return e;
}

bool weather_model_fits(std::uint64_t vertices, std::uint64_t indices, std::uint64_t buffer_limit) noexcept {
    // Counts 16 bytes per vertex and 4 per index, in 128 bits so that huge counts cannot wrap and
    // seem to fit. Each buffer is held to the limit by itself: at 268435456 bytes, 16777216
    // vertices just fit.
    const core::u128 vertex_bytes = core::u128{vertices} * 16, index_bytes = core::u128{indices} * 4;
    return vertex_bytes <= buffer_limit && index_bytes <= buffer_limit && indices < (std::uint64_t{1} << 32);
}

// Content is shared, but the audio sink, ledger, clock and log are kept as plain pointers and must
// outlive this object.
AssetPreparer::AssetPreparer(std::shared_ptr<const PreparationContent> content, AudioBankSink& audio,
                             PresentationAssembler assemble, const crypto::Sha256Digest& admitted_digest,
                             std::uint64_t buffer_limit, world::LoadingLedger& ledger, const os::Clock& clock,
                             net::LineSink& log)
    : content_(std::move(content)),
      audio_(&audio),
      assemble_(std::move(assemble)),
      admitted_digest_(admitted_digest),
      buffer_limit_(buffer_limit),
      ledger_(&ledger),
      clock_(&clock),
      log_(&log),
      shield_charge_(ledger) {}

sim::Duration AssetPreparer::since(os::MonotonicTime t) const noexcept {
    // A difference of zero or less becomes a zero duration, so the unsigned conversion never sees
    // a negative number.
    const auto ns = (clock_->now_monotonic() - t).count();
    return ns > 0 ? sim::Duration::from_nanos(static_cast<core::u128>(ns)) : sim::Duration{};
}

// Keeps only the first error, and returns false so that a failing step can end with "return
// fail(...)". The shield index and its memory charge go at once, as no further entry will be
// handled.
bool AssetPreparer::fail(std::string text) {
    if (!error_) error_ = std::move(text);
    drop_shield_models();
    return false;
}

// True means the result is ready, false that another call is needed. After a failure every later
// call returns the same error without doing work.
core::Result<bool> AssetPreparer::prepare(sim::Duration budget) {
    if (error_) return core::fail(core::invalid_data(*error_));
    if (result_) return true;
    // An empty budget neither earns credit nor counts as a slice.
    if (budget == sim::Duration{}) return false;
    const os::MonotonicTime start = clock_->now_monotonic();
    for (;;) {
        const sim::Duration remaining = sim::saturating_sub(budget, since(start));
        if (remaining == sim::Duration{}) break;
        // An unfinished mesh goes first: run_step() refuses to run while a job exists. Once the
        // mesh is finished, the rest of the slice goes to further steps.
        if (job_) {
            const MeshOutcome m = build_mesh(remaining);
            if (m == MeshOutcome::Finished) continue;
            break;
        }
        // A zero cost lets the step run at once; otherwise the estimate must fit the remaining
        // time or be covered by credit.
        const sim::Duration cost = sim::seconds_to_duration_min1(step_estimate_);
        bool allowed = cost == sim::Duration{};
        if (!allowed) {
            if (remaining >= cost) {
                allowed = true;
                step_credit_ = {};
            } else {
                // Time too short for a step is saved up, so a step dearer than the whole budget
                // still runs in the end. With a cost of 10 ms and about 4 ms left per call, credit
                // reaches 4, 8 and then 12, and the third call runs the step, overrunning its
                // slice.
                step_credit_ = sim::saturating_add(step_credit_, remaining);
                if (step_credit_ >= cost) {
                    allowed = true;
                    step_credit_ = {};
                }
            }
        }
        if (!allowed) break;
        const os::MonotonicTime step_start = clock_->now_monotonic();
        const bool ok = run_step();
        // For a model this covers reading and decoding but not meshing, which build_mesh() times
        // by the unit.
        step_estimate_.observe(since(step_start).as_seconds());
        if (!ok || result_) break;
    }
    const sim::Duration slice = since(start);
    work_time_ = sim::saturating_add(work_time_, slice);
    longest_slice_ = std::max(longest_slice_, slice);
    ++slices_;
    // Steps and mesh work report failure only by leaving error_ set, so it is read here after the
    // loop, once the slice has been counted.
    if (error_) return core::fail(core::invalid_data(*error_));
    return result_.has_value();
}

AssetPreparer::MeshOutcome AssetPreparer::build_mesh(sim::Duration remaining) {
    const os::MonotonicTime mesh_start = clock_->now_monotonic();
    for (;;) {
        const sim::Duration r = sim::saturating_sub(remaining, since(mesh_start));
        if (r == sim::Duration{}) return MeshOutcome::SliceOver;
        // Without an estimate a single unit runs as a probe, and its time sets the size of the
        // next batch.
        std::uint64_t units = 1;
        if (unit_estimate_.present) {
            const sim::Duration cost = sim::seconds_to_duration_min1(unit_estimate_);
            if (r >= cost) {
                // Fills the remaining time with as many units as the estimate allows: 5 ms left at
                // 2 microseconds a unit gives 2500.
                const core::u128 n = r.total_nanos() / cost.total_nanos();
                units = n > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                                      : static_cast<std::uint64_t>(n);
                unit_credit_ = {};
            } else {
                // Works like the step credit in prepare(): a unit too dear for one slice is paid
                // for over several.
                unit_credit_ = sim::saturating_add(unit_credit_, r);
                if (unit_credit_ < cost) return MeshOutcome::SliceOver;
                unit_credit_ = {};
            }
        }
        const os::MonotonicTime t0 = clock_->now_monotonic();
        auto step = job_->builder.step(units);
        const sim::Duration elapsed = since(t0);
        if (!step) {
            fail(step.error().text());
            return MeshOutcome::Failed;
        }
        if (step->complete) return finish_job() ? MeshOutcome::Finished : MeshOutcome::Failed;
        if (step->stage_changed) {
            // The cost of a unit in one stage says little about the next, so the estimate is
            // dropped and the new stage starts with a probe. The batch that crossed the boundary
            // is not observed either.
            unit_estimate_ = {};
            unit_credit_ = {};
        } else if (step->steps > 0) {
            // The branch condition keeps a batch that reports no steps from dividing by zero.
            unit_estimate_.observe(elapsed.as_seconds() / static_cast<double>(step->steps));
        }
    }
}

bool AssetPreparer::run_step() {
    // The check is a step of its own and has to pass before any payload is read. The digest
    // comparison ties the content to the identity given at construction.
    if (!composition_checked_) {
        if (auto s = content_->validate_composition(*ledger_); !s) return fail(s.error().text());
        if (content_->manifest_digest() != admitted_digest_) {
            return fail("content preparation differs from admitted identity");
        }
        composition_checked_ = true;
        return true;
    }
    if (job_) return fail("model preparation is already in progress");
    const ContentEntries& entries = content_->entries();
    // Progress is kept as the last handled key and not as an iterator: after "b" the next step
    // finds the first key greater than "b". With no cursor it starts at the beginning.
    const auto it = cursor_ ? entries.upper_bound(*cursor_) : entries.begin();
    if (it == entries.end()) {
        // No model is left to compare with a shield, so the index gives back its charge before the
        // assembler draws on the ledger.
        drop_shield_models();
        return assemble();
    }
    const auto& [key, entry] = *it;
    bool ok = true;
    switch (entry.kind) {
        case defs::ArtifactKind::Audio: ok = handle_audio(key, entry); break;
        case defs::ArtifactKind::Model: ok = handle_model(key, entry); break;
        // Other kinds need no preparation here; the cursor simply moves past them.
        default: break;
    }
    // For a model the cursor moves when the mesh job starts, not when it ends. The open job keeps
    // the next entry from being taken before then.
    if (ok) cursor_ = key;
    return ok;
}

bool AssetPreparer::handle_audio(const std::string& key, const defs::Reference& entry) {
    // Identical audio under another key reuses the bank, so only the role is added; the payload is
    // not read, counted or logged again.
    if (const auto found = audio_by_hash_.find(entry.hash); found != audio_by_hash_.end()) {
        roles_.audio.insert_or_assign(key, found->second);
        return true;
    }
    auto payload = content_->payload(key);
    if (!payload) return fail(payload.error().text());
    auto bank = audio_->prepare_audio_bank(*payload);
    if (!bank) return fail(invalid_artifact(key, bank.error()));
    audio_by_hash_.emplace(entry.hash, *bank);
    // Banks are numbered from zero, so the count is the highest index plus one.
    audio_banks_ = std::max(audio_banks_, *bank + 1);
    const std::uint64_t samples = audio_->sample_count(*bank);
    audio_samples_ = core::saturating_add(audio_samples_, samples);
    encoded_bytes_ = core::saturating_add<std::uint64_t>(encoded_bytes_, payload->size());
    roles_.audio.insert_or_assign(key, *bank);
    log_->write_line("native audio " + key + ": samples=" + std::to_string(samples) +
                     " bytes=" + std::to_string(payload->size()) + " sha256=" + crypto::hash_hex(entry.hash));
    return true;
}

bool AssetPreparer::handle_model(const std::string& key, const defs::Reference& entry) {
    if (const auto found = model_by_hash_.find(entry.hash); found != model_by_hash_.end()) {
        roles_.models.insert_or_assign(key, found->second);
        return true;
    }
    auto payload = content_->payload(key);
    if (!payload) return fail(payload.error().text());
    // The lengths alone give the decoded size, so memory can be reserved before the decoder
    // allocates it.
    const auto decode_size = assets::check_native_model_lengths(*payload);
    if (!decode_size) return fail(invalid_artifact(key, decode_size.error()));
    const std::uint64_t d = *decode_size;
    if (auto headroom = ledger_->refresh(); !headroom) return fail(headroom.error().text());
    world::LoadingReservation reservation(*ledger_);
    if (!reservation.grow_to(d)) {
        return fail(with_key("not enough memory to decode model ", key, " (" + std::to_string(d) + " bytes)"));
    }
    auto model = assets::decode_native_model(*payload);
    if (!model) return fail(invalid_artifact(key, model.error()));
    // A shield's model must be the opaque filled slab of the shield's bounds.
    if (!index_shield_models()) return false;
    // Compares hashes only, so the definition index 0 in the search key has no effect. The range
    // holds every shield weapon that uses this model.
    const auto [first, last] = std::equal_range(
        shield_models_->begin(), shield_models_->end(), ShieldModel{&entry.hash, 0},
        [](const ShieldModel& a, const ShieldModel& b) { return *a.hash < *b.hash; });
    std::optional<bool> shell;  // the same for every box: walked at most once
    for (auto s = first; s != last; ++s) {
        // The pointer and the shield are used without a test because index_shield_models() lists
        // only shield weapons.
        const defs::WeaponDef& w = *defs::payload_if<defs::WeaponDef>(content_->definitions()[s->definition]);
        // The box differs from weapon to weapon and is compared each time. The walk over the shell
        // waits until a box has matched.
        bool slab = assets::model_box_matches(*model, assets::ModelBox{w.shield->bounds.min, w.shield->bounds.max});
        if (slab) {
            if (!shell) shell = assets::is_filled_slab_shell(*model);
            slab = *shell;
        }
        if (!slab) return fail("shield model for " + w.id + " does not match its opaque filled slab");
    }
    std::uint64_t faces = 0;
    // Each voxel's faces are a bit mask, so a mask with three bits set adds three faces.
    for (const assets::ModelVoxel& v : model->voxels) faces += static_cast<std::uint64_t>(std::popcount(v.faces));
    // Voxels and faces are counted before the next statement moves the model into the builder.
    const std::uint64_t voxels = model->voxels.size();
    mesh::ModelGeometryBuilder builder = mesh::ModelGeometryBuilder::start(std::move(*model));
    std::uint64_t p = 0;
    // The decoded model and the builder's memory count together, and grow_to() is given the new
    // total: 1000 bytes decoded and an estimate of 3000 ask for 4000.
    if (__builtin_add_overflow(d, builder.memory_estimate(), &p)) return fail("model preparation allocation overflow");
    if (!reservation.grow_to(p)) {
        return fail(with_key("not enough memory to prepare model ", key, " (" + std::to_string(p) + " bytes)"));
    }
    // The reservation moves into the job, so it stays held across slices until finish_job()
    // releases it.
    job_.emplace(ModelJob{std::move(builder), key, entry.hash, payload->size(), voxels, faces, std::move(reservation)});
    // Unit costs measured on the previous model are not carried over to this one.
    unit_estimate_ = {};
    unit_credit_ = {};
    return true;
}

bool AssetPreparer::index_shield_models() {
    if (shield_models_) return true;
    // One walk of the definitions for the whole preparation instead of one
    // per distinct model: each shield weapon with a model entry, by that
    // entry's hash and then in definition order.
    const std::span<const defs::Definition> definitions = content_->definitions();
    // Counted first so that the charge and the reserve cover the whole index before it is filled.
    // Shields without a model entry make this an upper bound.
    std::uint64_t shields = 0;
    for (const defs::Definition& d : definitions) {
        const auto* weapon = defs::payload_if<defs::WeaponDef>(d);
        if (weapon != nullptr && weapon->shield) ++shields;
    }
    if (auto charged = shield_charge_.grow_to(core::saturating_mul<std::uint64_t>(shields, sizeof(ShieldModel)));
        !charged) {
        return fail(charged.error().text());
    }
    std::vector<ShieldModel> index;
    if (!core::try_reserve(index, static_cast<std::size_t>(shields))) {
        return fail("insufficient memory for shield models");
    }
    const ContentEntries& entries = content_->entries();
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const auto* weapon = defs::payload_if<defs::WeaponDef>(definitions[i]);
        if (weapon == nullptr || !weapon->shield) continue;
        const auto e = entries.find(weapon_role(weapon->id, "model"));
        // Stores a pointer to the hash inside the content's entries, which content_ keeps alive
        // for as long as the index exists.
        if (e != entries.end()) index.push_back({&e->second.hash, i});
    }
    // Sorting by hash puts equal hashes side by side, as the equal_range in handle_model() needs.
    // Definition order within a hash makes a mismatch name the earliest weapon.
    std::sort(index.begin(), index.end(), [](const ShieldModel& a, const ShieldModel& b) {
        return *a.hash != *b.hash ? *a.hash < *b.hash : a.definition < b.definition;
    });
    shield_models_ = std::move(index);
    return true;
}

// Frees the index before giving back its charge. An empty optional also means "not built", so a
// later call to index_shield_models() would build it again.
void AssetPreparer::drop_shield_models() noexcept {
    shield_models_.reset();
    shield_charge_.release();
}

bool AssetPreparer::finish_job() {
    // Takes the job out and clears the member first, so no job is left behind on any return,
    // failed ones included.
    ModelJob job = std::move(*job_);
    job_.reset();
    auto geometry = std::move(job.builder).finish();
    if (!geometry) return fail(geometry.error().text());
    // Room in both vectors is secured before either grows. The two pushes below then keep them
    // equally long, as one index serves a model and its bounds.
    if (!core::try_reserve_one_more(models_)) return fail("insufficient memory for model collection");
    if (!core::try_reserve_one_more(model_bounds_)) return fail("insufficient memory for model bounds");
    PreparedModel prepared{std::move(geometry->mesh.vertices), std::move(geometry->mesh.indices)};
    // For example, 24 vertices and 36 indices make 384 + 144 = 528 bytes.
    const std::uint64_t mesh_bytes = prepared.vertices.size() * 16 + prepared.indices.size() * 4;
    model_mesh_bytes_ = core::saturating_add(model_mesh_bytes_, mesh_bytes);
    encoded_bytes_ = core::saturating_add(encoded_bytes_, job.payload_bytes);
    log_->write_line("native model " + job.key + ": voxels=" + std::to_string(job.voxels) +
                     " faces=" + std::to_string(job.faces) + " bytes=" + std::to_string(job.payload_bytes) +
                     " mesh_bytes=" + std::to_string(mesh_bytes) + " sha256=" + crypto::hash_hex(job.hash));
    const std::size_t index = models_.size();
    models_.push_back(std::move(prepared));
    model_bounds_.push_back(ModelBounds::of(geometry->min, geometry->max));
    model_by_hash_.emplace(job.hash, index);
    roles_.models.insert_or_assign(job.key, index);
    job.reservation.release();
    return true;
}

bool AssetPreparer::assemble() {
    // The assembler is handed models_ and roles_ themselves, so it has to run before they are
    // moved into the result.
    auto presentation = assemble_(AssemblyInput{models_, roles_, buffer_limit_, *ledger_});
    if (!presentation) return fail(presentation.error().text());
    std::optional<WeatherAssets> weather;
    // Content without weather skips this block and leaves the result's weather empty.
    if (const defs::Weather* w = content_->weather()) {
        auto roles = resolve_weather_roles(*w, roles_);
        if (!roles) return fail(roles.error().text());
        WeatherAssets assets;
        assets.roles = std::move(*roles);
        // Collects every model the weather roles name, so that one loop can check them all. A
        // model used twice is merely checked twice.
        std::vector<std::size_t> used;
        for (const auto& [name, t] : assets.roles.tornadoes) used.insert(used.end(), {t.cloud, t.dust, t.supercell});
        for (const auto& m : {assets.roles.drop, assets.roles.splash, assets.roles.lightning, assets.roles.cloud,
                              assets.roles.sun, assets.roles.moon}) {
            if (m) used.push_back(*m);
        }
        for (const std::size_t m : used) {
            if (!weather_model_fits(models_[m].vertices.size(), models_[m].indices.size(), buffer_limit_)) {
                return fail("weather model exceeds device buffer or draw range");
            }
        }
        if (assets.roles.cloud) assets.cloud_bounds = mesh_extent(models_[*assets.roles.cloud]);
        if (assets.roles.sun) assets.sun = centred(models_[*assets.roles.sun]);
        if (assets.roles.moon) assets.moon = centred(models_[*assets.roles.moon]);
        assets.tornadoes = w->tornadoes;
        assets.coastal = w->coastal;
        weather = std::move(assets);
    }
    const defs::Environment& env = content_->environment();
    log_->write_line("environment sky=" + rgb_text(env.sky) + " horizon=" + rgb_text(env.horizon) +
                     " fog_start=" + core::printed(env.fog_start) + " fog_end=" + core::printed(env.fog_end) +
                     " render_distance=" + core::printed(env.render_distance));
    log_->write_line("presentation=" + std::string(content_->presentation_name()) +
                     " teams=" + std::to_string(presentation->teams) +
                     " weapons=" + std::to_string(presentation->weapons) +
                     " assets loaded=" + std::to_string(models_.size() + audio_banks_) +
                     " encoded_bytes=" + std::to_string(encoded_bytes_) +
                     " model_mesh_bytes=" + std::to_string(model_mesh_bytes_) +
                     " audio_pcm_bytes=" + std::to_string(core::saturating_mul<std::uint64_t>(audio_samples_, 2)));
    // Reads roles_, so this too has to come before the moves below.
    auto ambience = resolve_ambience_roles(content_->ambience_ids(), roles_);
    if (!ambience) return fail(ambience.error().text());
    PresentationAssets out;
    out.models = std::move(models_);
    out.model_bounds = std::move(model_bounds_);
    out.audio_banks = audio_banks_;
    out.roles = std::move(roles_);
    out.presentation = std::move(*presentation);
    out.weather = std::move(weather);
    out.ambience = std::move(*ambience);
    // Set last, after everything that can fail, so a result is present only when the whole
    // assembly succeeded.
    result_ = std::move(out);
    return true;
}

// Call it once, after prepare() has returned true: the assets are moved out of the preparer.
// Before that it returns the stored error, or reports the preparation as incomplete.
core::Result<PresentationAssets> AssetPreparer::take_result(AssetPreparer&& preparer) {
    if (preparer.result_) return std::move(*preparer.result_);
    if (preparer.error_) return core::fail(core::invalid_data(*preparer.error_));
    return core::fail(core::invalid_data("incomplete asset preparation"));
}

}  // namespace tovek::present
