#pragma once
// The client-mods screens' file work, each done off the interface thread
// and reporting one result: loading the approved local copies into the mod
// library, listing a folder for the file chooser, reading a chosen file for
// review, storing an approved file in the mod store ("client-mods" beside
// the settings file, named by its SHA-256 identity) and removing a stored
// copy. The work functions run anywhere; `ModFileJob` runs one on a worker.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "defs/client_metadata.hpp"
#include "settings/client_policy.hpp"

namespace tovek::frontend {

inline constexpr std::uint64_t kModFileLimit = 1'048'576;
inline constexpr std::uint64_t kModListingLimit = 201'326'592;

// An imported file under review.
struct ModCandidate {
    std::vector<std::uint8_t> data;
    std::string hash;  // "sha256:" and 64 lower-case hex digits
    defs::ClientMetadata declaration;
    std::string label;  // the file name, invalid UTF-8 replaced
};

struct ModFolderEntry {
    std::string label;  // "/" appended for a folder
    std::filesystem::path path;
    friend bool operator==(const ModFolderEntry&, const ModFolderEntry&) = default;
};

struct ModFolderListing {
    std::filesystem::path folder;  // canonical
    std::vector<ModFolderEntry> entries;
};

// By hash text: the approved copy's declaration, or why it cannot be used.
using ModLibrary = std::map<std::string, std::variant<defs::ClientMetadata, std::string>>;

struct ModFileResult {
    enum class Kind : std::uint8_t { Loaded, Read, Stored, Removed, Listed, Failed };
    Kind kind = Kind::Failed;
    ModLibrary library;                     // Loaded
    std::optional<ModCandidate> candidate;  // Read
    ModFolderListing listing;               // Listed
    std::string text;                       // Stored: the path; Failed: the message

    static ModFileResult failed(std::string message) {
        ModFileResult r;
        r.text = std::move(message);
        return r;
    }
};

// A file's declaration from its "tovek.client/2" section, as a candidate;
// "Client mod exceeds the 1 MiB file budget." past 1 MiB, else the reader's text.
core::Result<ModCandidate> inspect_client_mod_file(std::vector<std::uint8_t> data, std::string label);

// The stored copy's path for an identity: "invalid SHA-256 identity", "No
// settings directory." without a settings file.
core::Result<std::filesystem::path> client_mod_store_path(std::string_view hash,
                                                          const std::optional<std::filesystem::path>& settings_file);

ModFileResult load_mod_library(const settings::Policy& policy);
ModFileResult list_mod_folder(const std::filesystem::path& folder);
ModFileResult read_client_mod_file(const std::filesystem::path& path);
ModFileResult store_client_mod(const std::vector<std::uint8_t>& data, std::string_view hash,
                               const std::optional<std::filesystem::path>& settings_file);
ModFileResult remove_stored_client_mod(std::string_view hash,
                                       const std::optional<std::filesystem::path>& settings_file);

// One piece of file work on its own thread; the interface thread polls it
// without waiting.
class ModFileJob {
public:
    // The work's result, or the thread's start failure as a Failed result.
    static ModFileJob start(std::function<ModFileResult()> work);

    // The result once the worker sent it; "Mod file operation stopped."
    // when the worker ended without one. The result is handed over once:
    // every later poll gives nothing, and so does a job never started.
    std::optional<ModFileResult> poll();
    bool active() const noexcept { return shared_ != nullptr; }
    ModFileJob() = default;

private:
    struct Shared;
    explicit ModFileJob(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

}  // namespace tovek::frontend
