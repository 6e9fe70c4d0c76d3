/*
 * Maps a recorded graphics fault kind to its message: 0 gives none, and any number above 2 gets
 * the general failure text.
 */
#include "client/renderer_port.hpp"

namespace tovek::client {

std::optional<std::string> graphics_fault_text(std::uint8_t kind) {
    switch (kind) {
        case 0: return std::nullopt;
        case 1: return std::string("Graphics device lost. Restart the game.");
        case 2: return std::string("Not enough graphics memory for the renderer.");
        default: return std::string("Graphics operation failed. Restart the game.");
    }
}

}  // namespace tovek::client
