/*
 * Does the file work behind the client-mod screens: loading approved mods, listing folders, and
 * reading, storing and removing mod files. Each work function returns one ModFileResult whose kind
 * tells which field is filled, and expected failures come back as a Failed result with a message.
 * ModFileJob runs such a function on a detached thread and passes its result through a shared,
 * locked block to poll. A stored copy is found by its hash alone, through client_mod_store_path,
 * so storing and removing agree on the file.
 */
#include "frontend/mods/mod_files.hpp"

#include <algorithm>
#include <mutex>

#include "core/detached_thread.hpp"
#include "defs/client_declaration.hpp"
#include "defs/identifiers.hpp"
#include "frontend/unicode_lower.hpp"
#include "modhost/local_mods.hpp"
#include "platform/os/file_io.hpp"

namespace tovek::frontend {
namespace fs = std::filesystem;

namespace {

bool has_wasm_extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // A name that is only ".wasm" has no stem and is refused; "a.b.WASM" passes, since the last
    // dot counts and case is ignored.
    if (dot == std::string::npos || dot == 0) return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    constexpr std::string_view kWasm = "wasm";
    if (ext.size() != kWasm.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kWasm[i]) return false;
    }
    return true;
}

ModFileResult listed(ModFolderListing listing) {
    ModFileResult r;
    r.kind = ModFileResult::Kind::Listed;
    r.listing = std::move(listing);
    return r;
}

}  // namespace

core::Result<ModCandidate> inspect_client_mod_file(std::vector<std::uint8_t> data, std::string label) {
    // Checked before any parsing or hashing. A file of exactly 1,048,576 bytes is accepted.
    if (data.size() > kModFileLimit) {
        return core::fail(core::invalid_data("Client mod exceeds the 1 MiB file budget."));
    }
    auto declaration = defs::read_client_declaration(data);
    if (!declaration) return core::fail(std::move(declaration).error());
    ModCandidate c;
    // The hash must be taken before data is moved into the candidate on the next line.
    c.hash = defs::sha256_identity(std::span<const std::uint8_t>(data));
    c.data = std::move(data);
    c.declaration = std::move(declaration).value();
    c.label = std::move(label);
    return c;
}

core::Result<fs::path> client_mod_store_path(std::string_view hash, const std::optional<fs::path>& settings_file) {
    // Must come before the substr below, which skips the seven characters of "sha256:" and relies
    // on the text having that form.
    if (auto parsed = defs::parse_sha256_identity(hash); !parsed) return core::fail(std::move(parsed).error());
    // A bare file name has no parent path and is refused like a missing setting, so the store
    // never lands in the working directory.
    if (!settings_file || !settings_file->has_parent_path()) {
        return core::fail(core::other_error("No settings directory."));
    }
    // The digits come from the checked identity, never from outside text.
    return settings_file->parent_path() / "client-mods" / (std::string(hash.substr(7)) + ".wasm");
}

// A mod that cannot be used does not fail the load: its reason is stored under its hash in place
// of a declaration, and the walk goes on. If a hash came up twice, the later result would replace
// the earlier one.
ModFileResult load_mod_library(const settings::Policy& policy) {
    ModFileResult r;
    r.kind = ModFileResult::Kind::Loaded;
    modhost::ApprovedLocalMods walk = modhost::verify_approved_local_mods(policy.grants);
    while (auto item = walk.next()) {
        auto& entry = r.library[item->hash];
        if (auto* mod = std::get_if<modhost::ApprovedMod>(&item->result)) {
            entry = std::move(mod->declaration);
        } else {
            entry = std::move(std::get<std::string>(item->result));
        }
    }
    return r;
}

ModFileResult list_mod_folder(const fs::path& folder) {
    std::error_code ec;
    ModFolderListing listing;
    // Resolves links and relative parts first, so the entry paths built below do not depend on the
    // working directory. A folder that does not exist fails here.
    listing.folder = fs::canonical(folder, ec);
    if (ec) return ModFileResult::failed(ec.message());
    fs::directory_iterator it(listing.folder, ec);
    if (ec) return ModFileResult::failed(ec.message());
    struct Found {
        ModFolderEntry entry;
        bool folder = false;
        std::string key;
    };
    std::vector<Found> found;
    std::uint64_t total = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return ModFileResult::failed(ec.message());
        const fs::directory_entry& e = *it;
        const std::string name = e.path().filename().string();
        std::error_code type_ec;
        // A link to a folder is not a folder here.
        const bool is_folder = e.symlink_status(type_ec).type() == fs::file_type::directory;
        if (!is_folder && !has_wasm_extension(name)) continue;
        Found f;
        f.folder = is_folder;
        f.entry.label = valid_utf8(name);
        // Built from the raw name, not the label, so a file whose name is invalid UTF-8 can still
        // be opened.
        f.entry.path = listing.folder / e.path().filename();
        // Counts text bytes, not file sizes: "a.wasm" in "/mods" adds 6 for the label and 12 for
        // the path. The test comes before the entry is kept, so a huge folder stops early.
        total += f.entry.label.size() + f.entry.path.native().size();
        if (total > kModListingLimit) {
            return ModFileResult::failed("This folder is too large to list. Open a subfolder using its path.");
        }
        f.key = lower_case(f.entry.label);
        found.push_back(std::move(f));
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop without
    // reaching the check inside it. Without this test a partial listing would pass as complete.
    if (ec) return ModFileResult::failed(ec.message());
    // Folders come first, then names by their lower-case key. The stable sort keeps names that
    // differ only in case, such as "A.wasm" and "a.wasm", in the order the directory gave them.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.folder != b.folder) return a.folder;
        return a.key < b.key;
    });
    for (Found& f : found) {
        if (f.folder) f.entry.label += "/";
        listing.entries.push_back(std::move(f.entry));
    }
    return listed(std::move(listing));
}

