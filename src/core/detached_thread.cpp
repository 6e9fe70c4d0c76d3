/*
 * Names the calling thread, ignoring failure, and turns a failed thread start into an error with
 * its system code and text.
 */
#include "core/detached_thread.hpp"

#include <pthread.h>

namespace tovek::core {

void name_current_thread(const char* name) noexcept { (void)::pthread_setname_np(::pthread_self(), name); }

Error thread_start_error(const std::system_error& e) {
    return Error::with_code(ErrorKind::Other, static_cast<std::uint32_t>(e.code().value()), e.what());
}

}  // namespace tovek::core
