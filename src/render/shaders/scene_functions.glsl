// Functions of the main module that the entry points share (GLSL and C++
// common subset): tints, cloud colour, and the water optics atlas with the
// extinction integral along a camera ray.

// Haze of rays that leave the ground layer: one exponential falloff with
// height, integrated analytically.
float sky_haze_distance(vec3 ray) {
    float rise = max(ray.y, 0.0f) / max(camera.sky.w, 1.0f);
    float ground = ground_fog_distance(ray);
    if (rise < 0.001f) return length(ray) + ground;
    return length(ray) * (1.0f - exp(-rise)) / rise + ground;
}

// The authored bytes times the tint, truncated to a byte; alpha from the tint.
vec4 model_tint(vec4 color, vec4 tint) {
    vec3 authored = floor(vec3(color) * 255.0f + 0.5f);
    vec3 rgb = floor(clamp(authored * vec3(tint), 0.0f, 255.0f)) / 255.0f;
    return vec4(rgb, tint.w);
}

// Tint of the coloured model entry: w = 1 selects the keyed form, where a
// vertex's alpha byte scales the tint and the product is rounded (key 0
// keeps the authored colour); any other w truncates the ordinary product.
vec3 colored_instance_color(vec4 color, vec4 tint) {
    if (tint.w != 1.0f) return vec3(model_tint(color, vec4(vec3(tint), 1.0f)));
    float key = floor(color.w * 255.0f + 0.5f);
    if (key == 0.0f) return vec3(color);
    return floor(clamp(vec3(tint) * key, 0.0f, 255.0f) + 0.5f) / 255.0f;
}

// The tinted byte colour of a cloud vertex pulled towards white by the
// lightning glow, rounded to a byte and decoded.
vec3 cloud_color(vec3 color, vec3 tint, vec3 relative, vec4 glow_origin, vec4 glow_radius) {
    vec3 authored = floor(color * 255.0f + 0.5f);
    vec3 base = floor(clamp(authored * tint, 0.0f, 255.0f));
    vec3 d = (relative - vec3(glow_origin)) * vec3(glow_radius);
    float inside = max(1.0f - dot(d, d), 0.0f);
    float amount = glow_origin.w * inside * inside;
    vec3 lit = floor(clamp(base + (255.0f - base) * amount + 0.5f, 0.0f, 255.0f)) / 255.0f;
    return linear_rgb(lit);
}

// --- water optics atlas ---------------------------------------------------------

struct WaterPath {
    vec3 color;          // light scattered towards the eye so far, weighted by transmission
    float transmission;  // fraction of the light from behind that still passes
};

WaterPath clear_water_path() {
    WaterPath path;
    path.color = vec3(0.0f);
    path.transmission = 1.0f;
    return path;
}

// Clears the four low bits: floors negative and positive cells alike
// without passing a large coordinate through a float.
ivec2 water_chunk_origin(ivec2 cell) { return ivec2(cell.x & -16, cell.y & -16); }

// Bisection over the first `count` sorted chunk descriptors: (base,
// present, flat flag). The first descriptor not below the chunk is the last
// one the bisection moved its upper end to, so it is kept rather than read
// again. The step is decided at its end, as the walk's loops are: a count of
// zero still reads one descriptor and finds nothing.
uvec3 water_search_chunk(ivec2 chunk, uint count) {
    uint low = 0u;
    uint high = count;
    uvec4 first_not_below = uvec4(0u);
    bool searching = true;
    do {
        uint middle = low + (high - low) / 2u;
        uvec4 entry = water_column_words(middle);
        int ex = int(entry.x);
        int ez = int(entry.y);
        bool below = ex < chunk.x || (ex == chunk.x && ez < chunk.y);
        low = below ? middle + 1u : low;
        high = below ? high : middle;
        first_not_below = below ? first_not_below : entry;
        searching = low < high;
    } while (searching);
    if (low < count && int(first_not_below.x) == chunk.x && int(first_not_below.y) == chunk.y)
        return uvec3(first_not_below.z, 1u, first_not_below.w != 0u ? 1u : 0u);
    return uvec3(0u);
}

