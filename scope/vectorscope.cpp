#include "scope/vectorscope.h"

// Drawn in full by the vectorscope; until then the layouts show a clear canvas.
VectorGeometry compute_vector_geometry(int32_t /*width*/, int32_t /*height*/) { return VectorGeometry{1, 0, 0}; }

void draw_vector_graticule(const YcImage& /*canvas*/, const VectorGeometry& /*geometry*/, int32_t /*track_guide1*/,
                           int32_t /*track_guide2*/, int32_t /*check_ccir601*/) {}

void plot_vector_sample(const YcImage& /*canvas*/, const VectorGeometry& /*geometry*/, int16_t /*cb*/,
                        int16_t /*cr*/, bool /*first*/, const ScopeSettings& /*settings*/,
                        TraceCursor& /*cursor*/) {}

void close_vector_line(const YcImage& /*canvas*/, const TraceCursor& /*cursor*/, bool /*invert*/) {}
