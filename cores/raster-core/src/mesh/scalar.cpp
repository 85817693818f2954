// The mesh rasteriser at kernel level level0.
#define RASTER_LEVEL_NS level0
#include "mesh/render_mesh.inl"
