// The whole program in this process, on the display that xvfb-run gives the
// window-labelled copy of these tests; without a display they skip.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/run.hpp"
#include "client/scene_renderer.hpp"

namespace tovek::client {
namespace {

TEST(WindowedRun, ARefusedGraphicsDeviceEndsAfterTheSummaryAndLeavesAFaultRecord) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tovek-fault-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(dir);
    const auto settings = dir / "profile" / "settings.json";  // the folder does not exist yet
    ::setenv("TOVEK_SETTINGS", settings.c_str(), 1);

    CapturedLines out, err;
    RunServices services;
    services.out = &out;
    services.err = &err;
    services.renderer_factory = [](const std::shared_ptr<window::Window>& window) {
        return create_presentation_surface(window, [](gpu::Instance& instance) {
            instance.test_hooks().request_device_failure = "no device for this test";
        });
    };
    const std::string_view args[] = {"--run-for", "5"};
    const auto result = run(args, services);
    ::unsetenv("TOVEK_SETTINGS");

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), "no device for this test");
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].rfind("client stopped: frames=0 ticks=0 ", 0), 0u);
    std::ifstream file(dir / "profile" / "last-graphics-fault.log");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("\nkind=request-device\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\nphase=startup\n"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tovek::client