// The lookups of the 3 x 3 chunks around a centre chunk, made once a draw.
// A search runs its steps for a whole group of pixels as soon as one of
// them needs it, and a view's rays start at the eye: the chunks around the
// eye's are looked up before the pixels run. Entry k = 3·row + column, the
// rows along z and the columns along x, each 16 below, at and 16 above the
// centre; its base is `first`[k] (k < 4), `second`[k − 4] (k < 8) or
// `last`.x, and bits 3k to 3k + 2 of `last`.y flag it held, present and
// flat. A block of zeros holds nothing.
//
// For a sloped chunk the block also holds its zones (the tables write them
// into the last word of the chunk's first six column records): heights
// where every cell of the chunk is known without reading it, so that the
// walk crosses them in one step. `zones`[k] = (below, from, to, above):
// under `below` the ray meets nothing, between `from` and `to` it gathers
// its whole length of dye `zone_dyes`[k / 4][k % 4], over `above` it meets
// nothing.
struct WaterChunkBlock {
    ivec2 centre;
    uvec4 first;
    uvec4 second;
    uvec2 last;
    vec4 zones[9];
    uvec4 zone_dyes[3];
};

// Beyond any height a ray reaches: a zone bounded by it never holds one.
float water_zone_unbounded() { return 3.0e38f; }

vec4 water_no_zones() {
    return vec4(-water_zone_unbounded(), water_zone_unbounded(), -water_zone_unbounded(), water_zone_unbounded());
}

// The zones of the sloped chunk whose column records start at `base`,
// none when the tables wrote none.
vec4 water_chunk_zones(uint base, INOUT(uint) dye) {
    bool written = water_column_words(base + 5u).w == 1u;
    vec4 zones = uintBitsToFloat(uvec4(water_column_words(base).w, water_column_words(base + 1u).w,
                                       water_column_words(base + 2u).w, water_column_words(base + 3u).w));
    dye = written ? water_column_words(base + 4u).w : 0u;
    return written ? zones : water_no_zones();
}

WaterChunkBlock water_chunk_block(ivec2 centre) {
    WaterChunkBlock block;
    block.centre = centre;
    block.first = uvec4(0u);
    block.second = uvec4(0u);
    block.last = uvec2(0u);
    for (int k = 0; k < 3; ++k) block.zone_dyes[k] = uvec4(0u);
    for (int k = 0; k < 9; ++k) {
        // Unsigned, so that a centre at the edge of the range wraps alike
        // here and in the lookup.
        uvec2 chunk = uvec2(centre) + uvec2(uint(k % 3) * 16u, uint(k / 3) * 16u) - uvec2(16u);
        uvec3 found = water_search_chunk(ivec2(chunk), water_optics_view.counts.x);
        if (k < 4) block.first[k] = found.x;
        else if (k < 8) block.second[k - 4] = found.x;
        else block.last.x = found.x;
        block.last.y |= (1u | found.y << 1u | found.z << 2u) << uint(3 * k);
        uint dye = 0u;
        block.zones[k] = found.y != 0u && found.z == 0u ? water_chunk_zones(found.x, dye) : water_no_zones();
        block.zone_dyes[k / 4][k % 4] = dye;
    }
    return block;
}

// Entry of a chunk origin in the block, 9 when the block does not reach it.
uint water_block_entry(WaterChunkBlock block, ivec2 chunk) {
    uvec2 offset = uvec2(chunk) - uvec2(block.centre) + uvec2(16u);
    return offset.x > 32u || offset.y > 32u ? 9u : (offset.y >> 4u) * 3u + (offset.x >> 4u);
}

// (base, present, flat flag, 1) of a chunk origin the block holds, zeros
// when it holds none.
uvec4 water_block_lookup(WaterChunkBlock block, ivec2 chunk) {
    uint k = water_block_entry(block, chunk);
    if (k > 8u) return uvec4(0u);
    uvec4 bases = k < 4u ? block.first : block.second;
    uint j = k & 3u;
    uint base = j == 0u ? bases.x : (j == 1u ? bases.y : (j == 2u ? bases.z : bases.w));
    base = k == 8u ? block.last.x : base;
    uint flags = (block.last.y >> (3u * k)) & 7u;
    if ((flags & 1u) == 0u) return uvec4(0u);
    return uvec4(base, (flags >> 1u) & 1u, flags >> 2u, 1u);
}

// The zones of a chunk origin and the dye of its middle zone; none where
// the block holds no such chunk. The entry is chosen by comparison, not by
// a computed index: a software rasteriser would copy the arrays out for
// every group of pixels to index them.
vec4 water_block_zones(WaterChunkBlock block, ivec2 chunk, INOUT(uint) dye) {
    uint k = water_block_entry(block, chunk);
    bool held = k < 9u && ((block.last.y >> (3u * k)) & 1u) != 0u;
    vec4 zones = water_no_zones();
    dye = 0u;
    for (int i = 0; i < 9; ++i) {
        bool chosen = held && k == uint(i);
        zones = chosen ? block.zones[i] : zones;
        dye = chosen ? block.zone_dyes[i / 4][i % 4] : dye;
    }
    return zones;
}

