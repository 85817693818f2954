/*
 * Decides whether two triangles together are exactly the rectangle `bounds` in one colour, with
 * texture coordinates that follow its sides. Each vertex must sit exactly on a corner, and the
 * corners met are gathered in a bit mask per triangle, which the final tests compare. NaN fails
 * the equalities, so it gives false.
 */
#include <cstdint>

#include "raster_core/triangle.hpp"

namespace raster_core::raster::rect {
namespace {
// Number of set bits of each 4-bit corner mask, four bits per mask value.
constexpr std::uint64_t kCornerCounts = 0x4332322132212110ull;
inline unsigned corners(unsigned mask) { return static_cast<unsigned>((kCornerCounts >> (mask * 4)) & 15u); }
}  // namespace

bool quad_as_rect(const float bounds[4], const RectVertex first[3], const RectVertex second[3]) {
    const float minx = bounds[0], miny = bounds[1], maxx = bounds[2], maxy = bounds[3];
    float umin = first[0].uv.x, umax = first[0].uv.x, vmin = first[0].uv.y, vmax = first[0].uv.y;
    for (int i = 1; i < 3; ++i) {
        if (first[i].uv.x < umin) umin = first[i].uv.x;
        if (first[i].uv.x > umax) umax = first[i].uv.x;
        if (first[i].uv.y < vmin) vmin = first[i].uv.y;
        if (first[i].uv.y > vmax) vmax = first[i].uv.y;
    }
    const std::uint32_t colour = first[0].colour;
    unsigned masks[2] = {0, 0};
    for (int t = 0; t < 2; ++t) {
        const RectVertex* tri = t == 0 ? first : second;
        for (int i = 0; i < 3; ++i) {
            const RectVertex& v = tri[i];
            const bool at_max_x = v.pos.x == maxx;
            const bool at_max_y = v.pos.y == maxy;
            if (!(at_max_x || v.pos.x == minx)) return false;
            if (!(at_max_y || v.pos.y == miny)) return false;
            if (!(v.uv.x == (at_max_x ? umax : umin))) return false;
            if (!(v.uv.y == (at_max_y ? vmax : vmin))) return false;
            if (v.colour != colour) return false;
            // Bit 0 is the corner at both minima, bit 1 maximum x, bit 2 maximum y, bit 3 both
            // maxima.
            masks[t] |= 1u << (2u * (at_max_y ? 1u : 0u) + (at_max_x ? 1u : 0u));
        }
    }
    if (corners(masks[0]) != 3 || corners(masks[1]) != 3) return false;
    if ((masks[0] | masks[1]) != 15u) return false;
    const unsigned shared = masks[0] & masks[1];
    // The shared corners must form a diagonal: masks 7 and 14 share 6 and pass, while 7 and 11
    // share a side, 3, and overlap.
    return shared == 9u || shared == 6u;
}

}  // namespace raster_core::raster::rect
