// Error scopes, the memory budget and the uncaptured-error handler, the same
// on every backend.

#include <gtest/gtest.h>

#include "gpu_fixture.hpp"

namespace tovek::gpu {
namespace {

using testing::GpuDevice;
using testing::settle;

// The fixture holds no state. Each test opens its own device from GetParam(), so the scope stack,
// the budget and the list of uncaptured errors start fresh for every test and every backend.
class ErrorScopes : public ::testing::TestWithParam<BackendKind> {};

// Height and depth stay at 1, so the width is the only dimension that can pass a limit. The label
// matters too: it comes back quoted in the error's source.
TextureDescriptor wide_texture(std::uint32_t width) {
    TextureDescriptor d;
    d.label = "wide";
    d.size = {width, 1, 1};
    d.format = TextureFormat::Rgba8Unorm;
    d.usage = TextureUsage::TextureBinding;
    return d;
}

BufferDescriptor buffer_of(std::uint64_t size, std::string label = "data") {
    return {std::move(label), size, BufferUsage::Vertex | BufferUsage::CopyDst};
}

TEST_P(ErrorScopes, TooWideTextureIsAScopedValidationErrorAndTheHandlerStaysSilent) {
    auto g = GpuDevice::open(GetParam());
    ASSERT_TRUE(g);
    // The widths and the message text below are written for this exact limit, so a backend that
    // reports another number stops here and not at a confusing later line.
    ASSERT_EQ(g->device.limits().max_texture_dimension_2d, 16384u);
    g->device.push_error_scope(ErrorFilter::Validation);
    // The limit is inclusive: 16384 is accepted, and 16385 is the first width refused.
    auto ok = g->device.create_texture(wide_texture(16384));
    auto bad = g->device.create_texture(wide_texture(16385));
    auto err = settle(g->device.pop_error_scope());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->type, ErrorFilter::Validation);
    EXPECT_EQ(err->source, "create_texture \"wide\"");
    EXPECT_EQ(err->display_text(), "Texture width 16385 exceeds the limit of 16384.");
    EXPECT_TRUE(ok.is_valid());
    EXPECT_FALSE(bad.is_valid());
    // A refused texture is still an object that carries the label it was asked for; only
    // is_valid() tells it from a good one.
    EXPECT_EQ(bad.label(), "wide");
    EXPECT_TRUE(g->uncaptured.empty());
}

TEST_P(ErrorScopes, BufferPastTheBudgetIsAScopedOutOfMemoryError) {
    // The second argument is the memory budget in bytes, here 1 MiB. The 2 MiB buffer below
    // exceeds it by itself, whatever else is alive.
    auto g = GpuDevice::open(GetParam(), 1 << 20);
    ASSERT_TRUE(g);
    g->device.push_error_scope(ErrorFilter::OutOfMemory);
    auto big = g->device.create_buffer(buffer_of(2 << 20));
    auto err = settle(g->device.pop_error_scope());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->type, ErrorFilter::OutOfMemory);
    EXPECT_EQ(err->display_text(), "Out of Memory");
    EXPECT_FALSE(big.is_valid());
    EXPECT_TRUE(g->uncaptured.empty());
    // A refused allocation must not be charged to the budget, or the two buffers below would no
    // longer fit.
    EXPECT_EQ(g->device.live_bytes(), 0u);

    // What fits still fits, and a destroyed buffer gives its bytes back.
    g->device.push_error_scope(ErrorFilter::OutOfMemory);
    auto half = g->device.create_buffer(buffer_of(512 << 10));
    // 512 KiB + 512 KiB is exactly the 1 MiB budget, so filling it to the last byte is allowed.
    auto other = g->device.create_buffer(buffer_of(512 << 10));
    EXPECT_FALSE(settle(g->device.pop_error_scope()));
    EXPECT_EQ(g->device.live_bytes(), 1u << 20);
    // Bytes come back in two ways: here by an explicit destroy() while the handle lives on, and
    // below when the moved-to handle goes out of scope.
    half.destroy();
    EXPECT_EQ(g->device.live_bytes(), 512u << 10);
    { auto dropped = std::move(other); }
    EXPECT_EQ(g->device.live_bytes(), 0u);
}

TEST_P(ErrorScopes, UnscopedErrorsReachTheHandlerAndScopesOfOtherKindsLetThemThrough) {
    auto g = GpuDevice::open(GetParam(), 1 << 20);
    ASSERT_TRUE(g);
    g->device.create_texture(wide_texture(16385));  // no scope at all
    g->device.push_error_scope(ErrorFilter::Validation);
    g->device.create_buffer(buffer_of(2 << 20));  // out of memory passes a validation scope
    EXPECT_FALSE(settle(g->device.pop_error_scope()));
    // Both entries are indexed below, so the size has to be certain first. The order is the order
    // in which the errors were raised.
    ASSERT_EQ(g->uncaptured.size(), 2u);
    EXPECT_EQ(g->uncaptured[0].type, ErrorFilter::Validation);
    EXPECT_EQ(g->uncaptured[1].type, ErrorFilter::OutOfMemory);
}