WaterChunkBlock water_empty_chunk_block() {
    WaterChunkBlock none;
    none.centre = ivec2(0);
    none.first = uvec4(0u);
    none.second = uvec4(0u);
    none.last = uvec2(0u);
    for (int k = 0; k < 9; ++k) none.zones[k] = water_no_zones();
    for (int k = 0; k < 3; ++k) none.zone_dyes[k] = uvec4(0u);
    return none;
}

// Only the view from inside water carries a block; elsewhere it holds
// nothing and the lookup folds away. The CPU mirror lets a test give one.
#if defined(ENTRY_fs_water_inside)
WaterChunkBlock water_near_chunk_block;  // set by the entry before any read
WaterChunkBlock water_near_chunks() { return water_near_chunk_block; }
#elif defined(WATER_MIRROR_NEAR_CHUNKS)
WaterChunkBlock water_near_chunks() { return mirror_near_chunks(); }
#else
WaterChunkBlock water_near_chunks() { return water_empty_chunk_block(); }
#endif

// (base, present, flat flag) of a chunk origin, zeros when the atlas has no
// such chunk. A chunk the block holds bounds the search to no step, which
// then runs only for the pixels of the group that need it.
uvec3 water_find_chunk(ivec2 chunk) {
    uvec4 known = water_block_lookup(water_near_chunks(), chunk);
    uvec3 searched = water_search_chunk(chunk, known.w != 0u ? 0u : water_optics_view.counts.x);
    return known.w != 0u ? uvec3(known) : searched;
}

uvec4 water_column_record(ivec2 cell, ivec2 chunk, uint base) {
    return water_column_words(base + uint((cell.y - chunk.y) * 16 + (cell.x - chunk.x)));
}

// No layer is read past the layer texture, whatever the column states.
uint water_layer_count(uvec4 column) {
    uint capacity = water_layer_capacity();
    return min(column.y, (capacity - min(column.x, capacity)) / 2u);
}

// (constant, d/dx, d/dz) of the layer top over one triangle of the cell;
// corners in the order x0z0, x0z1, x1z1, x1z0.
vec3 water_top_plane(vec4 corners, bool upper) {
    if (upper) return vec3(corners.y + corners.w - corners.z, corners.z - corners.y, corners.z - corners.w);
    return vec3(corners.x, corners.w - corners.x, corners.y - corners.x);
}

// (1, dye) of the first layer in the column's order that holds a point in
// `cell`, whose chunk's lookup is `found`; (0, 0) when none does.
uvec2 water_layer_in(vec3 point, ivec2 cell, ivec2 chunk, uvec3 found) {
    if (found.y == 0u) return uvec2(0u);
    uvec4 column = water_column_record(cell, chunk, found.x);
    uint count = water_layer_count(column);
    vec2 local = vec2(point.x - float(cell.x), point.z - float(cell.y));
    bool upper = local.x + local.y > 1.0f;
    for (uint i = 0u; i < count; ++i) {
        uvec4 head = water_layer_words(column.x + 2u * i);
        if (point.y < float(int(head.x))) continue;
        vec3 plane = water_top_plane(uintBitsToFloat(water_layer_words(column.x + 2u * i + 1u)), upper);
        float above = float(int(head.y)) - point.y + plane.x + dot(vec2(plane.y, plane.z), local);
        if (above > 0.0f) return uvec2(1u, head.w);
    }
    return uvec2(0u);
}

uvec2 water_layer_at(vec3 point) {
    ivec2 cell = ivec2(int(floor(point.x)), int(floor(point.z)));
    ivec2 chunk = water_chunk_origin(cell);
    return water_layer_in(point, cell, chunk, water_find_chunk(chunk));
}

// In the view from inside water the only points tested are the pixels'
// near-plane points, within a few hundredths of a cell of the eye (the
// camera's near distance is at most 0.05): their chunks are among those
// the block around the eye holds, 16 cells or more each way, and a search
// there would only cost every group of pixels its loop.
bool water_inside_local(vec3 point) {
    ivec2 cell = ivec2(int(floor(point.x)), int(floor(point.z)));
    ivec2 chunk = water_chunk_origin(cell);
#ifdef ENTRY_fs_water_inside
    uvec3 found = uvec3(water_block_lookup(water_near_chunks(), chunk));
#else
    uvec3 found = water_find_chunk(chunk);
#endif
    return water_layer_in(point, cell, chunk, found).x != 0u;
}

