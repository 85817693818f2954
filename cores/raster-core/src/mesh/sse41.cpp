// The mesh rasteriser at kernel level sse41.
#define RASTER_LEVEL_NS sse41
#include "mesh/render_mesh.inl"
