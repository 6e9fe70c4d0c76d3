#include "net/content/content_resolution.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "assets/manifest/manifest_admission.hpp"
#include "assets/step_estimate.hpp"
#include "core/numeric.hpp"
#include "defs/client_components.hpp"
#include "defs/client_held_bytes.hpp"

namespace tovek::net {
namespace {

using assets::elapsed_between;
using std::chrono::nanoseconds;
using Outcome = core::Result<std::optional<protocol::ManifestChunkRequest>>;

core::Error resolution_error(std::string text) { return core::other_error(std::move(text)); }

// Grows `charge` to n bytes on a fresh measure of the machine: the room of
// reservations released before (the manifest's checks', a bound given back)
// comes back to the ledger only when it measures again.
core::Status<> grow_measured(world::LoadingLedger& ledger, world::LoadingReservation& charge, std::uint64_t n) {
    if (auto refreshed = ledger.refresh(); !refreshed.ok()) return core::fail(std::move(refreshed).error());
    return charge.grow_to(n);
}

// Calls visit(key, reference) for each artifact the session requires, in
// key order from `from` on, until it returns false: the manifest's entries
// and the published artifacts named by `planned` (which take the place of
// an entry of the same key). The composition check guarantees they are
// published.
template <class Visit>
void visit_requirements(const defs::SessionManifest& manifest, const std::set<std::string>& planned,
                        const std::string& from, Visit visit) {
    auto entry = manifest.entries.lower_bound(from);
    auto key = planned.lower_bound(from);
    while (entry != manifest.entries.end() || key != planned.end()) {
        if (key != planned.end() && (entry == manifest.entries.end() || *key <= entry->first)) {
            if (entry != manifest.entries.end() && entry->first == *key) ++entry;
            if (!visit(*key, manifest.published.at(*key))) return;
            ++key;
        } else {
            if (!visit(entry->first, entry->second)) return;
            ++entry;
        }
    }
}

// A tree node of one of the tables below: the value and the node's three
// links and colour.
template <class T>
constexpr std::uint64_t kNodeBytes = sizeof(T) + 4 * sizeof(void*);

// "client.{k}" or "client-declaration.{k}", made at its exact length so
// that what it holds outside itself is known before it is made.
std::string published_key(std::string_view prefix, std::size_t k) {
    const std::string digits = std::to_string(k);
    std::array<char, 64> text{};
    std::copy(prefix.begin(), prefix.end(), text.begin());
    std::copy(digits.begin(), digits.end(), text.begin() + static_cast<std::ptrdiff_t>(prefix.size()));
    return std::string(text.data(), prefix.size() + digits.size());
}

constexpr std::string_view kCodePrefix = "client.";
constexpr std::string_view kDeclarationPrefix = "client-declaration.";

// What the two published keys of client k hold in a set of keys.
std::uint64_t published_key_bytes(std::size_t k) {
    const std::uint64_t digits = std::to_string(k).size();
    std::uint64_t bytes = 0;
    for (const std::string_view prefix : {kCodePrefix, kDeclarationPrefix}) {
        const std::uint64_t length = prefix.size() + digits;
        bytes += kNodeBytes<std::string> + (length > std::string().capacity() ? length + 1 : 0);
    }
    return bytes;
}

}  // namespace

core::Result<SessionContentResolution> SessionContentResolution::create(const assets::ContentHash& manifest_hash,
                                                                        std::uint64_t manifest_length,
                                                                        std::optional<assets::ObjectCache> cache,
                                                                        os::MonotonicTime now,
                                                                        std::shared_ptr<ClientModResolver> client_mods,
                                                                        const ContentServices& services) {
    SessionContentResolution resolution;
    resolution.services_ = services;
    resolution.cache_ = std::move(cache);
    resolution.client_mods_ = client_mods ? std::move(client_mods) : std::make_shared<NoApprovedClientMods>();
    TOVEK_TRY(ContentReceipt receipt, ContentReceipt::create(manifest_hash, manifest_length,
                                                             resolution.cache_ ? &*resolution.cache_ : nullptr, now,
                                                             services));
    resolution.receipt_.emplace(std::move(receipt));
    resolution.label_ = std::string(kManifestLabel);
    resolution.total_bytes_ = manifest_length;
    resolution.started_ = now;
    return resolution;
}

bool SessionContentResolution::accept_chunk(const assets::ContentHash& hash, std::uint32_t index,
                                            std::span<const std::uint8_t> bytes, os::MonotonicTime now) {
    return receipt_ && receipt_->accept_chunk(hash, index, bytes, now);
}

Outcome SessionContentResolution::resolve_session_content(std::uint64_t session_id, os::MonotonicTime now,
                                                          ProviderPool& pool, nanoseconds budget) {
    const os::MonotonicTime call_start = services_.clock->now_monotonic();
    auto remaining = [&] { return budget - std::min(budget, elapsed_between(call_start, services_.clock->now_monotonic())); };
    if (elapsed_between(started_, now) > kContentLoadingBudget) {
        return core::fail(resolution_error("session content exceeded five-minute loading budget"));
    }

    if (preparation_) {
        auto slice = assets::run_manifest_preparation_slice(*preparation_, budget);
        if (!slice.ok()) return core::fail(resolution_error(slice.error().message()));
        if (!*slice) return std::nullopt;
        auto finished = assets::finish_manifest_preparation(std::move(*preparation_));
        preparation_.reset();
        if (!finished.ok()) return core::fail(resolution_error(finished.error().message()));
        content_.emplace(std::move(finished).value());
        ready_ = true;
        return std::nullopt;
    }
    if (!receipt_) return std::nullopt;

    if (receipt_->cache_read_pending()) {
        assets::CachePoll poll = receipt_->poll_cache_read();
        if (poll.state == assets::CachePollState::Pending) return std::nullopt;
        receipt_->drop_cache_read();
        if (poll.state == assets::CachePollState::Ready) {
            if (auto filled = receipt_->fill(std::move(poll.bytes)); !filled.ok()) {
                return core::fail(resolution_error(filled.error().message()));
            }
            receipt_->set_from_cache();
        }
    }

    if (receipt_->received_count() == 0) {
        if (budget > nanoseconds(0) && remaining() == nanoseconds(0)) return std::nullopt;
        ProviderFetch fetched = fetch_from_providers(now, pool, remaining());
        switch (fetched.state) {
            case ProviderFetch::State::Pending:
                // Time spent with the providers never counts as a stall.
                receipt_->set_last_progress(now);
                return std::nullopt;
            case ProviderFetch::State::Ready:
                // The pool fetched under this receipt's charge.
                if (auto filled = receipt_->fill(std::move(fetched.bytes), FilledCharge::Receipt); !filled.ok()) {
                    return core::fail(resolution_error(filled.error().message()));
                }
                receipt_->set_last_progress(now);
                break;
            case ProviderFetch::State::Unavailable: break;
        }
    }

    if (!receipt_->complete() && elapsed_between(receipt_->last_progress(), now) > kContentStallLimit) {
        return core::fail(resolution_error("required artifact " + label_ + " unavailable: no progress for 10 seconds"));
    }

    if (receipt_->complete()) {
        receipt_->set_last_progress(now);
        if (budget > nanoseconds(0) && remaining() == nanoseconds(0)) return std::nullopt;
        auto verified = receipt_->finish(remaining());
        if (!verified.ok()) return core::fail(resolution_error("required artifact " + label_ + " failed SHA-256 verification"));
        if (!*verified) return std::nullopt;
        ContentReceipt receipt = std::move(*receipt_);
        receipt_.reset();
        const assets::ContentHash hash = receipt.hash();
        const bool from_cache = receipt.from_cache();
        auto bytes = std::move(receipt).take();
        if (!bytes.ok()) return core::fail(resolution_error(bytes.error().message()));
        TOVEK_TRY_STATUS(complete_object(hash, std::move(bytes).value(), from_cache));
        TOVEK_TRY_STATUS(select_next_object(now));
        return std::nullopt;
    }

    if (auto request = receipt_->window().plan(receipt_->first_missing(), receipt_->received(), now)) {
        return std::optional(protocol::ManifestChunkRequest{session_id, receipt_->hash(), request->base, request->mask});
    }
    return std::nullopt;
}

ProviderFetch SessionContentResolution::fetch_from_providers(os::MonotonicTime now, ProviderPool& pool,
                                                            nanoseconds budget) {
    if (!provider_turn_) {
        // Fixed when the object is first asked for, so that a provider
        // cannot move its own deadline by being slow.
        const os::MonotonicTime budget_end = started_ + kContentLoadingBudget;
        const nanoseconds left = budget_end > now ? nanoseconds(budget_end - now) : nanoseconds(0);
        const nanoseconds share = provider_time_ < kProvidersShare ? kProvidersShare - provider_time_ : nanoseconds(0);
        provider_turn_ = ProviderTurn{now, now + std::min(left / 2, share)};
    }
    ProviderTurn& turn = *provider_turn_;
    ProviderFetch fetched{ProviderFetch::State::Unavailable, nullptr};
    if (!turn.counted && turn.finish_by > turn.since) {
        fetched = pool.fetch(receipt_->hash(), receipt_->length(), receipt_->length(), budget, turn.finish_by);
    }
    if (fetched.state != ProviderFetch::State::Pending && !turn.counted) {
        provider_time_ += elapsed_between(turn.since, now);
        turn.counted = true;
    }
    return fetched;
}

core::Status<> SessionContentResolution::complete_object(const assets::ContentHash& hash, assets::SharedBytes bytes,
                                                         bool from_cache) {
    if (retain) retained_ = RetainedObject{hash, bytes};
    const std::uint64_t n = bytes->size();
    if (from_cache) {
        ++cached_objects_;
    } else {
        downloaded_bytes_ += n;
        if (cache_) {
            auto queued = assets::submit_cache_write(*cache_, hash, bytes, services_.worker());
            if (!queued.ok() && queued.error().kind() != core::ErrorKind::WouldBlock) {
                services_.lines().write_line("cache write skipped: " + queued.error().text());
            }
        }
    }
    completed_bytes_ += n;
    if (!content_) return admit_manifest(std::move(bytes));
    content_->objects.insert_or_assign(hash, std::move(bytes));
    return core::ok_unit;
}

core::Status<> SessionContentResolution::admit_manifest(assets::SharedBytes bytes) {
    auto admitted = assets::parse_session_manifest(*bytes, *services_.ledger);
    if (!admitted.ok()) return core::fail(resolution_error("invalid session manifest: " + admitted.error().message()));
    // Read in place: the session keeps the manifest (and its ledger charge),
    // not a copy of its clients.
    const std::vector<defs::Component>& clients = admitted->manifest.clients;

    auto local = client_mods_->load_local_client_mods(clients);
    if (!local.ok()) return core::fail(resolution_error(local.error().message()));
    // The plan copies some of these components: at most all of them is
    // reserved before it is made, with the tables that order them while it
    // is made and the tables of what the session then requires (the
    // planned ids, their published keys, the lengths by hash), which grow
    // with the manifest; then, the bound given back, what the plan and the
    // keys hold once they are known.
    const defs::SessionManifest& manifest = admitted->manifest;
    using Lengths = std::map<assets::ContentHash, std::uint64_t>;
    std::uint64_t key_bound = 0;
    for (std::size_t k = 0; k < clients.size(); ++k) key_bound += published_key_bytes(k);
    const std::uint64_t requirement_tables = core::saturating_add(
        core::saturating_add(
            core::saturating_mul<std::uint64_t>(clients.size() + local->components.size(),
                                                kNodeBytes<std::string_view>),
            core::saturating_mul<std::uint64_t>(manifest.entries.size() + 2 * clients.size(),
                                                kNodeBytes<Lengths::value_type>)),
        key_bound);
    world::LoadingReservation plan_charge(*services_.ledger);
    if (auto reserved = grow_measured(*services_.ledger, plan_charge,
                                      core::saturating_add(defs::held_bytes(clients) + defs::held_bytes(local->components) +
                                                               defs::ordering_bytes(clients, local->components),
                                                           requirement_tables));
        !reserved.ok()) {
        return core::fail(resolution_error(reserved.error().message()));
    }
    auto plan = client_mods_->assign_client_panels(clients, local->components);
    if (!plan.ok()) return core::fail(resolution_error(plan.error().message()));

    // Each planned id names at most one client (their ids are distinct), so
    // at most two keys each.
    std::set<std::string> planned_keys;
    std::uint64_t key_bytes = 0;
    {
        std::set<std::string_view> planned;
        for (const defs::Component& c : plan->components) planned.insert(c.metadata.id);
        for (std::size_t k = 0; k < clients.size(); ++k) {
            if (!planned.contains(clients[k].metadata.id)) continue;
            planned_keys.insert(published_key(kCodePrefix, k));
            planned_keys.insert(published_key(kDeclarationPrefix, k));
            key_bytes += published_key_bytes(k);
        }
    }
    {
        Lengths lengths;
        bool consistent = true;
        visit_requirements(manifest, planned_keys, {}, [&](const std::string&, const defs::Reference& ref) {
            const auto [it, fresh] = lengths.emplace(ref.hash, ref.bytes);
            consistent = fresh || it->second == ref.bytes;
            return consistent;
        });
        if (!consistent) return core::fail(resolution_error("manifest gives inconsistent lengths for an artifact hash"));
        for (const auto& [hash, length] : lengths) {
            if (!local->objects.contains(hash)) total_bytes_ += length;
        }
    }
    plan_charge.release();
    if (auto reserved = grow_measured(*services_.ledger, plan_charge, defs::held_bytes(*plan)); !reserved.ok()) {
        return core::fail(resolution_error(reserved.error().message()));
    }
    world::LoadingReservation keys_charge(*services_.ledger);
    if (auto reserved = keys_charge.grow_to(key_bytes); !reserved.ok()) {
        return core::fail(resolution_error(reserved.error().message()));
    }
    content_.emplace(assets::SessionContent{std::move(admitted->manifest), std::move(admitted->charge),
                                            std::move(local->objects)});
    client_plan_ = std::move(plan).value();
    plan_charge_ = std::move(plan_charge);
    planned_keys_ = std::move(planned_keys);
    keys_charge_ = std::move(keys_charge);
    // The local mods' declarations go when this returns, and their charge
    // with them: the plan's copies are paid for by the plan's own charge.
    return core::ok_unit;
}

core::Status<> SessionContentResolution::select_next_object(os::MonotonicTime now) {
    // Every key before the one fetched last was held then and is held now:
    // the walk goes on from there, so each key is looked at about once.
    const defs::Reference* missing = nullptr;
    visit_requirements(content_->manifest, planned_keys_, resume_key_,
                       [&](const std::string& key, const defs::Reference& ref) {
                           if (content_->objects.contains(ref.hash)) return true;
                           label_ = key;
                           resume_key_ = key;
                           missing = &ref;
                           return false;
                       });
    if (missing != nullptr) {
        provider_turn_.reset();
        auto receipt = ContentReceipt::create(missing->hash, missing->bytes, cache_ ? &*cache_ : nullptr, now, services_);
        if (!receipt.ok()) return core::fail(resolution_error(receipt.error().message()));
        receipt_.emplace(std::move(receipt).value());
        return core::ok_unit;
    }
    auto preparation = assets::start_manifest_preparation(std::move(*content_), *services_.clock, *services_.ledger);
    content_.reset();
    if (!preparation.ok()) return core::fail(resolution_error(preparation.error().message()));
    preparation_.emplace(std::move(preparation).value());
    return core::ok_unit;
}

core::Status<> SessionContentResolution::supply_from_replay(std::span<const RetainedObject> objects) {
    if (!receipt_ || receipt_->verifying()) return core::ok_unit;
    const auto found = std::lower_bound(objects.begin(), objects.end(), receipt_->hash(),
                                        [](const RetainedObject& o, const assets::ContentHash& h) { return o.hash < h; });
    if (found == objects.end() || found->hash != receipt_->hash() || !found->bytes) {
        return core::fail(resolution_error("replay is missing required content"));
    }
    if (found->bytes->size() != receipt_->length()) return core::fail(resolution_error("replay content length mismatch"));
    receipt_->drop_cache_read();
    receipt_->set_from_cache();
    if (auto filled = receipt_->fill(found->bytes); !filled.ok()) {
        return core::fail(resolution_error(filled.error().message()));
    }
    return core::ok_unit;
}

std::optional<ResolvedContent> SessionContentResolution::take_result() {
    if (!ready_ || !content_ || !client_plan_) return std::nullopt;
    ResolvedContent result{std::move(*content_), std::move(*client_plan_), std::move(plan_charge_)};
    content_.reset();
    client_plan_.reset();
    ready_ = false;
    return result;
}

}  // namespace tovek::net