// The part of [bounds.x, bounds.y] where constant + slope·t ≥ 0.
vec2 water_clip_positive(vec2 bounds, float constant, float slope) {
    float crossing = -constant / slope;
    vec2 clipped = vec2(slope > 0.0f ? max(bounds.x, crossing) : bounds.x,
                        slope < 0.0f ? min(bounds.y, crossing) : bounds.y);
    return !(slope > 0.0f) && !(slope < 0.0f) && constant < 0.0f ? vec2(0.0f) : clipped;
}

// Optical depth per unit length of a dye: its opacity byte is the fraction
// absorbed over one unit (infinite for an opaque dye).
float water_dye_rate(uint dye) { return -log(1.0f - float(dye >> 24u) / 255.0f); }

// The linear colour of a dye's three encoded bytes.
vec3 water_dye_colour(uint dye) {
    return linear_rgb(vec3(float(dye & 255u), float((dye >> 8u) & 255u), float((dye >> 16u) & 255u)) / 255.0f);
}

// Absorbs one layer of a colour over an optical depth; a thin one uses the
// series so it is not cancelled against one.
void water_absorb_colour(INOUT(WaterPath) path, vec3 colour, bool opaque, float tau) {
    float series = tau * (1.0f - tau * (0.5f - tau * (1.0f / 6.0f - tau / 24.0f)));
    float absorbed = tau < 0.01f ? series : 1.0f - exp(-tau);
    path.color += opaque ? path.transmission * colour : path.transmission * absorbed * colour;
    path.transmission = opaque ? 0.0f : path.transmission * (1.0f - absorbed);
}

// An opacity byte of 255 absorbs everything at once.
bool water_dye_opaque(uint dye) { return (dye >> 24u) == 255u; }

// Absorbs one layer over a path length.
void water_absorb(INOUT(WaterPath) path, uint dye, float len) {
    if (len <= 0.0f) return;
    water_absorb_colour(path, water_dye_colour(dye), water_dye_opaque(dye), water_dye_rate(dye) * len);
}

// The optical depth gathered along consecutive segments of one dye and not
// absorbed yet: absorbing a run at once equals absorbing its segments one
// after another, and pays the colour decode, the logarithm and the
// exponential once a run instead of once a cell. The run carries its
// dye's colour, decoded when the dye is taken, so that absorbing it needs
// no decode of its own.
struct WaterRun {
    uint dye;
    float rate;   // water_dye_rate(dye)
    vec3 colour;  // water_dye_colour(dye)
    float depth;  // gathered, not yet absorbed
};

WaterRun empty_water_run() {
    WaterRun run;
    run.dye = 0u;
    run.rate = 0.0f;
    run.colour = vec3(0.0f);
    run.depth = 0.0f;
    return run;
}

// An empty run of the dye a walk expects to meet first. Starting with the
// dye met first saves the walk a stop to take it; a wrong expectation costs
// that stop and changes nothing else, as an empty run absorbs nothing.
WaterRun expected_water_run(uint dye) {
    WaterRun run = empty_water_run();
    run.dye = dye;
    run.rate = water_dye_rate(dye);
    run.colour = water_dye_colour(dye);
    return run;
}

void water_flush_run(INOUT(WaterPath) path, INOUT(WaterRun) run) {
    WaterPath absorbed = path;
    water_absorb_colour(absorbed, run.colour, water_dye_opaque(run.dye), run.depth);
    path = run.depth > 0.0f ? absorbed : path;
    run.depth = 0.0f;
}

// Whether nothing from further along can reach the eye: the transmission is
// lost against one, or the run not absorbed yet is that deep (e^-17 is).
bool water_path_done(WaterPath path, WaterRun run) {
    return path.transmission + 1.0f == 1.0f || run.depth >= 17.0f;
}

// The length of the ray below a layer's sloped top over one triangle of
// the cell, within `span` (distances from `point`, whose place in the cell
// is `local`). A ray lying in a flat free surface gathers nothing from it.
// This and the two functions after it run in every turn of the water walk
// and are written without branches: a software rasteriser runs a branch for
// a whole group of pixels anyway, and merges what it writes with the old
// values.
float water_below_top(uvec4 head, vec4 corners, bool upper, vec3 point, vec2 local, vec3 ray, vec2 span) {
    vec3 plane = water_top_plane(corners, upper);
    float top_distance = float(int(head.y)) - point.y + plane.x + dot(vec2(plane.y, plane.z), local);
    float top_rate = dot(vec2(plane.y, plane.z), vec2(ray.x, ray.z)) - ray.y;
    vec2 below = water_clip_positive(span, top_distance, top_rate);
    return top_distance == 0.0f && top_rate == 0.0f ? 0.0f : max(0.0f, below.y - below.x);
}

