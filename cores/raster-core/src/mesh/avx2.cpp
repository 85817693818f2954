// The mesh rasteriser at kernel level avx2.
#define RASTER_LEVEL_NS avx2
#include "mesh/render_mesh.inl"
