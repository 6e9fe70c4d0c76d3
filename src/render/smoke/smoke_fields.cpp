/*
 * Turns a smoke field's definition, age and box into the numbers the composite pass reads. The
 * functions share no state: the smoke renderer uses the bounds to choose the fields, then the
 * others to fill its metadata and density lists. Ages count 60 ticks to the second.
 */
#include "render/smoke/smoke_fields.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>

#include <glm/vec4.hpp>

#include "sim/weather_hash.hpp"

namespace tovek::render {

// With a lifetime of 20 s and a fade of 4 s, age 1080 is 18 s, f is 0.5 and the result is half the
// extinction.
float smoke_density_scale(const defs::SmokeDef& def, std::uint32_t age_ticks) noexcept {
    const float age = static_cast<float>(age_ticks) / 60.0f;
    const float f = std::clamp((def.lifetime_seconds - age) / def.fade_seconds, 0.0f, 1.0f);
    // A NaN (no fade time at the very end of life) clamps to 0 in neither
    // direction; treat it as faded.
    const float g = std::isnan(f) ? 0.0f : f;
    return def.extinction * (g * g * (3.0f - 2.0f * g));
}

std::array<float, 3> linear_rgb_from_packed(std::uint32_t packed) noexcept {
    std::array<float, 3> out{};
    for (int k = 0; k < 3; ++k) {
        const float c = static_cast<float>((packed >> (8 * k)) & 0xFFu) / 255.0f;
        // Bytes up to 10 take the linear part (10 / 255 is about 0.039), higher ones the power
        // curve.
        out[k] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    }
    return out;
}

float smoke_noise_time(std::uint32_t seed, std::uint32_t age_ticks) noexcept {
    return static_cast<float>(age_ticks) / 60.0f + 16.0f * sim::hash_unit(seed);
}

std::optional<SmokeBounds> smoke_screen_bounds(const glm::mat4& view_projection, const std::array<float, 3>& low,
                                               const std::array<std::uint16_t, 3>& half_cells, std::uint32_t width,
                                               std::uint32_t height) noexcept {
    std::array<glm::vec4, 8> clip;
    for (int i = 0; i < 8; ++i) {
        glm::vec4 p(low[0], low[1], low[2], 1.0f);
        // Bit a of i picks the far side on axis a: corner 5 is far on x and z.
        for (int a = 0; a < 3; ++a)
            if (i & (1 << a)) p[a] += static_cast<float>(half_cells[a]) * 0.5f;
        clip[i] = view_projection * p;
    }
    auto all = [&](auto beyond) { return std::all_of(clip.begin(), clip.end(), beyond); };
    if (all([](const glm::vec4& c) { return c.x < -c.w; }) || all([](const glm::vec4& c) { return c.x > c.w; }) ||
        all([](const glm::vec4& c) { return c.y < -c.w; }) || all([](const glm::vec4& c) { return c.y > c.w; }) ||
        all([](const glm::vec4& c) { return c.z < 0.0f; }) || all([](const glm::vec4& c) { return c.z > c.w; }))
        return std::nullopt;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Dividing by a w near or below zero would blow up or mirror the corner, so no tight rectangle
    // is attempted.
    if (std::any_of(clip.begin(), clip.end(), [](const glm::vec4& c) { return c.w <= 0.00001f; }))
        return SmokeBounds{0.0f, 0.0f, w, h};
    float x0 = w, y0 = h, x1 = 0.0f, y1 = 0.0f;
    for (const glm::vec4& c : clip) {
        const float x = std::clamp((c.x / c.w * 0.5f + 0.5f) * w, 0.0f, w);
        // Clip y points up and pixel y down, hence the minus: at height 600, y / w = 0.5 lands on
        // 150.
        const float y = std::clamp((0.5f - c.y / c.w * 0.5f) * h, 0.0f, h);
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    // Rounded outwards so that partly covered edge pixels stay inside.
    return SmokeBounds{std::floor(x0), std::floor(y0), std::ceil(x1), std::ceil(y1)};
}

void append_density_words(std::span<const std::uint8_t> bytes, std::vector<std::uint32_t>& words) {
    const std::size_t first = words.size();
    // Each call starts a fresh word: 5 bytes take 2 words, and the next field begins after them.
    words.resize(first + (bytes.size() + 3) / 4, 0u);
    if constexpr (std::endian::native == std::endian::little) {
        // Byte k of a word is its k-th byte in memory: the words are the
        // bytes themselves, the last one padded with zeros.
        if (!bytes.empty()) std::memcpy(words.data() + first, bytes.data(), bytes.size());
    } else {
        for (std::size_t i = 0; i < bytes.size(); ++i) words[first + i / 4] |= std::uint32_t{bytes[i]} << (8 * (i % 4));
    }
}

}  // namespace tovek::render