// The length of one layer along the ray over a cell's segment [0, reach]
// from `point` (at `local` in the cell): above its bottom, and below the top
// of the triangle each piece lies over. The segment is two pieces split at
// `cut` (cut = reach: one piece), the first over triangle `upper`.x, the
// second over `upper`.y, so the layer is read and clipped above its bottom
// once for both.
float water_layer_length(uvec4 head, vec4 corners, vec3 point, vec2 local, vec3 ray, float cut, float reach,
                         bvec2 upper) {
    vec2 above = water_clip_positive(vec2(0.0f, reach), point.y - float(int(head.x)), ray.y);
    float len = water_below_top(head, corners, upper.x, point, local, ray, vec2(above.x, min(above.y, cut)));
    float second = water_below_top(head, corners, upper.y, point, local, ray, vec2(max(above.x, cut), above.y));
    return cut < reach ? len + second : len;
}

// Where a cell's segment [begin, end] crosses the cell's diagonal
// x + z = 1, or end when it does not.
float water_diagonal_split(vec2 cell, vec3 origin, vec3 ray, float begin, float end) {
    vec3 start = origin + ray * begin;
    float rate = ray.x + ray.z;
    float crossing = (1.0f - (start.x - cell.x) - (start.z - cell.y)) / rate;
    return rate != 0.0f && crossing > 0.0f && crossing < end - begin ? begin + crossing : end;
}

// The cell holding a point; a point exactly on a grid plane belongs to the
// cell the ray is entering.
ivec2 water_grid_cell(vec3 point, vec3 ray) {
    ivec2 cell = ivec2(int(floor(point.x)), int(floor(point.z)));
    if (ray.x < 0.0f && point.x == float(cell.x)) cell.x -= 1;
    if (ray.z < 0.0f && point.z == float(cell.y)) cell.y -= 1;
    return cell;
}

