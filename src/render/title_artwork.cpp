#include "render/title_artwork.hpp"

#include <array>
#include <string_view>

namespace tovek::render {

namespace {

// The title's letters on a 5 × 7 grid, one string per row, '#' lit.
constexpr std::array<std::array<std::string_view, 7>, 5> kLetters = {{
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // T
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // O
    {"#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#..", "..#.."},  // V
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},  // E
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},  // K
}};

constexpr double kCell = 13.5;    // pixels per grid cell: edges fall inside pixels, so they blend
constexpr double kRadius = 3.0;   // rounded corners of each lit cell
constexpr int kSamples = 4;       // per pixel and axis

bool lit(int letter, int gx, int gy) {
    if (letter < 0 || letter >= int(kLetters.size()) || gx < 0 || gx >= 5 || gy < 0 || gy >= 7) return false;
    return kLetters[std::size_t(letter)][std::size_t(gy)][std::size_t(gx)] == '#';
}

// Whether a point of the title (in pixels from its top-left) is inside a
// lit cell, each cell a square with rounded corners.
bool inside(double x, double y) {
    const double letter_width = 6 * kCell;  // five cells and a gap
    const int letter = int(x / letter_width);
    const double lx = x - letter * letter_width;
    const int gx = int(lx / kCell);
    const int gy = int(y / kCell);
    if (!lit(letter, gx, gy)) return false;
    const double cx = lx - gx * kCell;
    const double cy = y - gy * kCell;
    const double dx = cx < kRadius ? kRadius - cx : (cx > kCell - kRadius ? cx - (kCell - kRadius) : 0.0);
    const double dy = cy < kRadius ? kRadius - cy : (cy > kCell - kRadius ? cy - (kCell - kRadius) : 0.0);
    return dx * dx + dy * dy <= kRadius * kRadius;
}

}  // namespace

std::vector<std::uint8_t> initial_atlas_image() {
    std::vector<std::uint8_t> image(std::size_t(kAtlasWidth) * kAtlasHeight, 0);
    image[0] = 255;
    const double title_width = 5 * 6 * kCell - kCell;
    const double title_height = 7 * kCell;
    const double left = (kAtlasWidth - title_width) / 2;
    const double top = (kTitleRows - title_height) / 2;
    for (std::uint32_t row = 0; row < kTitleRows; ++row) {
        for (std::uint32_t column = 0; column < kAtlasWidth; ++column) {
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double x = column + (sx + 0.5) / kSamples - left;
                    const double y = row + (sy + 0.5) / kSamples - top;
                    if (x >= 0 && y >= 0 && x < title_width && y < title_height && inside(x, y)) ++covered;
                }
            }
            image[std::size_t(kTitleFirstRow + row) * kAtlasWidth + column] =
                std::uint8_t((covered * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
        }
    }
    return image;
}

}  // namespace tovek::render
