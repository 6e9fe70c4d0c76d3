// The client-mods screen inside the application: opened through the
// interface's port, its job polled by the idle step, its rows drawn from
// the port, the settings written before a change is adopted, and a file
// dropped on the window read for review.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/app/app.hpp"
#include "client/app/app_parts.hpp"
#include "client/parts/app_services.hpp"
#include "client/parts/audio_host.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "ui/app_context.hpp"
#include "ui/input_actions.hpp"
#include "ui/input_dispatch.hpp"
#include "ui/map_view.hpp"
#include "ui/settings_policy.hpp"
#include "modhost/mod_fixture.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "ui/native_text.hpp"
#include "net/session/environment.hpp"
#include "client/presentation/renderer_port.hpp"
#include "support/client/drawn_services.hpp"
#include "support/client/null_renderer.hpp"

namespace tovek::client {
namespace {

namespace fs = std::filesystem;

// Each test drives a real App by hand, without running the loop: it acts through the front-end
// port, lets settle() carry a background job to its end, then reads title, hint and rows back. The
// App comes last among the members so that it is destroyed first, while the clock, the loop and
// the line sinks it was given still exist. The save callback holds the harness's own address, so a
// harness must stay where it was built.
struct ModsHarness {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    window::FakeEventLoop loop{&clock};
    CapturedLines errors;
    struct SessionLines final : net::LineSink {
        void write_line(std::string_view) override {}
    } session_lines;
    std::vector<Settings> saved;
    // Read at every save, so a test can make writing fail and then work again within one App.
    bool refuse_saves = false;
    std::unique_ptr<App> app;