// Extinction along origin + ray·t for t in [begin, end]: a cell walk that
// jumps whole chunks where the atlas has none or a flat one, crosses the
// zones of the sloped chunks around the eye in one step (the view from
// inside water holds them), absorbs runs of one dye at once and stops once
// the transmission is negligible. A cell of a
// sloped chunk is split where the ray crosses its diagonal, each piece using
// the triangle that holds its midpoint. Software rasterisers run every
// branch of a loop's turn for a whole group of pixels, and a loop nested in
// the turn at least once, so the walk keeps its turns light and flat: one
// layer of one cell a turn, read once for both pieces; looking a chunk up,
// taking a new dye (a logarithm) and absorbing a finished run (a colour
// decode and an exponential) happen in an outer loop, once a chunk or run.
// A coarse step (over an absent or flat chunk) shares the inner loop's turn
// with the cells of a sloped chunk although only it needs its landing cell:
// made in the outer loop, it would cost every outer turn a coarse step and
// an inner turn that no pixel needs, more than it saves the cells' turns.
// Each turn works its column record's texel out afresh: carried from the
// last cell, it would need a wrap for each axis, two more values carried a
// turn and a fallback for a chunk whose records run past the texture, which
// leaves little of the division it saves.
WaterPath water_integral_from(vec3 origin, vec3 ray, float begin, float end, WaterRun run) {
    WaterPath path = clear_water_path();
    if (water_optics_view.counts.y == 0u || water_optics_view.counts.x == 0u || !(end > max(begin, 0.0f))) return path;
    vec3 local_origin = origin - vec3(water_optics_view.anchor_delta);
    float time = max(begin, 0.0f);
    // Every layer lies between the atlas's lowest and highest water rows:
    // the walk covers only the part of the ray between them.
    float low = float(int(water_optics_view.counts.z));
    float high = float(int(water_optics_view.counts.w));
    if (ray.y > 0.0f) {
        time = max(time, (low - local_origin.y) / ray.y);
        end = min(end, (high - local_origin.y) / ray.y);
    } else if (ray.y < 0.0f) {
        time = max(time, (high - local_origin.y) / ray.y);
        end = min(end, (low - local_origin.y) / ray.y);
    } else if (!(local_origin.y >= low && local_origin.y <= high)) {
        return path;
    }
    if (!(end > time)) return path;
    // Every bottom is a whole row above the lowest water row: a falling ray
    // at or below that row gathers nothing further on (its points only
    // sink), so the walk ends where it gets there. A lowest row clamped to
    // the least row promises no such margin.
    bool sinks = ray.y < 0.0f && water_optics_view.counts.z != 0x80000000u;
    float floor_row = float(int(water_optics_view.counts.z + 1u));
    ivec2 cell = water_grid_cell(local_origin + ray * time, ray);
    // An exact walk crosses at most about 2·end cells; the cap ends the
    // integral when rounding or a NaN ray would otherwise never finish it.
    uint cap = uint(clamp(2.0f * end, 0.0f, 1048576.0f)) + 4096u;
    uint ordinal = 0u;       // the cell's next layer in the ray's order
    uvec4 stop = uvec4(0u);  // (0, length, dye, 1): a layer of a new dye met by the walk
    ivec2 cached = ivec2(0);
    uvec3 found = uvec3(0u);
    vec4 zones = water_no_zones();
    uint zone_dye = 0u;
    bool looked_up = false;
    // Both loops decide at the end of a turn whether to go on: a software
    // rasteriser runs a loop's body once more, for no pixel, when every
    // pixel leaves at its top. A layer of a new dye met in the walk's last
    // cell is still taken in.
    uint steps = 0u;
    bool walking = steps < cap && (time < end || stop.w != 0u) && !water_path_done(path, run);
    do {
        if (!walking) break;
        if (stop.w != 0u) {
            water_flush_run(path, run);
            run.dye = stop.z;
            run.rate = water_dye_rate(stop.z);
            run.colour = water_dye_colour(stop.z);
            run.depth += run.rate * uintBitsToFloat(stop.y);
            stop = uvec4(0u);
        }
        if (!looked_up || water_chunk_origin(cell) != cached) {
            cached = water_chunk_origin(cell);
            found = water_find_chunk(cached);
            zones = water_block_zones(water_near_chunks(), cached, zone_dye);
            looked_up = true;
        }
        // One layer of one cell a turn (or one dry cell or coarse step),
        // within the chunk looked up, until a run of another dye starts.
        // The turn that leaves the chunk ends the loop, so that no turn
        // is run only to find it has left.
        bool turning = steps < cap && time < end && !water_path_done(path, run);
        do {
            if (!turning) break;
            ivec2 chunk = cached;
            bool present = found.y != 0u;
            bool flat_chunk = present && found.z != 0u;
            vec3 point = local_origin + ray * time;
            // A cell in one of the chunk's zones starts a step across the
            // zone, to where the ray leaves it or the chunk, like a coarse
            // step: it gathers its whole length of the zone's dye, or
            // nothing.
            bool below_all = point.y < zones.x;
            bool within = point.y > zones.y && point.y < zones.z;
            bool above_all = point.y > zones.w;
            float zone_low = within ? zones.y : (above_all ? zones.w : -water_zone_unbounded());
            float zone_high = within ? zones.z : (below_all ? zones.x : water_zone_unbounded());
            float zone_end = ray.y > 0.0f ? (zone_high - local_origin.y) / ray.y
                                          : (ray.y < 0.0f ? (zone_low - local_origin.y) / ray.y : end);
            bool zoned = ordinal == 0u && (below_all || within || above_all) && zone_end > time;
            bool coarse = !present || flat_chunk || zoned;
            float extent = coarse ? 16.0f : 1.0f;
            ivec2 corner = coarse ? chunk : cell;
            float to_x = end;
            float to_z = end;
            if (ray.x != 0.0f) to_x = (float(corner.x) + (ray.x > 0.0f ? extent : 0.0f) - local_origin.x) / ray.x;
            if (ray.z != 0.0f) to_z = (float(corner.y) + (ray.z > 0.0f ? extent : 0.0f) - local_origin.z) / ray.z;
            float next = max(time, min(zoned ? min(end, zone_end) : end, min(to_x, to_z)));
            // Software rasterisers run both sides of a branch for a group
            // of pixels, so the turn reads and measures its layer whatever
            // the cell holds, and takes the result only where it applies
            // (a read past the atlas is zero words).
            uint record = flat_chunk ? found.x : found.x + uint((cell.y - chunk.y) * 16 + (cell.x - chunk.x));
            uvec4 column = water_column_words(record);
            uint count = zoned ? (within ? 1u : 0u) : (present && next > time ? water_layer_count(column) : 0u);
            // A flat chunk's tops are constant: its whole span is one piece
            // over the chunk origin's lower triangle.
            float diagonal = water_diagonal_split(vec2(cell), local_origin, ray, time, next);
            vec3 first_mid = local_origin + ray * ((time + diagonal) * 0.5f);
            vec3 second_mid = local_origin + ray * ((diagonal + next) * 0.5f);
            float split = flat_chunk ? next : diagonal;
            bvec2 upper = bvec2(!flat_chunk && (first_mid.x - float(cell.x)) + (first_mid.z - float(cell.y)) > 1.0f,
                                !flat_chunk && (second_mid.x - float(cell.x)) + (second_mid.z - float(cell.y)) > 1.0f);
            vec2 local = vec2(point.x, point.z) - (flat_chunk ? vec2(chunk) : vec2(cell));
            uint i = ray.y < 0.0f ? count - 1u - ordinal : ordinal;
            uvec4 head = uvec4(0u);
            uvec4 corner_words = uvec4(0u);
            water_layer_entries(column.x + 2u * i, head, corner_words);
            vec4 corners = uintBitsToFloat(corner_words);
            float len = zoned ? next - time : water_layer_length(head, corners, point, local, ray, split - time, next - time, upper);
            uint dye = zoned ? zone_dye : head.w;
            // A new dye ends the run: the outer loop absorbs it and takes
            // the new dye (and pays its logarithm), once a run.
            bool taken = ordinal < count && len > 0.0f;
            bool new_dye = taken && dye != run.dye;
            stop = new_dye ? uvec4(0u, floatBitsToUint(len), dye, 1u) : stop;
            run.depth = taken && !new_dye ? run.depth + run.rate * len : run.depth;
            // The next cell, found whether or not the turn leaves this one.
            // A coarse step's axis that was not crossed stays inside the
            // chunk whatever rounding does; a crossed one lands just across
            // its boundary.
            ivec2 step = ivec2(ray.x > 0.0f ? 1 : -1, ray.z > 0.0f ? 1 : -1);
            ivec2 landed = clamp(water_grid_cell(local_origin + ray * next, ray), chunk, chunk + ivec2(15));
            // The crossed coordinate is worked out only for an axis that is
            // crossed: a ray that never crosses one (a NaN ray) may sit at
            // the least cell, where a step further would overflow.
            ivec2 moved = coarse ? landed : cell;
            if (to_x <= next) moved.x = coarse ? chunk.x + (ray.x > 0.0f ? 16 : -1) : cell.x + step.x;
            if (to_z <= next) moved.y = coarse ? chunk.y + (ray.z > 0.0f ? 16 : -1) : cell.y + step.y;
            ordinal += 1u;
            bool leaves = ordinal >= count;
            ordinal = leaves ? 0u : ordinal;
            steps += leaves ? 1u : 0u;
            cell = leaves && !(next >= end) ? moved : cell;
            time = leaves ? (next >= end ? end : next) : time;
            // A turn that would start at or below that row is not run.
            time = sinks && local_origin.y + ray.y * time <= floor_row ? end : time;
            turning = stop.w == 0u && water_chunk_origin(cell) == cached && steps < cap && time < end &&
                      !water_path_done(path, run);
        } while (turning);
        walking = steps < cap && (time < end || stop.w != 0u) && !water_path_done(path, run);
    } while (walking);
    water_flush_run(path, run);
    return path;
}

