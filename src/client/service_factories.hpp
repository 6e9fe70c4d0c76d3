#pragma once
// The factories through which the application starts a renderer and a
// content preparation: the program passes the real ones, tests fakes.
// Only their signatures live here, so the services' holders need not see
// the renderer's or the content's declarations.

#include <cstdint>
#include <functional>
#include <memory>

#include "core/result.hpp"
#include "net/session/digest.hpp"

namespace tovek::net {
struct InstallableContent;
}  // namespace tovek::net
namespace tovek::window {
class Window;
}  // namespace tovek::window

namespace tovek::client {

class ContentPreparation;
class Renderer;

// Starts a renderer on the shared window (create_presentation_surface).
using RendererFactory =
    std::function<core::Result<std::unique_ptr<Renderer>>(const std::shared_ptr<window::Window>& window)>;

// Makes a preparation of the session's content for a device whose largest
// buffer is `buffer_limit` bytes.
using ContentPreparationFactory = std::function<core::Result<std::unique_ptr<ContentPreparation>>(
    net::InstallableContent content, const net::Digest& identity, std::uint64_t buffer_limit)>;

}  // namespace tovek::client
