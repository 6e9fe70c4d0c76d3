// The tactical smoke's lighting against values worked out here from its
// rules, in double precision and without the shader's text: the march cut
// at every grid plane the ray crosses, each segment lit by the sun and the
// moon through the density of the cell towards each, modulated by the
// drifting cell noise; then each field's colour faded into the sky by the
// haze of its centre, the fields mixed by optical depth and tinted by the
// water. The shader's text, evaluated on the CPU by the mirror, must agree;
// the GPU is held to the mirror elsewhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "support/render/smoke_mirror.hpp"

namespace tovek::render::smoke_lighting_test {
namespace {

using glm::dvec3;
using glm::ivec3;

// What the smoke reads of the frame's camera.
struct Sky {
    dvec3 eye{0.2, 0.35, -4.0};
    dvec3 light_direction{0.36, 0.8, 0.48};
    double sun = 0.9;
    dvec3 solar{1.0, 0.9, 0.7};
    double moon = 0.35;
    dvec3 lunar{0.3, 0.35, 0.6};
    double daylight = 0.85;
    double flash = 0.1;
    double haze_start = 2.0;
    double haze_end = 9.0;
    dvec3 fog{0.6, 0.65, 0.7};
    dvec3 sky{0.2, 0.4, 0.9};
    dvec3 water_tint{0.9, 0.95, 1.0};
};

// One drawn field: its low corner in world units, its density scale, its
// size in half-cells, one density byte per half-cell (x fastest, then y,
// then z), its colour and its age.
struct Field {
    dvec3 low;
    double scale = 1.0;
    ivec3 dims;
    std::vector<std::uint8_t> density;
    dvec3 colour;
    double age = 0.0;

