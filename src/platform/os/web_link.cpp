/*
 * Checks the link, builds the xdg-open argument list, starts the program and waits for it to end.
 * A refused link fails before any process is started.
 */
#include "platform/os/web_link.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/os/os_error.hpp"

extern char** environ;

namespace tovek::os {

core::Result<std::vector<std::string>> web_link_command(std::string_view link) {
    if (link.empty() || link.find('\0') != std::string_view::npos || link.front() == '-')
        return core::fail(core::invalid_input("not a link that can be opened"));
    return std::vector<std::string>{"xdg-open", std::string(link)};
}

core::Result<int> launch_web_browser(std::string_view link) {
    TOVEK_TRY(std::vector<std::string> args, web_link_command(link));
    std::vector<char*> argv;
    // The pointers lead into args, which must stay unchanged until the spawn has returned.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid;
    if (const int err = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ); err != 0) {
        const core::Error e = os_error(err, "cannot start xdg-open");
        return core::fail(core::Error::with_code(e.kind(), static_cast<std::uint32_t>(err), e.message()));
    }
    int status = 0;
    // A signal handler can interrupt the wait; EINTR therefore means wait again.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return core::fail(os_error(errno, "cannot wait for xdg-open"));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Follows the shell convention for a death by signal: signal 9 gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace tovek::os
