/*
 * Takes the client from its arguments to an exit status. Control passes from run_main to run,
 * which returns early for the help text or a headless smoke test, and otherwise builds the
 * session, event loop, server browser and App and gives control to the loop until it ends. Errors
 * travel back as results, and run_main alone turns them into a printed line and status 1. The
 * App's services point at objects on run's stack, such as the settings store, so those must be
 * declared before the App in order to outlive it.
 */
#include "client/app/run.hpp"

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "assets/object_cache.hpp"
#include "client/app/app.hpp"
#include "client/app/app_parts.hpp"
#include "client/parts/app_services.hpp"
#include "client/shell/command_line.hpp"
#include "ui/settings_policy.hpp"
#include "client/presentation/presentation_preparation.hpp"
#include "transport/address_text.hpp"
#include "client/frame/scene_renderer.hpp"
#include "client/smoke/smoke_session.hpp"
#include "frontend/browser/coordinator_directories.hpp"
#include "net/session/log_line.hpp"
#include "platform/os/paths.hpp"
#include "platform/window/sdl_event_loop.hpp"
#include "ui/native_text.hpp"

namespace tovek::client {

// Keeps the outputs by address, and wraps surface creation in a callable so that a caller of run
// can supply another renderer factory.
RunServices default_run_services() {
    return RunServices{&standard_output(), &standard_error(),
                       [](const std::shared_ptr<window::Window>& window) { return create_presentation_surface(window); }};
}

// Both outputs are used without a null check, though RunServices starts them as null, so a caller
// that builds its own must set them.
core::Status<> run(std::span<const std::string_view> args, const RunServices& services) {
    ui::SettingsStore settings_store = ui::SettingsStore::from_environment();
    const auto report = [&](std::string_view line) { services.err->line(line); };
    const settings::Settings first = settings_store.load_settings(report);
    // The file's values go in as the parser's defaults. That is why fps, sensitivity and volume
    // can later be copied from the options without asking whether each was given; only the name is
    // optional and tested.
    const CommandLineDefaults defaults{first.fps.frames_per_second, first.sensitivity, first.master, assets::default_cache_dir()};
    auto parsed = parse_command_line(args, defaults);
    if (!parsed) return core::fail(parsed.error());
    if (std::holds_alternative<HelpShown>(*parsed)) {
        // The usage text's lines, each written with its line break.
        std::string_view usage = kUsageText;
        // Every line of the text, the last one included, must end in a line break. For "a\nb\n"
        // the loop prints a, then b, and stops on the empty rest. A tail without a break would
        // give npos, and npos + 1 wraps to 0, so nothing would be removed and the loop would not
        // end.
        while (!usage.empty()) {
            const std::size_t end = usage.find('\n');
            services.out->line(usage.substr(0, end));
            usage.remove_prefix(end + 1);
        }
        return core::ok_unit;
    }
    CommandLine options = std::get<CommandLine>(std::move(*parsed));

    // The smoke tests return before the event loop and the App are made. If both flags are set,
    // the large test runs.
    if (options.headless_large_smoke || options.headless_smoke) {
        const auto server = transport::parse_socket_address(options.connect);
        if (!server) return core::fail(core::other_error("invalid socket address syntax"));
        const SmokeEnvironment env = session_smoke_environment(*services.out);
        return options.headless_large_smoke ? run_headless_large_smoke(env, *server) : run_headless_smoke(env, *server);
    }
    if (options.diagnostics) {
        services.err->line(options.cache ? "content cache: " + options.cache->string() : "content cache: disabled");
    }

    auto session = ClientSession::offline();
    if (!session) return core::fail(session.error());

    window::EventLoopBuilder builder;
    window::MessageHook hook;
    // The hook has to be filled before the builder takes it by move. The returned pointer goes to
    // the App.
    std::shared_ptr<NativeText> native_text = ui::install_native_text_hook(hook);
    builder.set_message_hook(std::move(hook));
    auto loop = builder.build();
    if (!loop) return core::fail(loop.error());

    // The file read once: a bad one is reported once.
    settings::Settings settings = first;
    // Copied before the command line's values are written over the record, so that the store can
    // compare the two. With sensitivity 1.0 in the file and 2.0 as the option, loaded holds 1.0
    // and settings holds 2.0.
    const settings::Settings loaded = settings;
    settings.fps.frames_per_second = options.fps;
    settings.sensitivity = options.sensitivity;
    settings.master = options.volume;
    if (options.name) settings.name = *options.name;
    // The command line's values hold for this run only: saves made during it
    // (the interface's, content installation's) keep them out of the file.
    settings_store.keep_out_of_saves(ui::RunOverrides{loaded, settings});

    // Kept apart because options is moved into the App, while this flag is still needed after the
    // loop ends.
    const bool diagnostics = options.diagnostics;
    // Public lists come from the configured coordinators' directories.
    frontend::BrowserServices browser_services;
    browser_services.lines = [err = services.err](std::string_view line) { err->line(line); };
    browser_services.directories = frontend::coordinator_directory_source();
    auto browser = frontend::ServerBrowser::load(os::profile_dir(), settings.coordinators, std::move(browser_services));
    ReleaseCheck release_check = spawn_release_check();
    AppServices app_services;
    app_services.clock = &os::system_clock();
    app_services.renderer_factory = services.renderer_factory;
    app_services.errors = services.err;
    app_services.settings_store = &settings_store;
    // Holds the store by reference, which stays valid because the store is declared before the App
    // and destroyed after it. A clock before the epoch is passed on as 0.
    app_services.save_settings = [&settings_store](const settings::Settings& record) {
        const auto now = os::system_clock().now_wall().time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
        return settings_store.save(record, seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds));
    };
    // Sessions' content becomes what the client draws and plays; the asset
    // lines go to standard error escaped, as server text.
    app_services.prepare_content =
        presentation_preparation_factory(os::system_clock(), world::loading_ledger(), net::standard_error_sink());
    App app(AppParts{std::move(*session), std::move(native_text), std::move(settings), std::move(options),
                     std::move(browser), std::move(release_check)},
            std::move(app_services));
    // A failure of the loop itself returns here without a summary. A fatal error recorded by the
    // application is returned only after the summary and the timing have been printed.
    if (auto ran = (*loop)->run_app(app); !ran) return core::fail(ran.error());

    services.out->line(app.summary_line());
    if (diagnostics) {
        app.print_timing(*services.err);
    }
    if (app.fatal_error()) return core::fail(core::other_error(*app.fatal_error()));
    return core::ok_unit;
}

int run_main(int argc, char** argv) {
    // A closed pipe on standard output or error must not end the client.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string_view> args;
    // Starts at 1 to skip the program name. The views point into argv, which stays in place while
    // run uses them.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const RunServices services = default_run_services();
    if (auto result = run(args, services); !result) {
        // The text may quote what a server or the command line gave.
        services.err->line("tovek: " + net::escape_log_text(result.error().text()));
        return 1;
    }
    return 0;
}

}  // namespace tovek::client
