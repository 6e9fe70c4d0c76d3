#pragma once
// Once per run, a background worker asks the release server whether a newer
// release of the client is published. It never blocks the main thread and
// never reports an error: any failure counts as "no update".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "client/answer_channel.hpp"
#include "settings/release_manifest.hpp"

namespace tovek::client {

inline constexpr std::string_view kReleaseName = "2026.11.7.7";
// The platform key of this build in the release manifest.
inline constexpr std::string_view kPlatformKey = "linux-x64";

struct ReleaseServer {
    std::string base_url;  // "https://host[:port]", without a trailing slash
    std::optional<std::filesystem::path> ca_file;  // none: the system's authorities
};

// The release server this build was configured with.
ReleaseServer default_release_server();

// GET {base}/downloads/latest.json (5 s overall, no redirects, 16 KiB body)
// and judge the manifest. True only for a newer, well-formed release with a
// valid archive for `platform`.
bool check_latest_release(const ReleaseServer& server, const settings::ReleaseId& running, std::string_view platform);

// The body of the worker thread: checks and sends the answer.
void release_check_worker(AnswerChannel<bool>::Sender sender, const ReleaseServer& server,
                          const settings::ReleaseId& running, std::string_view platform);

struct ReleaseCheck {
    std::optional<AnswerChannel<bool>::Receiver> answer;  // none: no check running
    bool update_available = false;

    // One non-blocking look, for the idle step: an answer sets
    // update_available (it never goes back) and ends the check, as does a
    // worker that ended without answering.
    void poll();
};

// Starts the worker thread "release-check" (detached); without a thread
// the record has no receiving end.
ReleaseCheck spawn_release_check(ReleaseServer server = default_release_server());

}  // namespace tovek::client
