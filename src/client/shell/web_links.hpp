#pragma once
// Web links in chat and feed messages: which text counts as a link, where
// links sit inside a message, and opening one in the desktop's browser from
// a short-lived worker, so the event loop never waits for it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/answer_channel.hpp"
#include "core/result.hpp"
#include "ui/message_ring.hpp"

namespace tovek::client {

struct ByteRange {
    std::size_t start = 0;  // inclusive
    std::size_t end = 0;    // exclusive
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// "https://" or "http://" (lower case) and a host without "@"; no white
// space, control or bidirectional-control character, backslash or double
// quote anywhere.
bool is_web_link(std::string_view text);

// The links of a message in text order, without trailing sentence
// punctuation and unbalanced closing brackets.
std::vector<ByteRange> find_web_links(std::string_view text);
// The same links as the message rings keep them with each line.
std::vector<ui::TextSpan> message_links(std::string_view text);

// The browser's answer: nothing, or the failure text shown in the feed.
using WebLinkAnswer = core::Status<>;

// Starts the worker "open-web-link" and answers its channel, or a failure
// text at once ("This is not a web link.", "Could not open browser: {}").
std::variant<AnswerChannel<WebLinkAnswer>::Receiver, std::string> open_web_link(std::string_view text);

// Looks once, without waiting, at a pending request: its answer drops it,
// and a failure comes back as the text for the feed. Still open, or none
// pending: nothing. A worker that ended without answering drops it too.
std::optional<std::string> collect_web_link_answer(std::optional<AnswerChannel<WebLinkAnswer>::Receiver>& pending);

// The body of the worker thread: launches the browser and sends the answer.
void web_link_worker(AnswerChannel<WebLinkAnswer>::Sender sender, std::string_view link);

// Hands the link to the desktop's browser (xdg-open, no shell between);
// blocks until the launcher ends. "Could not open browser (system error
// {})." with the errno when it cannot start, or with its exit status.
WebLinkAnswer launch_web_link(std::string_view link);

}  // namespace tovek::client
