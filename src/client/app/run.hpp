#pragma once
// The program from the command line to its exit status: settings, command
// line, the headless smoke test or the window, the application object and
// its event loop, the closing summary and the fatal error.

#include <span>
#include <string_view>

#include "client/shell/output.hpp"
#include "client/presentation/renderer_port.hpp"
#include "core/result.hpp"

namespace tovek::client {

struct RunServices {
    LineOutput* out = nullptr;  // standard output
    LineOutput* err = nullptr;  // standard error
    RendererFactory renderer_factory;
};

RunServices default_run_services();

// Success, or the error whose text main() prints after "tovek: ".
core::Status<> run(std::span<const std::string_view> args, const RunServices& services);

// The process entry's body: runs, prints a failure and returns the exit
// status.
int run_main(int argc, char** argv);

}  // namespace tovek::client