WaterPath water_integral(vec3 origin, vec3 ray, float begin, float end) {
    return water_integral_from(origin, ray, begin, end, empty_water_run());
}

// The render-frame point of a pixel at a depth.
vec3 water_unproject(vec2 pixel, float depth) {
    vec2 uv = pixel / water_target_size();
    vec4 p = water_optics_view.inverse * vec4(2.0f * uv.x - 1.0f, 1.0f - 2.0f * uv.y, depth, 1.0f);
    return vec3(p) / p.w;
}

// (unit ray, end distance) of a pixel whose near-plane point is `near`, seen
// from `eye`; sky pixels end at the haze end distance (unprojecting depth 0
// would divide by zero). All zero when the near-plane point is the eye.
vec4 water_eye_ray(vec2 pixel, vec3 near, vec3 eye, float haze_end) {
    vec3 delta = near - eye;
    float len = length(delta);
    if (len <= 0.0f) return vec4(0.0f);
    vec3 ray = delta / len;
    float depth = water_opaque_depth_at(pixel);
    float end = 0.0f;
    if (depth == 0.0f) {
        end = max(haze_end, 0.0f);
    } else {
        end = max(0.0f, dot(water_unproject(pixel, depth) - eye, ray));
    }
    return vec4(ray, end);
}

vec4 water_camera_ray(vec2 pixel) {
    return water_eye_ray(pixel, water_unproject(pixel, 1.0f), vec3(camera.eye), camera.fog.w);
}

