/*
 * Builds a view of the texture on each call and passes it to the inline sampler.
 */
#include "raster_core/texture.hpp"

#include "sample_impl.hpp"

namespace raster_core::texture {

std::uint32_t sample(const RasterTexture& texture, float u, float v) {
    const TexView view = texture.view();
    return impl::sample(view, u, v);
}

}  // namespace raster_core::texture
