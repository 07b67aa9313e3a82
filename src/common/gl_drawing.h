#pragma once
// The fixed-function state that drawing from client memory relies on. The simulator promises
// only what XPLMSetGraphicsState sets, and even that only as far as its cache is right; the
// rest is whatever it or another plugin left. So every drawing puts all of it in place inside
// its pushed state, from one table, and gives it all back.
#include <cstdint>

namespace qmw::gl {

// XPLMSetGraphicsState's arguments, in its order.
struct GraphicsState {
  int fog = 0;
  int texture_units = 0;
  int lighting = 0;
  int alpha_testing = 0;
  int alpha_blending = 0;
  int depth_testing = 0;
  int depth_writing = 0;
};

// The attribute groups that keep what begin_drawing sets; it pushes them whatever the caller
// names: enable, colour buffer, transform, texture, polygon, lighting, fog, multisample,
// pixel mode and depth buffer.
extern const uint32_t kDrawingBits;

// One level of a matrix stack taken for a drawing: pushed where the stack has room. Where the
// simulator or another plugin left it full, a push would overflow and the pop after it would
// take the caller's own level; the matrix found is kept here instead and loaded back.
struct MatrixLevel {
  uint32_t mode = 0;
  bool pushed = false;
  float matrix[16] = {};
};

// Takes a level of `mode`'s stack (for GL_TEXTURE, of the active unit's); the matrix mode is
// left on `mode`.
MatrixLevel push_matrix(uint32_t mode);
// Gives the level back (on the unit active now, for GL_TEXTURE); the matrix mode is left on its
// mode.
void pop_matrix(const MatrixLevel& level);

// What the attribute stacks do not keep (or some drivers' pops do not give back), saved by
// begin_drawing for end_drawing.
struct Drawing {
  uint32_t program = 0;       // the shader program in use
  uint32_t pipeline = 0;      // the program pipeline bound
  uint32_t vertex_array = 0;  // the vertex array object bound
  uint32_t sampler = 0;       // the sampler object bound on unit 0
  int texture = 0;            // the texture bound on unit 0, which the pop puts back
  bool discard = false;       // rasterizer discard was on
  bool restart = false;       // primitive restart was on
  bool fixed_restart = false; // fixed-index primitive restart was on
  bool sample_mask = false;   // the sample mask was on
  bool colour_sum = false;    // colour sum was on
  float lod_bias = 0.0f;      // texture unit 0's LOD bias
  MatrixLevel texture_matrix; // unit 0's texture matrix
};

// Tells the simulator `state` through XPLMSetGraphicsState (it stays so afterwards), binds
// vertex array object 0 where the driver has them, pushes the attribute groups `attrib_bits`
// and kDrawingBits and every client group, and then puts in place, inside the push:
// - `state` once more, directly (fog, lighting, alpha test, blending, depth test, depth
//   writes, 2D texturing on unit 0), since the simulator skips what its cache believes set;
// - every other piece of state listed in gl_drawing.cpp's table: no shader program or program
//   pipeline; on every texture unit the 1D, 3D, cube-map and rectangle targets off and texture
//   coordinates not generated, 2D off on every unit but 0; unit 0 active for server and client,
//   no sampler object on it, its texture matrix identity (on its own stack level, or kept and
//   loaded back where the stack is full) and its LOD bias 0; blend equation add; logic op,
//   scissor and stencil tests, polygon stipple and smoothing, polygon offset, colour sum, every
//   user clip plane, the multisample coverage changes and the sample mask off; smooth shading;
//   full colour mask; filled polygons; depth range 0..1 and depth clamp off; vertex colours
//   clamped; pixel transfer at its defaults; every client array off (the drawing enables its
//   own); no buffer bound for arrays, indices or unpacking; the unpack state at its defaults;
//   primitive restart (fixed-index too) and rasterizer discard off.
// The simulator's framebuffer is left as it set it: sRGB conversion, fragment colour clamping
// and the clip control (its projections are made for it).
// Leaves the matrix mode on the modelview.
Drawing begin_drawing(uint32_t attrib_bits, const GraphicsState& state);

// Gives back the texture matrix, tells the simulator's texture cache the binding that the pop
// puts back on unit 0, pops both attribute stacks and gives back what they do not keep.
void end_drawing(const Drawing& drawing);

}  // namespace qmw::gl
