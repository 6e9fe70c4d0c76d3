/*
 * Reads client mod files from disk, proves their bytes against the SHA-256 in the grant, and
 * parses the declaration from those same bytes. Loading for a session walks a stack that starts
 * with the selected local grants and gains a grant for each dependency the session lacks, under
 * one byte budget and one ledger charge; the first failure ends the whole load. The approval walk
 * takes one grant per call instead and turns a failure into that item's error text, so a bad file
 * does not stop the ones after it.
 */
#include "modhost/local_mods.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "defs/client_declaration.hpp"
#include "defs/client_mod_checks.hpp"
#include "defs/json/ledger_charge.hpp"
#include "platform/os/unique_fd.hpp"
#include "settings/client_policy_checks.hpp"

namespace tovek::modhost {
namespace {

core::Error refused(std::string text) { return core::Error(core::ErrorKind::InvalidData, std::move(text)); }
core::Error system_error(int error) { return core::Error(core::ErrorKind::Other, std::strerror(error)); }

}  // namespace

core::Result<std::vector<std::uint8_t>> read_client_mod_bytes(const std::filesystem::path& path,
                                                              std::string_view not_a_file,
                                                              std::string_view open_prefix) {
    // A link is refused rather than followed, and a FIFO must not block the
    // reading thread.
    os::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        // O_NOFOLLOW makes a link at the end of the path fail with ELOOP, so it gets the same text
        // as a folder or a FIFO rather than the system's.
        if (errno == ELOOP) return core::fail(refused(std::string(not_a_file)));
        return core::fail(core::Error(core::ErrorKind::Other, std::string(open_prefix) + std::strerror(errno)));
    }
    struct stat st;
    // The type is asked of the open descriptor, not of the path, so the file tested is the file
    // read even if the path is replaced in between.
    if (::fstat(fd.get(), &st) != 0) return core::fail(system_error(errno));
    if (!S_ISREG(st.st_mode)) return core::fail(refused(std::string(not_a_file)));
    // One byte past the limit is enough to tell a file of exactly 1,048,576 bytes, which passes,
    // from a longer one, which is refused, without reading the rest of it.
    const std::uint64_t limit = kLocalModFileLimit + 1;
    std::vector<std::uint8_t> out;
    // The reported size is just a hint for the reservation, capped so that a huge file cannot
    // claim more memory than the limit. The file may change while it is read, so the loop counts
    // the bytes it really gets.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(std::max<off_t>(st.st_size, 0)), limit)));
    std::uint8_t chunk[65536];
    while (out.size() < limit) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, limit - out.size()));
        const ssize_t n = ::read(fd.get(), chunk, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return core::fail(system_error(errno));
        }
        if (n == 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    if (out.size() > kLocalModFileLimit) return core::fail(refused("native asset exceeds size limit"));
    return out;
}

core::Result<std::vector<std::uint8_t>> read_local_client_mod(const settings::Grant& grant) {
    if (!grant.local) return core::fail(refused("no local mod provider"));
    return read_client_mod_bytes(*grant.local, "local client provider is not a file",
                                 "local client mod " + grant.id + ": ");
}