TEST_P(ErrorScopes, InnermostMatchingScopeTakesTheErrorAndKeepsOnlyItsFirst) {
    auto g = GpuDevice::open(GetParam(), 1 << 20);
    ASSERT_TRUE(g);
    // The allocation check's order: out of memory, internal, validation.
    g->device.push_error_scope(ErrorFilter::OutOfMemory);
    g->device.push_error_scope(ErrorFilter::Internal);
    g->device.push_error_scope(ErrorFilter::Validation);
    g->device.push_error_scope(ErrorFilter::Validation);
    g->device.create_texture(wide_texture(16385));
    // The inner validation scope already holds the 16385 error. This second one is dropped there;
    // it neither replaces the first nor moves on to the outer validation scope, which must come
    // back empty.
    g->device.create_texture(wide_texture(20000));
    auto inner_validation = settle(g->device.pop_error_scope());
    // By now the outer validation scope is on top, with internal and out of memory under it. The
    // error passes the two that do not match and lands in the bottom one.
    g->device.create_buffer(buffer_of(2 << 20));
    auto outer_validation = settle(g->device.pop_error_scope());
    auto internal = settle(g->device.pop_error_scope());
    auto oom = settle(g->device.pop_error_scope());
    ASSERT_TRUE(inner_validation);
    EXPECT_EQ(inner_validation->display_text(), "Texture width 16385 exceeds the limit of 16384.");
    EXPECT_FALSE(outer_validation);
    EXPECT_FALSE(internal);
    ASSERT_TRUE(oom);
    EXPECT_EQ(oom->type, ErrorFilter::OutOfMemory);
    EXPECT_TRUE(g->uncaptured.empty());
}

TEST_P(ErrorScopes, PoppingWithNoScopeGivesAValidationError) {
    auto g = GpuDevice::open(GetParam());
    ASSERT_TRUE(g);
    auto err = settle(g->device.pop_error_scope());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->type, ErrorFilter::Validation);
}

TEST_P(ErrorScopes, InjectedErrorsFollowTheLabelAndMakeTheObjectInvalid) {
    auto g = GpuDevice::open(GetParam());
    ASSERT_TRUE(g);
    // One label can carry several errors, and a single create call raises them all. The two scopes
    // below have different filters, so each catches its own.
    g->device.test_hooks().errors_by_label["scene color"] = {ErrorFilter::Validation, ErrorFilter::OutOfMemory};
    g->device.push_error_scope(ErrorFilter::OutOfMemory);
    g->device.push_error_scope(ErrorFilter::Validation);
    auto other = g->device.create_buffer(buffer_of(64, "unrelated"));
    auto d = wide_texture(4);
    d.label = "scene color";
    auto hit = g->device.create_texture(d);
    auto v = settle(g->device.pop_error_scope());
    auto m = settle(g->device.pop_error_scope());
    ASSERT_TRUE(v);
    ASSERT_TRUE(m);
    EXPECT_EQ(v->source, "create_texture \"scene color\"");
    EXPECT_EQ(m->type, ErrorFilter::OutOfMemory);
    EXPECT_TRUE(other.is_valid());
    EXPECT_FALSE(hit.is_valid());
    // Raised once: the next object of that label is fine.
    EXPECT_TRUE(g->device.create_texture(d).is_valid());
}

// The parameterised tests above run once for each entry here, so a backend added to this list must
// meet all of them.
std::vector<BackendKind> scope_backends() { return {BackendKind::Fake, BackendKind::Gl}; }

INSTANTIATE_TEST_SUITE_P(Backends, ErrorScopes, ::testing::ValuesIn(scope_backends()), testing::backend_param_name);

TEST(ErrorScopesFake, PendingScopeResultsAnswerAfterTheSetNumberOfPolls) {
    auto g = GpuDevice::open(BackendKind::Fake);
    ASSERT_TRUE(g);
    // With a value of 2 the first two polls answer false and the third true. The result is polled
    // by hand below, since settle() would hide the count.
    g->device.test_hooks().scope_pending_polls = 2;
    g->device.push_error_scope(ErrorFilter::Validation);
    g->device.create_texture(wide_texture(16385));
    auto r = g->device.pop_error_scope();
    EXPECT_FALSE(r.poll());
    EXPECT_FALSE(r.poll());
    EXPECT_TRUE(r.poll());
    ASSERT_TRUE(r.error());
    EXPECT_EQ(r.error()->type, ErrorFilter::Validation);
}

TEST(GpuErrorText, DisplayAndDebugForms) {
    Error v{ErrorFilter::Validation, "create_texture \"a\"", "Bad \"size\".\nSecond line"};
    EXPECT_EQ(v.display_text(), "Bad \"size\".\nSecond line");
    // The debug form escapes quotes and line breaks, so an error stays on one line; the display
    // form gives the description as it is.
    EXPECT_EQ(v.debug_text(),
              "Validation { source: \"create_texture \\\"a\\\"\", description: \"Bad \\\"size\\\".\\nSecond line\" }");
    // Out of memory drops its description in both forms: the display text is fixed, and the debug
    // form has only the source.
    Error m{ErrorFilter::OutOfMemory, "create_buffer \"b\"", "ignored"};
    EXPECT_EQ(m.display_text(), "Out of Memory");
    EXPECT_EQ(m.debug_text(), "OutOfMemory { source: \"create_buffer \\\"b\\\"\" }");
    Error i{ErrorFilter::Internal, "s", "d"};
    EXPECT_EQ(i.debug_text(), "Internal { source: \"s\", description: \"d\" }");
}

}  // namespace
}  // namespace tovek::gpu
