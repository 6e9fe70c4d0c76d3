#pragma once
// Background work that nobody joins: the thread owns what it needs and
// reports through its own channel. One place names it and turns a failed
// start into an error instead of an exception.
#include <system_error>
#include <thread>
#include <utility>

#include "core/result.hpp"

namespace tovek::core {

// Names the calling thread. Linux allows 15 bytes; a name that does not fit
// leaves the thread unnamed, which is no reason to stop its work.
void name_current_thread(const char* name) noexcept;

// The error for a thread that could not start: the system's text, with its
// error number as the code.
Error thread_start_error(const std::system_error& e);

// Runs `body` on a new detached thread named `name` (a string literal: the
// thread reads it after this returns). When the thread cannot start, `body`
// is destroyed unrun and the error is returned.
template <class Body>
Status<> spawn_detached(const char* name, Body&& body) {
    try {
        std::thread([name, body = std::forward<Body>(body)]() mutable {
            name_current_thread(name);
            body();
        }).detach();
    } catch (const std::system_error& e) {
        return fail(thread_start_error(e));
    }
    return ok_unit;
}

}  // namespace tovek::core