    explicit ModsHarness(Settings settings) {
        AppServices services = tovek::test::services_drawn_by(clock, errors, tovek::test::NullRenderer{});
        services.save_settings = [this](const Settings& s) -> core::Status<> {
            // A refused save returns before the push, so `saved` holds accepted writes only. The
            // error's text is what the attention page later shows in its first row.
            if (refuse_saves) return core::fail(core::other_error("disk full"));
            saved.push_back(s);
            return core::ok_unit;
        };
        net::SessionEnvironment env;
        env.clock = &clock;
        env.lines = &session_lines;
        app = std::make_unique<App>(
            AppParts{*ClientSession::offline(env), std::make_shared<NativeText>(), std::move(settings), {}, {}, {}},
            services);
        app->resumed(loop);
    }
    // What the screen shows: its title, its status line and its rows.
    std::vector<std::string> shown() {
        ui::AppContext context = app->ui_context();
        std::vector<std::string> out{context.front_end.mods_page_title(), app->interface().hint_text};
        for (std::uint64_t i = 0; i < context.front_end.mods_row_count(); ++i) {
            const auto r = row(i);
            out.push_back(r.label + "|" + r.detail);
        }
        return out;
    }
    // Idle steps until the mod-file job has reported, which changes what the
    // screen shows (no time budget: the worker only has to end).
    void settle() {
        // The snapshot is taken before the first idle step, so call this while the job's
        // "Reading…" hint, or the page that started the job, is still showing. Any change of
        // title, hint or rows counts as the report. With no change the loop gives up after 5000
        // steps, at least five seconds of real time.
        const std::vector<std::string> before = shown();
        for (int i = 0; i < 5000 && shown() == before; ++i) {
            app->about_to_wait(loop);
            // The worker runs on real time, which the manual clock does not give it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A fatal assertion here leaves only this helper; the calling test goes on to its own
        // expectations.
        ASSERT_NE(shown(), before);
    }
    ui::ModsRowText row(std::uint64_t i) {
        // A row that does not exist reads as "(none)", so a wrong index shows up as a readable
        // mismatch.
        return app->ui_context().front_end.mods_row(i).value_or(ui::ModsRowText{"(none)", "", false});
    }
    std::pair<std::string, std::string> texts(std::uint64_t i) {
        const ui::ModsRowText r = row(i);
        return {r.label, r.detail};
    }
    void activate(std::uint64_t i, int step = 0) {
        // The selection has to be set first, because the call below is given a step but no row.
        app->interface().menu_selection = i;
        app->ui_context().front_end.cycle_mod_setting(step);
    }
};

Settings with_broken_grant() {
    Settings s = Settings::built_in();
    // One approval whose file path does not exist, which the list reports as "File unavailable".
    s.client_mods.grants = {settings::Grant{"example.d/1", "sha256:" + std::string(64, 'd'), "example.arena/1",
                                            {defs::ClientPermission::PublicMatch},
                                            std::string("/nonexistent/tovek-mod.wasm"), {}}};
    return s;
}

TEST(AppClientMods, TheScreenReadsTheLibraryAndAnApprovalIsRemovedOnlyOnceWritten) {
    ModsHarness h(with_broken_grant());
    // This one context is kept through the whole test; its settings are expected to follow the
    // App's changes, from one grant to none.
    ui::AppContext context = h.app->ui_context();
    context.front_end.open_client_mods();
    EXPECT_EQ(h.app->interface().screen, ui::Screen::ClientMods);
    EXPECT_EQ(h.app->interface().hint_text, "Reading mod descriptions\u2026");
    h.settle();
    EXPECT_EQ(h.app->interface().hint_text, "Changes apply on your next join.");
    EXPECT_EQ(context.front_end.mods_page_title(), "CLIENT MODS");
    ASSERT_EQ(context.front_end.mods_row_count(), 3u);
    EXPECT_EQ(h.texts(1), (std::pair<std::string, std::string>{"example.d/1", "File unavailable"}));

    h.activate(1);
    EXPECT_EQ(context.front_end.mods_page_title(), "example.d/1");
    EXPECT_EQ(context.front_end.mods_page_kind(), 1u);
    EXPECT_EQ(h.texts(2), (std::pair<std::string, std::string>{"Import independent WASM file\u2026", ""}));
    EXPECT_EQ(h.texts(3), (std::pair<std::string, std::string>{"Remove approval & local copy", ""}));

    // A settings file that cannot be written keeps the approval in memory.
    h.refuse_saves = true;
    // No settle() is needed: the save is tried within the call, so its failure page is there at
    // once.
    h.activate(3);
    EXPECT_EQ(context.front_end.mods_page_title(), "MOD NEEDS ATTENTION");
    EXPECT_EQ(h.row(0).label, "disk full");
    EXPECT_EQ(h.app->interface().screen, ui::Screen::ClientMods);
    // Back leads to the mod's own page, not to the list, so row 3 is again the removal when it is
    // chosen a second time.
    context.front_end.mods_back();
    EXPECT_EQ(context.front_end.mods_page_title(), "example.d/1");
    EXPECT_EQ(context.settings.client_mods.grants.size(), 1u);

    h.refuse_saves = false;
    h.activate(3);
    EXPECT_EQ(context.front_end.mods_page_title(), "CLIENT MODS");
    EXPECT_EQ(h.app->interface().hint_text, "Approval removed \u2022 active session changes on next join");
    // One entry in all: neither opening the screen nor the refused attempt recorded a save.
    ASSERT_EQ(h.saved.size(), 1u);
    EXPECT_TRUE(h.saved.front().client_mods.grants.empty());
    EXPECT_TRUE(context.settings.client_mods.grants.empty());
    // Removal has two halves. The settings are already written and the grant is gone; deleting the
    // local copy is left to the worker, whose result arrives only now.
    h.settle();
    // Without a settings folder there is no mod store to delete from: the
    // worker's failure is shown on its own page, Back returns to the list.
    EXPECT_EQ(context.front_end.mods_page_title(), "MOD NEEDS ATTENTION");
    EXPECT_EQ(h.row(0).label, "No settings directory.");
    context.front_end.mods_back();
    EXPECT_EQ(context.front_end.mods_page_title(), "CLIENT MODS");
    // Back from the list leaves for the Settings screen.
    context.front_end.mods_back();
    EXPECT_EQ(h.app->interface().screen, ui::Screen::Settings);
}

TEST(AppClientMods, AFileDroppedOnTheScreenIsReadForReview) {
    auto mod = modhost::test::make_mod(modhost::test::metadata("example.hud/1"), "i32.const 0");
    if (!mod) GTEST_SKIP() << "wat2wasm is not installed";
    // The process id keeps test processes running at the same time from sharing a file.
    const fs::path file = fs::temp_directory_path() / ("tovek-app-mods-" + std::to_string(::getpid()) + ".wasm");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is dropped on the window.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(mod->code.data()), static_cast<std::streamsize>(mod->code.size()));
    ModsHarness h(Settings::built_in());
    ui::AppContext context = h.app->ui_context();
    context.front_end.open_client_mods();
    // The library job must finish first, or its report could be taken for the end of the dropped
    // file's job.
    h.settle();
    h.app->window_event(h.loop, h.loop.window()->id(), window::DroppedFile{file.string()});
    EXPECT_EQ(h.app->interface().hint_text, "Reading client mod\u2026");
    h.settle();
    // Removed only after the job has reported, since the worker reads the file from disk.
    fs::remove(file);
    EXPECT_EQ(context.front_end.mods_page_title(), "REVIEW CLIENT MOD");
    const std::uint64_t rows = context.front_end.mods_row_count();
    bool source_shown = false;
    // The facts are searched by label, so their order and number may change. The two choices are
    // counted from the end instead: with 10 rows, approval is row 8 and Cancel row 9.
    for (std::uint64_t i = 0; i < rows; ++i) {
        const ui::ModsRowText r = h.row(i);
        // The review's facts are drawn dim: choosing them does nothing.
        source_shown = source_shown || (r.label == "Source" && r.detail == file.filename().string() && !r.has_action);
    }
    EXPECT_TRUE(source_shown);
    const ui::ModsRowText approve = h.row(rows - 2);
    EXPECT_EQ(approve.label, "Approve permissions & add");
    EXPECT_EQ(approve.detail, "Off unless required");
    EXPECT_TRUE(approve.has_action);
    EXPECT_EQ(h.row(rows - 1).label, "Cancel");
}

}  // namespace
}  // namespace tovek::client
