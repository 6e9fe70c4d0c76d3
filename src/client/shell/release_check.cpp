/*
 * Fetches the release manifest on a detached thread and brings the verdict back as one bool
 * through an answer channel. The starting function leaves the receiving end in the record it
 * returns, and that record has to be polled until the answer is in. A failure on the way either
 * becomes false or leaves the record without a receiver.
 */
#include "client/shell/release_check.hpp"

#include "core/detached_thread.hpp"
#include "platform/net/https_get.hpp"

#ifndef TOVEK_RELEASE_BASE_URL
#define TOVEK_RELEASE_BASE_URL "https://releases.tovek.invalid"
#endif

namespace tovek::client {

ReleaseServer default_release_server() { return ReleaseServer{TOVEK_RELEASE_BASE_URL, std::nullopt}; }

bool check_latest_release(const ReleaseServer& server, const settings::ReleaseId& running, std::string_view platform) {
    https::Request request;
    request.url = server.base_url + "/downloads/latest.json";
    request.headers = {{"accept", "application/json"}};
    request.user_agent = "Tovek";
    request.timeout = std::chrono::milliseconds(5000);
    request.max_body = 16384;
    request.ca_file = server.ca_file;
    const auto response = https::get(request);
    if (!response.ok() || response->status != 200) return false;
    const auto manifest = settings::read_release_manifest(response->body);
    if (!manifest.ok()) return false;
    return settings::judge_release_manifest(manifest.value(), running, platform);
}

void ReleaseCheck::poll() {
    if (!answer) return;
    std::optional<bool> v;
    switch (answer->try_receive(v)) {
        case AnswerChannel<bool>::State::Empty: return;
        // Or-ing keeps an earlier true when the new answer is false.
        case AnswerChannel<bool>::State::Ready: update_available = update_available || *v; break;
        case AnswerChannel<bool>::State::Closed: break;
    }
    // Reached for an answer and for a closed channel alike; later polls then return at the first
    // line.
    answer.reset();
}

void release_check_worker(AnswerChannel<bool>::Sender sender, const ReleaseServer& server,
                          const settings::ReleaseId& running, std::string_view platform) {
    sender.send(check_latest_release(server, running, platform));
}

ReleaseCheck spawn_release_check(ReleaseServer server) {
    ReleaseCheck check;
    const auto running = settings::parse_release_id(kReleaseName);
    if (!running) return check;
    auto [sender, receiver] = AnswerChannel<bool>::make();
    auto started = core::spawn_detached(
        "release-check", [sender = std::move(sender), server = std::move(server), running = *running]() mutable {
            release_check_worker(std::move(sender), server, running, kPlatformKey);
        });
    if (!started.ok()) return check;  // no thread: no check, silently
    // Set after the thread has started, so a filled receiver means that a worker was launched.
    check.answer.emplace(std::move(receiver));
    return check;
}

}  // namespace tovek::client