    double density_at(ivec3 c) const {
        if (c.x < 0 || c.y < 0 || c.z < 0 || c.x >= dims.x || c.y >= dims.y || c.z >= dims.z) return 0.0;
        return density[static_cast<std::size_t>((c.z * dims.y + c.y) * dims.x + c.x)] / 255.0;
    }
};

// --- the rules, worked out here ---

double smoothstep(double lo, double hi, double x) {
    const double t = std::clamp((x - lo) / (hi - lo), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double cell_hash(ivec3 p) {
    const auto x = static_cast<std::uint32_t>(p.x), y = static_cast<std::uint32_t>(p.y),
               z = static_cast<std::uint32_t>(p.z);
    std::uint32_t h = (x * 1597334677u) ^ (y * 3812015801u) ^ (z * 2798796415u);
    h = (h ^ (h >> 16)) * 2246822519u;
    return double(h ^ (h >> 13)) / 4294967295.0;
}

double cell_noise(dvec3 p) {
    const dvec3 base = glm::floor(p);
    const dvec3 f = p - base;
    const dvec3 t = f * f * (3.0 - 2.0 * f);
    const ivec3 c(base);
    double sum = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const ivec3 d(corner & 1, (corner >> 1) & 1, (corner >> 2) & 1);
        const double w = (d.x ? t.x : 1.0 - t.x) * (d.y ? t.y : 1.0 - t.y) * (d.z ? t.z : 1.0 - t.z);
        sum += w * cell_hash(c + d);
    }
    return sum;
}

dvec3 incident(const Sky& s, double ambient, double sunlight, double moonlight) {
    const dvec3 reflected = dvec3(ambient) + s.solar * (s.sun * sunlight) + s.lunar * (s.moon * moonlight);
    return reflected * std::max(s.daylight - s.flash, 0.0) + dvec3(s.flash);
}

dvec3 sky_colour(const Sky& s, dvec3 ray) {
    const double t = smoothstep(0.0, 0.8, glm::normalize(ray).y);
    const dvec3 base = s.fog + (s.sky - s.fog) * t;
    return base + (dvec3(0.8, 0.86, 0.94) - base) * s.flash;
}

constexpr double kOpaque = 4.6051702;  // ln 100

struct Integral {
    double depth = 0.0;
    dvec3 light{0.0};
};

// The ray through the field's half-cell grid, cut at every grid plane it
// crosses; each piece lies in one half-cell.
Integral integrate(const Sky& s, const Field& f, dvec3 origin, dvec3 ray, double length) {
    const dvec3 o = origin * 2.0;
    const dvec3 g0 = f.low * 2.0;
    const dvec3 g1 = g0 + dvec3(f.dims);
    double enter = 0.0, end = length * 2.0;
    for (int a = 0; a < 3; ++a) {
        if (ray[a] == 0.0) {
            if (o[a] < g0[a] || o[a] >= g1[a]) return {};
            continue;
        }
        const double p = (g0[a] - o[a]) / ray[a], q = (g1[a] - o[a]) / ray[a];
        enter = std::max(enter, std::min(p, q));
        end = std::min(end, std::max(p, q));
    }
    if (end <= enter) return {};
    std::vector<double> cuts{enter, end};
    for (int a = 0; a < 3; ++a) {
        if (ray[a] == 0.0) continue;
        for (int k = 1; k < f.dims[a]; ++k) {
            const double t = (g0[a] + k - o[a]) / ray[a];
            if (t > enter && t < end) cuts.push_back(t);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    // Half-cells towards the sun; the moon lies the other way.
    const ivec3 towards_sun(glm::round(s.light_direction * 2.0));
    Integral r;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double t0 = cuts[i], t1 = cuts[i + 1];
        const ivec3 local = ivec3(glm::floor(o + ray * ((t0 + t1) * 0.5) - g0));
        const double amount = (t1 - t0) * f.density_at(local) * f.scale * 0.5;
        if (amount > 0.0) {
            const double sun_cover = s.sun > 0.0 ? f.density_at(local + towards_sun) : 0.0;
            const double moon_cover = s.moon > 0.0 ? f.density_at(local - towards_sun) : 0.0;
            const dvec3 middle = origin + ray * ((t0 + t1) * 0.25);  // world units
            const double curl = cell_noise((middle - f.low) * 0.72 - dvec3(f.age * 0.04, f.age * 0.24, -f.age * 0.03));
            const dvec3 lit = incident(s, 0.62, std::exp(-sun_cover * f.scale), std::exp(-moon_cover * f.scale)) *
                              (0.76 + 0.24 * curl);
            r.light += std::exp(-r.depth) * (1.0 - std::exp(-amount)) * lit;
        }
        r.depth += amount;
        if (r.depth >= kOpaque) return {kOpaque, r.light};
    }
    return r;
}

// The colour and opacity of the smoke between the eye and `surface`.
glm::dvec4 composite(const Sky& s, const std::vector<Field>& fields, dvec3 surface) {
    const dvec3 delta = surface - s.eye;
    const double distance = glm::length(delta);
    const dvec3 ray = delta / distance;
    double total = 0.0;
    dvec3 colour(0.0);
    for (const Field& f : fields) {
        const Integral r = integrate(s, f, s.eye, ray, distance);
        if (r.depth <= 0.0) continue;
        const dvec3 centre = f.low + dvec3(f.dims) * 0.25;
        const double fog = smoothstep(s.haze_start, s.haze_end, glm::length(centre - s.eye));
        const dvec3 lit = r.light / std::max(1.0 - std::exp(-r.depth), 0.00001);
        const dvec3 own = f.colour * lit;  // no cloud shadow on this sky
        const dvec3 tint = own + (sky_colour(s, centre - s.eye) - own) * fog;
        colour += tint * r.depth;
        total += r.depth;
    }
    if (total <= 0.0) return glm::dvec4(0.0);
    const double opacity = total >= kOpaque ? 1.0 : 1.0 - std::exp(-total);
    return glm::dvec4(colour / total * s.water_tint, opacity);
}

// --- the same scene given to the mirror ---

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

mirror::CameraBlock camera_of(const Sky& s) {
    mirror::CameraBlock c{};
    c.eye = glm::vec4(glm::vec3(s.eye), 1.0f);
    c.light.direction = glm::vec4(glm::vec3(s.light_direction), float(s.sun));
    c.light.solar = glm::vec4(glm::vec3(s.solar), 0.0f);
    c.light.lunar = glm::vec4(glm::vec3(s.lunar), float(s.moon));
    c.weather = glm::vec4(float(s.daylight), 0.0f, float(s.flash), 0.0f);
    c.screen = glm::vec4(8.0f, 8.0f, float(s.haze_start), 0.0f);
    c.fog = glm::vec4(glm::vec3(s.fog), float(s.haze_end));
    c.sky = glm::vec4(glm::vec3(s.sky), 1.0f);
    c.water_tint = glm::vec4(glm::vec3(s.water_tint), 1.0f);
    // No cloud shadow (cloud_shadow.z 0) and no ground fog (ground_fog.z 0).
    return c;
}

// Each field's four metadata texels (low corner and scale, size and first
// word, colour and age, screen rectangle) and its densities, four to a word.
void install(mirror::SmokeMirror& m, const std::vector<Field>& fields, std::uint32_t side) {
    m.metadata.texels.clear();
    m.cells.clear();
    for (const Field& f : fields) {
        const auto first = static_cast<std::uint32_t>(m.cells.size());
        m.metadata.texels.push_back(
            mirror::uvec4(bits(float(f.low.x)), bits(float(f.low.y)), bits(float(f.low.z)), bits(float(f.scale))));
        m.metadata.texels.push_back(mirror::uvec4(std::uint32_t(f.dims.x), std::uint32_t(f.dims.y),
                                                  std::uint32_t(f.dims.z), first));
        m.metadata.texels.push_back(mirror::uvec4(bits(float(f.colour.r)), bits(float(f.colour.g)),
                                                  bits(float(f.colour.b)), bits(float(f.age))));
        m.metadata.texels.push_back(mirror::uvec4(bits(0.0f), bits(0.0f), bits(float(side)), bits(float(side))));
        m.cells.resize(first + (f.density.size() + 3) / 4, 0u);
        for (std::size_t k = 0; k < f.density.size(); ++k)
            m.cells[first + k / 4] |= std::uint32_t{f.density[k]} << (8 * (k % 4));
    }
    m.metadata.width = static_cast<std::uint32_t>(m.metadata.texels.size());
    m.metadata.height = 1;
    m.screen = mirror::uvec4(side, side, static_cast<std::uint32_t>(fields.size()), 0u);
    m.inverse = glm::mat4(1.0f);  // the clip-space point is the world point
}

Field field(dvec3 low, double scale, ivec3 dims, dvec3 colour, double age, unsigned seed) {
    Field f{low, scale, dims, {}, colour, age};
    std::mt19937 rng(seed);
    f.density.resize(static_cast<std::size_t>(dims.x * dims.y * dims.z));
    for (auto& b : f.density) b = static_cast<std::uint8_t>(rng() % 256);
    return f;
}

// Two overlapping fields of different colours, ages and scales.
std::vector<Field> two_fields() {
    return {field({-1.5, -1.0, -1.5}, 1.6, {6, 4, 6}, {0.9, 0.4, 0.2}, 37.5, 11),
            field({-0.5, -1.5, 0.0}, 0.9, {4, 6, 4}, {0.2, 0.5, 0.95}, 260.0, 12)};
}

TEST(SmokeLighting, TheMarchesLightAgreesWithTheRulesWorkedOutIndependently) {
    struct Case {
        const char* what;
        Sky sky;
    };
    Sky moonless;
    moonless.moon = 0.0;
    Sky dark;  // only ambient light and the flash
    dark.sun = 0.0;
    dark.moon = 0.0;
    Sky moonlit;
    moonlit.sun = 0.0;
    moonlit.moon = 0.8;
    const Case cases[] = {{"sun and moon", Sky{}}, {"sun only", moonless}, {"ambient only", dark}, {"moon only", moonlit}};
    const std::vector<Field> fields = two_fields();
    struct Ray {
        dvec3 origin, to;
    };
    const Ray rays[] = {
        {{0.2, 0.35, -4.0}, {0.1, -0.2, 2.5}},     // through both fields
        {{-0.3, 0.1, -0.2}, {1.2, 0.7, 3.0}},     // from inside the first
        {{0.7, -0.6, -3.0}, {0.2, 0.3, 0.45}},    // ending inside both
        {{-3.0, 0.25, 0.75}, {3.0, 0.25, 0.75}},  // along x
    };
    for (const Case& c : cases) {
        mirror::SmokeMirror m;
        m.camera = camera_of(c.sky);
        install(m, fields, 8);
        int lit = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Field& f = fields[i];
            const glm::vec4 low(glm::vec3(f.low), float(f.scale));
            const mirror::uvec4 dims = m.metadata.texels[4 * i + 1];  // its size and first word
            for (const Ray& r : rays) {
                const dvec3 delta = r.to - r.origin;
                const double length = glm::length(delta);
                const Integral want = integrate(c.sky, f, r.origin, delta / length, length);
                const glm::vec4 got = m.smoke_integral(glm::vec3(r.origin), glm::vec3(delta / length), float(length),
                                                       low, dims, true, float(f.age));
                EXPECT_NEAR(got.x, want.depth, 2e-4 * std::max(1.0, want.depth)) << c.what;
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k + 1], want.light[k], 2e-4) << c.what << " channel " << k;
                if (want.light.r > 0.05) ++lit;
            }
        }
        EXPECT_GE(lit, 6) << c.what << ": most rays cross lit smoke";
    }
}

TEST(SmokeLighting, PixelsMixTheFieldsByDepthAndFadeThemIntoTheSky) {
    const Sky sky;
    const std::vector<Field> fields = two_fields();
    constexpr std::uint32_t side = 8;
    mirror::SmokeMirror m;
    m.camera = camera_of(sky);
    install(m, fields, side);
    // The scene surface: a plane behind both fields, except for the left
    // columns, where it cuts through them.
    const auto surface_z = [](float x) { return x < 3.0f ? 0.3f : 2.5f; };
    m.world_depth = [&](mirror::vec2 pixel) { return surface_z(pixel.x); };
    int smoky = 0, opaque = 0;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const glm::vec2 pixel(float(x) + 0.5f, float(y) + 0.5f);
            const glm::vec2 uv = pixel / float(side);
            const dvec3 surface(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, surface_z(pixel.x));
            const glm::dvec4 want = composite(sky, fields, surface);
            const glm::vec4 got = m.smoke_pixel(pixel);
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 3e-4) << x << "," << y << " channel " << k;
            if (want.a > 0.0) ++smoky;
            if (want.a == 1.0) ++opaque;
        }
    }
    EXPECT_EQ(smoky, int(side * side));
    EXPECT_LT(opaque, smoky) << "some pixels see through the smoke";
}

}  // namespace
}  // namespace tovek::render::smoke_lighting_test