// Always from the eye, not from the shaded interface, so newly risen thin
// water is never skipped.
WaterPath water_path(vec2 pixel) {
    vec4 ray = water_camera_ray(pixel);
    if (water_optics_view.counts.y == 0u || water_optics_view.counts.x == 0u || ray.w <= 0.0f) return clear_water_path();
    return water_integral(vec3(camera.eye), vec3(ray), 0.0f, ray.w);
}

// Schlick's approximation for air to water (index 1.333).
float water_fresnel(float cosine) {
    float ratio = (1.333f - 1.0f) / (1.333f + 1.0f);
    float f0 = ratio * ratio;
    float g = 1.0f - clamp(abs(cosine), 0.0f, 1.0f);
    return f0 + (1.0f - f0) * g * g * g * g * g;
}

// From the water's side of the surface (index 1.333 to air): beyond the
// critical angle, |cosine| below sqrt(1 − 1/1.333²) ≈ 0.661, the surface
// reflects everything; inside that window Schlick's approximation on the
// angle in the air, which reaches 1 at the critical angle.
float water_fresnel_below(float cosine) {
    float c = clamp(abs(cosine), 0.0f, 1.0f);
    float refracted = 1.333f * 1.333f * (1.0f - c * c);
    if (refracted >= 1.0f) return 1.0f;
    return water_fresnel(sqrt(1.0f - refracted));
}

// Absorption stays tied to the depth covered: reflection never makes the
// dye opaque, and fog converges to the scene's haze.
vec4 water_optics(vec3 water, vec3 sky, vec3 haze, float absorption, float reflection, float fog) {
    float surface_alpha = mix(absorption, 1.0f, reflection);
    float alpha = mix(absorption, 1.0f, max(reflection, fog));
    vec3 surface = water * absorption * (1.0f - reflection) + sky * reflection;
    vec3 associated = surface * (1.0f - fog) + haze * (alpha - surface_alpha * (1.0f - fog));
    return vec4(associated / max(alpha, 0.0000001f), alpha);
}

// What every pixel of the view from inside water shares, worked out once a
// draw: the eye and the haze end distance of the camera, whether the eye is
// in water, the run its rays start with (the dye of the eye's layer), the
// light from above and the cloud shade at the eye.
struct WaterInsideView {
    vec3 eye;
    float haze_end;
    bool eye_inside;
    WaterRun expected;
    vec3 light;
    float clouds;
};

// The colour of an immersed camera's pixel that sees no water surface;
// alpha 0 when the pixel is not drawn here.
vec4 water_inside_shade(vec2 pixel, float nearest_water_depth, WaterInsideView view) {
    if (water_optics_view.counts.y == 0u || water_optics_view.counts.x == 0u) return vec4(0.0f);
    if (nearest_water_depth > 0.0f) return vec4(0.0f);
    // The ray passes through the near-plane point: unprojected once for the
    // test and the ray.
    vec3 near = water_unproject(pixel, 1.0f);
    if (!view.eye_inside && !water_inside_local(near - vec3(water_optics_view.anchor_delta))) return vec4(0.0f);
    vec4 ray = water_eye_ray(pixel, near, view.eye, view.haze_end);
    if (!(ray.w > 0.0f)) return vec4(0.0f);
    WaterPath path = water_integral_from(view.eye, vec3(ray), 0.0f, ray.w, view.expected);
    float opacity = 1.0f - path.transmission;
    if (!(opacity > 0.0f)) return vec4(0.0f);
    return vec4(path.color / opacity * view.light * view.clouds, opacity);
}

uvec2 water_eye_layer() { return water_layer_at(vec3(camera.eye) - vec3(water_optics_view.anchor_delta)); }

// The run an immersed eye's rays start with: the dye of the eye's layer.
WaterRun water_eye_run(uvec2 eye_layer) {
    return eye_layer.x != 0u ? expected_water_run(eye_layer.y) : empty_water_run();
}

vec4 water_inside_color(vec2 pixel, float nearest_water_depth) {
    uvec2 eye_layer = water_eye_layer();
    WaterInsideView view;
    view.eye = vec3(camera.eye);
    view.haze_end = camera.fog.w;
    view.eye_inside = eye_layer.x != 0u;
    view.expected = water_eye_run(eye_layer);
    view.light = surface_light(vec3(0.0f, 1.0f, 0.0f));
    view.clouds = cloud_light(vec3(camera.eye));
    return water_inside_shade(pixel, nearest_water_depth, view);
}