core::Result<LocalClientMods> load_local_client_mods(const settings::Policy& policy,
                                                     const std::vector<defs::Component>& session,
                                                     world::LoadingLedger& ledger) {
    TOVEK_TRY_STATUS(settings::validate_client_policy(policy));
    std::vector<const settings::Grant*> stack;
    for (const settings::Grant& g : policy.grants) {
        if (g.local && policy.selected.contains(g.hash)) stack.push_back(&g);
    }
    const auto session_with = [&](const std::string& id) -> const defs::Component* {
        for (const defs::Component& c : session) {
            if (c.metadata.id == id) return &c;
        }
        return nullptr;
    };
    LocalClientMods result;
    defs::LedgerCharge charge(ledger);
    std::set<std::string> taken;
    std::uint64_t total = 0;
    while (!stack.empty()) {
        const settings::Grant& g = *stack.back();
        stack.pop_back();
        // A mod reached twice, say through two mods that share a dependency, is loaded once. This
        // also ends the walk when dependencies form a cycle.
        if (!taken.insert(g.hash).second) continue;
        auto bytes = read_local_client_mod(g);
        if (!bytes.ok()) return core::fail(std::move(bytes).error());
        // Checked before parsing, so the declaration parser sees no bytes that differ from what
        // the grant names.
        if (defs::sha256_identity(std::span<const std::uint8_t>(*bytes)) != g.hash) {
            return core::fail(refused("local client mod " + g.id + " failed SHA-256 verification"));
        }
        // At 1 MiB a file, 192 full-size mods fit the budget exactly and one more byte is refused.
        if (total + bytes->size() > kLocalModsByteBudget) {
            return core::fail(refused("local client artifact byte budget exceeded"));
        }
        total += bytes->size();
        auto metadata = defs::read_client_declaration(*bytes, &charge);
        if (!metadata.ok()) return core::fail(std::move(metadata).error());
        auto config = defs::validate_client_config(metadata->config, g.config);
        if (!config.ok()) return core::fail(std::move(config).error());
        defs::Component c{g.hash, std::move(metadata).value(), false, std::nullopt, std::move(config).value()};
        TOVEK_TRY_STATUS(settings::grant_covers(policy.grants, c));
        for (const std::string& dependency : c.metadata.dependencies) {
            if (session_with(dependency) != nullptr) continue;
            std::vector<const settings::Grant*> candidates;
            for (const settings::Grant& d : policy.grants) {
                if (d.id == dependency && d.local) candidates.push_back(&d);
            }
            std::vector<const settings::Grant*> selected;
            for (const settings::Grant* d : candidates) {
                if (policy.selected.contains(d->hash)) selected.push_back(d);
            }
            // Grants may share an id under different hashes, and the selected ones outrank the
            // rest. Two granted and one selected gives the selected one; a single unselected grant
            // is accepted; two selected, two granted with none selected, or no local grant at all
            // refuses the load.
            if (!selected.empty()) candidates = selected;
            if (candidates.size() != 1) {
                return core::fail(refused("local dependency " + dependency + " needs one independently selected identity"));
            }
            stack.push_back(candidates.front());
        }
        auto digest = defs::parse_sha256_identity(g.hash);
        if (!digest.ok()) return core::fail(std::move(digest).error());
        // The bytes are stored before the session is consulted, so a mod the session already
        // provides still adds its code here, though not a component.
        result.objects.insert_or_assign(*digest, std::move(bytes).value());
        if (const defs::Component* same = session_with(c.metadata.id)) {
            if (same->hash != c.hash || !(same->metadata == c.metadata)) {
                return core::fail(refused("local mod conflicts with the session component identity"));
            }
            continue;
        }
        result.components.push_back(std::move(c));
    }
    result.charge = std::move(charge).take();
    return result;
}

std::optional<ApprovedFileItem> ApprovedLocalMods::next() {
    while (at_ < grants_.size() && !grants_[at_].local) ++at_;
    if (at_ >= grants_.size()) return std::nullopt;
    // The position moves on before the file is read, so a mod that fails is reported once and the
    // next call goes on to the following grant.
    const settings::Grant& grant = grants_[at_++];
    ApprovedFileItem item{grant.hash, std::string{}};
    // The hash and the declaration come from the same bytes: the file is
    // read once.
    auto content = read_local_client_mod(grant);
    if (!content) {
        item.result = content.error().text();
        return item;
    }
    if (defs::sha256_identity(std::span<const std::uint8_t>(*content)) != grant.hash) {
        item.result = std::string(kModHashChanged);
        return item;
    }
    defs::LedgerCharge charge(*ledger_);
    auto declaration = defs::read_client_declaration(*content, &charge);
    if (!declaration) {
        item.result = declaration.error().text();
        return item;
    }
    if (declaration->id != grant.id || declaration->contract != grant.contract) {
        item.result = std::string(kModIdentityChanged);
        return item;
    }
    item.result = ApprovedMod{std::move(*declaration), std::move(*content), std::move(charge).take()};
    return item;
}

}  // namespace tovek::modhost
