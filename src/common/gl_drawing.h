#pragma once
// The fixed-function state that drawing from client memory relies on. The simulator promises
// only what XPLMSetGraphicsState sets; the rest is whatever it or another plugin left, so
// every drawing puts this state in place inside its pushed state and gives it all back.
#include <cstdint>

namespace qmw::gl {

// What the attribute stacks do not keep, saved by begin_drawing for end_drawing.
struct Drawing {
  uint32_t program = 0;  // the shader program in use
  int texture = 0;       // the texture bound on unit 0, which the pop puts back
};

// Pushes the attribute groups `attrib_bits` (at least the enable, colour-buffer, transform,
// scissor, texture and polygon groups) and every client group, then sets: no shader program;
// texture unit 0 active for the server and the client side, its texture matrix identity (on
// its own stack level) and no generated coordinates; scissor and stencil tests off; full
// colour mask; filled polygons; every client array off (the drawing enables its own); no
// buffer bound to GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER or GL_PIXEL_UNPACK_BUFFER; the
// unpack state at its defaults (alignment 4, no row length, skips, byte swapping or lsb
// first). Leaves the matrix mode on the modelview.
Drawing begin_drawing(uint32_t attrib_bits);

// Gives back the texture matrix and the shader program, tells the simulator's texture cache
// the binding that the pop puts back on unit 0, and pops both attribute stacks.
void end_drawing(const Drawing& drawing);

}  // namespace qmw::gl