ModFileResult read_client_mod_file(const fs::path& path) {
    auto bytes = modhost::read_client_mod_bytes(path, "Choose a WASM file.", "");
    if (!bytes) return ModFileResult::failed(bytes.error().message());
    // The label is only for display; the candidate's identity comes from the bytes read.
    auto candidate = inspect_client_mod_file(std::move(bytes).value(), valid_utf8(path.filename().string()));
    if (!candidate) return ModFileResult::failed(candidate.error().message());
    ModFileResult r;
    r.kind = ModFileResult::Kind::Read;
    r.candidate = std::move(candidate).value();
    return r;
}

// Takes the hash separately from the data and computes it again, so the bytes written are the ones
// the file name stands for.
ModFileResult store_client_mod(const std::vector<std::uint8_t>& data, std::string_view hash,
                               const std::optional<fs::path>& settings_file) {
    if (data.size() > kModFileLimit || defs::sha256_identity(std::span<const std::uint8_t>(data)) != hash) {
        return ModFileResult::failed("Mod changed before import.");
    }
    auto path = client_mod_store_path(hash, settings_file);
    if (!path) return ModFileResult::failed(path.error().message());
    const std::string text = path->string();
    // The path is returned as text, and valid_utf8 would alter a broken one until it no longer
    // named the file. Checked before any folder is created.
    if (valid_utf8(text) != text) return ModFileResult::failed("The mod library path must be valid UTF-8.");
    std::error_code ec;
    // A folder that already exists is not an error.
    fs::create_directories(path->parent_path(), ec);
    if (ec) return ModFileResult::failed(ec.message());
    // Written whole: a crash leaves the earlier copy or the new one.
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (auto written = os::write_file_atomic(*path, bytes); !written) {
        return ModFileResult::failed(written.error().message());
    }
    ModFileResult r;
    r.kind = ModFileResult::Kind::Stored;
    r.text = text;
    return r;
}

ModFileResult remove_stored_client_mod(std::string_view hash, const std::optional<fs::path>& settings_file) {
    auto path = client_mod_store_path(hash, settings_file);
    if (!path) return ModFileResult::failed(path.error().message());
    std::error_code ec;
    fs::remove(*path, ec);  // a copy already gone counts as removed
    if (ec) return ModFileResult::failed(ec.message());
    ModFileResult r;
    r.kind = ModFileResult::Kind::Removed;
    return r;
}

// Owned by both the job and its worker, so the job may be dropped while the work still runs. Once
// the worker has started, mutex guards the other fields.
struct ModFileJob::Shared {
    std::mutex mutex;
    std::optional<ModFileResult> result;
    bool ended = false;
    bool delivered = false;
};

ModFileJob ModFileJob::start(std::function<ModFileResult()> work) {
    auto shared = std::make_shared<Shared>();
    auto started = core::spawn_detached("mod-file-work", [shared, work = std::move(work)]() mutable {
            std::optional<ModFileResult> result;
            // The work runs without the lock, so a poll in the meantime does not wait for it.
            try {
                result = work();
            } catch (...) {
                // Out of memory and the like: the job ends without a result.
            }
            // The result and ended change under one lock, so poll cannot see the end without its
            // result.
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
            shared->ended = true;
        });
    if (!started.ok()) {
        // No worker exists in this case, so the fields are set without the lock. The failure then
        // reaches the caller through poll like any other result.
        shared->result = ModFileResult::failed("Could not start mod file work: " + started.error().text());
        shared->ended = true;
    }
    return ModFileJob(std::move(shared));
}

// shared_ stays set after the result is handed over, so active() remains true until the owner
// replaces the job.
std::optional<ModFileResult> ModFileJob::poll() {
    if (!shared_) return std::nullopt;
    std::lock_guard lock(shared_->mutex);
    if (!shared_->ended || shared_->delivered) return std::nullopt;
    // Handed over once: a later poll must not see the moved-from value.
    shared_->delivered = true;
    // Ended without a result means that the work threw.
    if (!shared_->result) return ModFileResult::failed("Mod file operation stopped.");
    std::optional<ModFileResult> out = std::move(shared_->result);
    shared_->result.reset();
    return out;
}

}  // namespace tovek::frontend
