// The graphics fault record: its file, its first-fault rule, its lines.

#include "platform/gpu/fault_record.hpp"

#include <gtest/gtest.h>

#include "gpu_fixture.hpp"
#include "platform/os/temp_folder.hpp"

namespace tovek::gpu {
namespace {

using namespace std::chrono_literals;
using os::testing::TempFolder;

// The values differ from one another, so a swapped field shows in the adapter line. The number
// vendor_id is printed as vendor, and the string vendor as vendor_name.
AdapterInfo test_adapter() {
    AdapterInfo a;
    a.name = "Test GPU";
    a.vendor = "Tovek";
    a.vendor_id = 4318;
    a.device_id = 7;
    a.device_type = "Cpu";
    a.driver = "4.5 (Core Profile) Mesa";
    a.driver_info = "GLSL 4.50";
    a.backend = BackendKind::Gl;
    return a;
}

// The record gets a pointer to the clock and callbacks that capture this, so a Harness must stay
// where it is and outlive its record. The tests declare it first, which makes it die last.
struct Harness {
    os::ManualClock clock{os::MonotonicTime(5s), os::WallTime(std::chrono::nanoseconds(1'700'000'000'123'456'789))};
    TempFolder folder;
    // This initialiser reads folder, so it must stay declared after it: members are initialised in
    // declaration order.
    std::optional<std::filesystem::path> settings = folder.path() / "Tovek" / "settings.json";
    std::vector<std::string> lines;

