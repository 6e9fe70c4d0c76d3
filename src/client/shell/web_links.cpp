/*
 * Decides which text is a web link, finds links inside messages and hands one to the desktop's
 * browser. The finder cuts out candidates generously, trims their ends and then lets the strict
 * link test decide, so both agree on what a link is. Opening runs on a detached worker that
 * answers through a channel, which the caller looks at later without waiting.
 */
#include "client/shell/web_links.hpp"

#include <cstring>

#include "core/detached_thread.hpp"
#include "defs/utf8.hpp"
#include "platform/os/web_link.hpp"

namespace tovek::client {
namespace {

// Besides white space, this covers the C0 and C1 controls with DEL, the bidirectional embeddings
// and overrides (202A to 202E) and the isolates (2066 to 2069).
bool refused_in_link(char32_t c) {
    return defs::utf8::is_white_space(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == U'\\' || c == U'"';
}

// The link's own white-space list: the Unicode White_Space property.
bool ends_candidate(char32_t c) { return defs::utf8::is_white_space(c) || c == U'"' || c == U'<' || c == U'>'; }

std::size_t count(std::string_view s, char c) {
    std::size_t n = 0;
    for (char x : s) n += x == c ? 1 : 0;
    return n;
}

core::Status<> browser_failure(std::uint64_t code) {
    return core::fail(core::other_error("Could not open browser (system error " + std::to_string(code) + ")."));
}

}  // namespace

bool is_web_link(std::string_view text) {
    std::size_t scheme = 0;
    if (text.rfind("https://", 0) == 0)
        scheme = 8;
    else if (text.rfind("http://", 0) == 0)
        scheme = 7;
    else
        return false;
    if (text.size() <= 7) return false;
    const std::string_view rest = text.substr(scheme);
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty() || host.find('@') != std::string_view::npos) return false;
    for (std::size_t at = 0; at < text.size();) {
        const auto d = defs::utf8::decode(text, at);
        // A byte that is no UTF-8 character is no link either.
        if (!d.valid || refused_in_link(d.cp)) return false;
        at += d.size;
    }
    return true;
}

std::vector<ByteRange> find_web_links(std::string_view text) {
    std::vector<ByteRange> links;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t https = text.find("https://", pos);
        const std::size_t http = text.find("http://", pos);
        // npos is the largest value, so the minimum picks whichever scheme was found, and npos
        // remains only when neither was.
        const std::size_t start = std::min(https, http);
        if (start == std::string_view::npos) break;
        std::size_t end = start;
        while (end < text.size()) {
            const auto d = defs::utf8::decode(text, end);
            // Invalid bytes do not end a candidate; they stay inside it and make the final link
            // test refuse it.
            if (d.valid && ends_candidate(d.cp)) break;
            end += d.size;
        }
        for (bool trimmed = true; trimmed && end > start;) {
            trimmed = false;
            const std::string_view c = text.substr(start, end - start);
            const char last = c.back();
            if (last == ',' || last == '.' || last == '!' || last == ';' || last == '?') {
                --end;
                trimmed = true;
                continue;
            }
            for (const auto& [open, close] : {std::pair{'(', ')'}, std::pair{'[', ']'}, std::pair{'{', '}'}}) {
                if (last == close && count(c, close) > count(c, open)) {
                    --end;
                    trimmed = true;
                    break;
                }
            }
        }
        if (is_web_link(text.substr(start, end - start))) links.push_back({start, end});
        // Moves at least past the shorter scheme, so the search advances even after a refused
        // candidate.
        pos = std::max(end, start + 7);
    }
    return links;
}

std::vector<ui::TextSpan> message_links(std::string_view text) {
    std::vector<ui::TextSpan> spans;
    for (const ByteRange& r : find_web_links(text)) spans.push_back({r.start, r.end});
    return spans;
}

WebLinkAnswer launch_web_link(std::string_view link) {
    const auto status = os::launch_web_browser(link);
    if (!status.ok()) return browser_failure(status.error().code().value_or(0));
    if (*status != 0) return browser_failure(static_cast<std::uint64_t>(*status));
    return core::ok_unit;
}

void web_link_worker(AnswerChannel<WebLinkAnswer>::Sender sender, std::string_view link) {
    sender.send(launch_web_link(link));
}

std::variant<AnswerChannel<WebLinkAnswer>::Receiver, std::string> open_web_link(std::string_view text) {
    if (!is_web_link(text)) return std::string("This is not a web link.");
    auto [sender, receiver] = AnswerChannel<WebLinkAnswer>::make();
    // The text is copied into the closure because the detached worker can outlive the caller's
    // view.
    auto started = core::spawn_detached("open-web-link", [sender = std::move(sender), link = std::string(text)]() mutable {
        web_link_worker(std::move(sender), link);
    });
    if (!started.ok()) {
        return "Could not open browser: " + std::string(std::strerror(static_cast<int>(started.error().code().value_or(0))));
    }
    return std::move(receiver);
}

std::optional<std::string> collect_web_link_answer(std::optional<AnswerChannel<WebLinkAnswer>::Receiver>& pending) {
    if (!pending) return std::nullopt;
    std::optional<WebLinkAnswer> answer;
    const auto state = pending->try_receive(answer);
    if (state == AnswerChannel<WebLinkAnswer>::State::Empty) return std::nullopt;
    // Dropped for an answer and for a closed channel; the answer was already moved to a local, so
    // it can still be read below.
    pending.reset();
    if (state == AnswerChannel<WebLinkAnswer>::State::Ready && !answer->ok()) return answer->error().text();
    return std::nullopt;
}

}  // namespace tovek::client
