#pragma once
// The rectangles of the front-end screens (Home, the server list, the
// direct-join form, the joining screen) in window pixels. Drawing and every
// hit test take them from here, so what is drawn and what a click finds
// always agree.

#include <array>
#include <cstdint>

#include "ui/app_ports.hpp"

namespace tovek::frontend {

using ui::FrontScreen;
using Rect = std::array<float, 4>;  // x, y, width, height

inline constexpr std::size_t kFrontButtons = 5;
inline constexpr std::size_t kMaxHomeEntries = 7;
inline constexpr std::size_t kMaxShownRows = 8;

// What the geometry depends on.
struct FrontLayoutInputs {
    float width = 0.0f;   // the surface, in pixels
    float height = 0.0f;
    FrontScreen screen = FrontScreen::Home;
    bool update_available = false;
    std::size_t display_rows = 0;  // the browser's shown rows
    bool awaiting = false;         // a session view is awaited
    bool replay_playback = false;
};

struct FrontLayout {
    float scale = 1.0f;
    Rect panel{};
    Rect free_slots_chip{};
    Rect favorites_chip{};
    Rect search_field{};
    Rect address_field{};
    std::array<Rect, kFrontButtons> buttons{};
    Rect back{};
    std::array<Rect, kMaxHomeEntries> menu_items{};
    Rect row_list{};
    std::size_t visible_rows = 0;  // Servers only
    float row_pitch = 0.0f;
    float row_height = 0.0f;
    float message_y = 0.0f;
};

// The interface scale of a surface: the whole number of 640 x 360 units
// that fit, between 1 and 4.
float front_scale(float width, float height) noexcept;
// How many server rows the list shows: what fits the height, at most 8 and
// at most the rows there are, at least 1.
std::size_t shown_row_count(float height, float scale, std::size_t display_rows) noexcept;
FrontLayout layout_front_end(const FrontLayoutInputs& in);

// x <= p.x < x + w and y <= p.y < y + h.
bool rect_contains(const Rect& r, std::array<float, 2> p) noexcept;

}  // namespace tovek::frontend