    std::shared_ptr<GraphicsFaultRecord> record(std::uint32_t w = 1280, std::uint32_t h = 720) {
        FaultRecordEnvironment e;
        e.clock = &clock;
        // The path is looked up through the callback and not copied into the environment, so the
        // record sees whatever settings holds at the time of the call.
        e.settings_path = [this] { return settings; };
        e.print_line = [this](std::string_view l) { lines.emplace_back(l); };
        return GraphicsFaultRecord::create(test_adapter(), w, h, e);
    }
    std::filesystem::path file() const { return folder.path() / "Tovek" / "last-graphics-fault.log"; }
};

TEST(GraphicsFaultRecord, WritesTheWholeFileFromTheTemplate) {
    Harness h;
    auto r = h.record();
    EXPECT_TRUE(r->mark_running());
    r->note_frame_submitted();
    r->note_frame_submitted();
    // This replaces the 1280 × 720 given at creation; the file must show the newer size.
    r->set_viewport(800, 600);
    // The advance is 2,345.678901 ms, and elapsed_ms is cut down to 2345, where rounding to
    // nearest would give 2346.
    h.clock.advance(2'345'678'901ns);
    report_uncaptured_graphics_error(*r, {ErrorFilter::Validation, "submit \"Tovek frame\"", "Buffer \"x\" is destroyed."});

    const std::string expected =
        "Tovek graphics fault\n"
        "release=2026.11.7.7\n"
        "package=0.77.0\n"
        "kind=validation\n"
        "phase=running\n"
        "utc_unix_ms=1700000002469\n"  // 1,700,000,000,123.456789 ms + 2,345.678901 ms, rounded down
        "elapsed_ms=2345\n"
        "viewport=800x600\n"
        "last_submitted_frame=2 (context, not a proven faulting frame)\n"
        "client=native\n"
        "adapter=AdapterInfo { name: \"Test GPU\", vendor: 4318, device: 7, device_type: Cpu, "
        "driver: \"4.5 (Core Profile) Mesa\", driver_info: \"GLSL 4.50\", backend: Gl, vendor_name: \"Tovek\" }\n"
        "Validation { source: \"submit \\\"Tovek frame\\\"\", description: \"Buffer \\\"x\\\" is destroyed.\" }\n";
    EXPECT_EQ(os::testing::slurp(h.file()), expected);
    // The printed line carries the display text with its quotes bare, while the file holds the
    // escaped debug form.
    EXPECT_EQ(h.lines, std::vector<std::string>{"graphics operation: Buffer \"x\" is destroyed.\n"});
    EXPECT_EQ(r->fault(), GraphicsFaultKind::Other);
}

TEST(GraphicsFaultRecord, OnlyTheFirstOfThreeErrorsIsWrittenEveryOneIsPrinted) {
    Harness h;
    auto r = h.record();
    report_uncaptured_graphics_error(*r, {ErrorFilter::Validation, "a", "first"});
    // Out of memory comes second on purpose: it has a fault kind of its own, so if a later error
    // could overwrite the first, fault() would no longer be Other.
    report_uncaptured_graphics_error(*r, {ErrorFilter::OutOfMemory, "b", "second"});
    report_uncaptured_graphics_error(*r, {ErrorFilter::Internal, "c", "third"});
    EXPECT_EQ(h.lines, (std::vector<std::string>{"graphics operation: first\n", "graphics operation: Out of Memory\n",
                                                 "graphics operation: third\n"}));
    const auto file = os::testing::slurp(h.file());
    EXPECT_NE(file.find("kind=validation\n"), std::string::npos);
    EXPECT_NE(file.find("description: \"first\""), std::string::npos);
    EXPECT_EQ(file.find("second"), std::string::npos);
    EXPECT_EQ(r->fault(), GraphicsFaultKind::Other);
    EXPECT_EQ(graphics_fault_text(r->fault()), "Graphics operation failed. Restart the game.");
    // Exactly one entry may be left in the folder: no second record and no leftover helper file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.folder.path() / "Tovek"), {}), 1);
}

TEST(GraphicsFaultRecord, DeviceDestroyedDuringShutdownIsOnlyAReleaseLine) {
    Harness h;
    auto r = h.record();
    r->mark_running();
    r->mark_shutdown();
    EXPECT_FALSE(r->mark_running());  // the phase never goes back
    // The reason alone does not decide what a loss means. After mark_shutdown() a Destroyed device
    // is an expected release, so no fault is set and no file is written.
    report_device_lost(*r, DeviceLostReason::Destroyed, "Device was destroyed.");
    EXPECT_EQ(h.lines, std::vector<std::string>{"graphics device released: reason=Destroyed message=Device was destroyed.\n"});
    EXPECT_EQ(r->fault(), GraphicsFaultKind::None);
    EXPECT_FALSE(std::filesystem::exists(h.file()));
}

TEST(GraphicsFaultRecord, DeviceDestroyedWhileRunningIsALossFault) {
    Harness h;
    auto r = h.record();
    r->mark_running();
    // The same reason as in the shutdown test, but the phase is still running, so it counts as a
    // real loss.
    report_device_lost(*r, DeviceLostReason::Destroyed, "gone");
    EXPECT_EQ(h.lines, std::vector<std::string>{"graphics device lost: reason=Destroyed message=gone\n"});
    EXPECT_EQ(r->fault(), GraphicsFaultKind::DeviceLost);
    EXPECT_EQ(graphics_fault_text(r->fault()), "Graphics device lost. Restart the game.");
    const auto file = os::testing::slurp(h.file());
    EXPECT_NE(file.find("kind=device-lost\nphase=running\n"), std::string::npos);
    // A loss has no Error to print, so the record ends with the reason and message lines in its
    // place.
    EXPECT_TRUE(file.ends_with("reason=Destroyed\nmessage=gone\n"));
}

TEST(GraphicsFaultRecord, RequestFailureIsRecordedInStartupWithNoFrames) {
    Harness h;
    auto r = h.record();
    // mark_running() has not been called and no frame was noted, which is why the file says
    // startup and frame 0.
    report_device_request_failure(*r, core::other_error("no adapter fits"));
    EXPECT_EQ(h.lines, std::vector<std::string>{"graphics device request failed: no adapter fits\n"});
    const auto file = os::testing::slurp(h.file());
    EXPECT_NE(file.find("kind=request-device\nphase=startup\n"), std::string::npos);
    EXPECT_NE(file.find("last_submitted_frame=0 "), std::string::npos);
    // The closing brace ends the adapter line, so this checks that the error text follows it
    // directly and is the last line.
    EXPECT_TRUE(file.ends_with("}\nno adapter fits\n"));
    EXPECT_EQ(r->fault(), GraphicsFaultKind::Other);
}

TEST(GraphicsFaultRecord, NoSettingsLocationIsReportedAndTheFaultStillCounts) {
    Harness h;
    h.settings.reset();
    auto r = h.record();
    report_uncaptured_graphics_error(*r, {ErrorFilter::OutOfMemory, "create_texture \"x\"", ""});
    // The order is fixed: the error is printed first, then the failure to save it. The fault kind
    // is set even though nothing reached the disk.
    EXPECT_EQ(h.lines, (std::vector<std::string>{"graphics operation: Out of Memory\n",
                                                 "graphics fault record could not be saved: No settings directory.\n"}));
    EXPECT_EQ(r->fault(), GraphicsFaultKind::OutOfMemory);
    EXPECT_EQ(graphics_fault_text(r->fault()), "Not enough graphics memory for the renderer.");
}

TEST(GraphicsFaultRecord, AnExistingFileIsReplacedWhole) {
    Harness h;
    std::filesystem::create_directories(h.file().parent_path());
    // 200,000 bytes is more than the 131,072 that format_bounded lets through, so writing over the
    // file without cutting it would leave a run of x at its end.
    os::testing::put(h.file(), std::string(200000, 'x'));
    auto r = h.record();
    report_device_lost(*r, DeviceLostReason::Unknown, "reset");
    const auto file = os::testing::slurp(h.file());
    EXPECT_TRUE(file.starts_with("Tovek graphics fault\n"));
    // Eleven x in a row are sought because a single one is normal in a record, as in
    // viewport=1280x720.
    EXPECT_EQ(file.find('x' + std::string(10, 'x')), std::string::npos);
}

TEST(GraphicsFaultRecord, UtcBefore1970IsUnavailable) {
    Harness h;
    h.clock.set_wall(os::WallTime(-1ms));
    auto r = h.record();
    report_device_lost(*r, DeviceLostReason::Unknown, "x");
    // The leading line break ties the match to the start of a line, so the whole field has to read
    // unavailable.
    EXPECT_NE(os::testing::slurp(h.file()).find("\nutc_unix_ms=unavailable\n"), std::string::npos);
}

TEST(FormatBounded, CutsAtACharacterBoundaryAndMarksTheCut) {
    // The tail is 13 bytes, and 131,072 − 13 = 131,059 is the most content that is kept. A text of
    // 131,060 bytes is cut although it would fit without the tail.
    const std::string tail = "\n[truncated]\n";
    const std::string two = "\xc3\xa9";        // é
    const std::string three = "\xe2\x82\xac";  // €
    struct Case {
        std::string text;
        std::string kept;  // the content kept before the tail; text itself when uncut
        bool cut;
    };
    // The sizes count bytes, not characters: é takes two and € three. So 131,058 + é comes to
    // 131,060, one past the limit, and since half a character may not stay, 131,058 bytes are
    // kept.
    const std::vector<Case> cases = {
        {"short", "short", false},
        {std::string(131059, 'a'), std::string(131059, 'a'), false},
        {std::string(131060, 'a'), std::string(131059, 'a'), true},
        // é would end at byte 131,060: dropped whole.
        {std::string(131058, 'a') + two, std::string(131058, 'a'), true},
        // é ends exactly at 131,059: kept; the next byte is cut.
        {std::string(131057, 'a') + two + "b", std::string(131057, 'a') + two, true},
        // € straddles the limit by one or two bytes: dropped whole.
        {std::string(131057, 'a') + three, std::string(131057, 'a'), true},
        {std::string(131058, 'a') + three, std::string(131058, 'a'), true},
    };
    for (const auto& c : cases) {
        const auto out = format_bounded(c.text);
        EXPECT_EQ(out, c.cut ? c.kept + tail : c.kept) << c.text.size();
        EXPECT_LE(out.size(), 131072u);
    }
    EXPECT_EQ(format_bounded(std::string(131060, 'a')).size(), 131072u);
}

TEST(GraphicsFaultRecord, DeviceCallbacksFeedTheRecord) {
    Harness h;
    // The harness is declared before the device, so the lines that the callbacks print into are
    // still there when the device goes.
    auto g = testing::GpuDevice::open(BackendKind::Fake, 1 << 20);
    auto r = h.record();
    install_fault_callbacks(g->device, r);
    g->device.create_buffer({"huge", 2 << 20, BufferUsage::Vertex});  // uncaptured out of memory
    EXPECT_EQ(r->fault(), GraphicsFaultKind::OutOfMemory);
    // This must come before destroy(): in any other phase the same callback would report a device
    // loss and not a release.
    r->mark_shutdown();
    g->device.destroy();
    ASSERT_EQ(h.lines.size(), 2u);
    EXPECT_EQ(h.lines[0], "graphics operation: Out of Memory\n");
    EXPECT_EQ(h.lines[1], "graphics device released: reason=Destroyed message=Device was destroyed.\n");
}

}  // namespace
}  // namespace tovek::gpu
