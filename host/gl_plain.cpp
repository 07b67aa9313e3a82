// The plain state: OpenGL's initial values for everything the check watches, so that what a
// callback was handed, or what the scene is drawn with, never depends on an earlier callback
// or on the unhelpful mode.
#include <GL/gl.h>

#include <utility>

#include "host/gl_procs.h"
#include "host/gl_snapshot.h"
#include "host/render.h"

namespace host {
namespace {

// What later versions added, where the context has it.
void plain_later_state() {
  // Gated by version because an older context rejects these enums in glEnable and glDisable,
  // whether or not the entry points were found.
  const GlProcs& gl = gl_procs();
  if (gl_version_at_least(3, 0)) {
    glDisable(GL_RASTERIZER_DISCARD);
    glDisable(GL_FRAMEBUFFER_SRGB);
    if (gl.clamp_color) {
      gl.clamp_color(GL_CLAMP_VERTEX_COLOR, GL_TRUE);
      // GL's initial clamping: vertex colours clamped, fragment colours clamped only for
      // fixed-point buffers.
      gl.clamp_color(GL_CLAMP_FRAGMENT_COLOR, GL_FIXED_ONLY);
    }
  }
  if (gl_version_at_least(3, 1)) {
    glDisable(GL_PRIMITIVE_RESTART);
    if (gl.primitive_restart_index) gl.primitive_restart_index(0);
  }
  if (gl_version_at_least(4, 3)) glDisable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
  if (gl_version_at_least(3, 2)) {
    glDisable(GL_DEPTH_CLAMP);
    glDisable(GL_SAMPLE_MASK);
    // Word 0 of the sample mask with every bit set, its initial value.
    if (gl.sample_maski) gl.sample_maski(0, ~0u);
  }
  // glBindSampler takes a plain unit number, not GL_TEXTURE0 + n, so binding 0 here unbinds the
  // sampler of each watched image unit.
  if (gl_version_at_least(3, 3) && gl.bind_sampler)
    for (int unit = 0; unit < gl_watched_image_units(); ++unit) gl.bind_sampler(static_cast<GLuint>(unit), 0);
  if (gl_version_at_least(4, 1) && gl.bind_program_pipeline) gl.bind_program_pipeline(0);
}

}  // namespace

// The order matters: the vertex array object is bound before its arrays are reset, the modelview
// is the identity before the clip planes are set, the pixel store and unpack buffer are reset
// before the stipple is uploaded, and the texture units are walked downwards so that unit 0 ends
// up active.
void plain_gl_state(int width_px, int height_px) {
  const GlProcs& gl = gl_procs();
  // The default vertex array object first: the client arrays below are its state.
  if (gl.bind_vertex_array) gl.bind_vertex_array(0);
  // Viewport and scissor box both cover the whole width_px by height_px surface, as on a fresh
  // context.
  glViewport(0, 0, width_px, height_px);
  glDisable(GL_SCISSOR_TEST);
  glScissor(0, 0, width_px, height_px);
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glStencilMask(~0u);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthFunc(GL_LESS);
  glDepthRange(0.0, 1.0);
  // Skipped where the library lacks the entry point; ONE/ZERO, FUNC_ADD and a zero constant colour
  // are the initial blend state.
  if (gl.blend_func_separate) gl.blend_func_separate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
  if (gl.blend_equation_separate) gl.blend_equation_separate(GL_FUNC_ADD, GL_FUNC_ADD);
  if (gl.blend_color) gl.blend_color(0.0f, 0.0f, 0.0f, 0.0f);
  glAlphaFunc(GL_ALWAYS, 0.0f);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPolygonOffset(0.0f, 0.0f);
  for (GLenum cap : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT}) glDisable(cap);
  glShadeModel(GL_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  glDisable(GL_COLOR_LOGIC_OP);
  glLogicOp(GL_COPY);
  glDisable(GL_COLOR_SUM);
  if (gl.secondary_color3f) gl.secondary_color3f(0.0f, 0.0f, 0.0f);
  glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  glDisable(GL_SAMPLE_COVERAGE);
  if (gl.sample_coverage) gl.sample_coverage(1.0f, GL_FALSE);
  plain_later_state();
  // What XPLMSetGraphicsState manages too: the scene is drawn from this state with no cache
  // in between.
  for (GLenum cap : {GL_FOG, GL_LIGHTING, GL_ALPHA_TEST, GL_BLEND, GL_DEPTH_TEST}) glDisable(cap);
  // Depth writes end off although GL starts with them on, in line with the depth test and the
  // other caps disabled above.
  glDepthMask(GL_FALSE);
  static constexpr GLfloat kNoColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Fog parameters at their initial values, so fog enabled later on its own is exp fog of density
  // 1 with a zero colour.
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, 1.0f);
  glFogf(GL_FOG_START, 0.0f);
  glFogf(GL_FOG_END, 1.0f);
  glFogfv(GL_FOG_COLOR, kNoColour);
  glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();  // clip plane equations are taken through it
  static constexpr GLdouble kNoPlane[4] = {0.0, 0.0, 0.0, 0.0};
  for (int plane = 0; plane < gl_watched_clip_planes(); ++plane) {
    glDisable(static_cast<GLenum>(GL_CLIP_PLANE0 + plane));
    glClipPlane(static_cast<GLenum>(GL_CLIP_PLANE0 + plane), kNoPlane);
  }
  glLineWidth(1.0f);
  glPointSize(1.0f);
  if (gl.use_program) gl.use_program(0);
  if (gl.bind_framebuffer) gl.bind_framebuffer(GL_FRAMEBUFFER, 0);
  // The element array buffer binding belongs to the vertex array object bound at the start; the
  // unpack buffer is released so the stipple below is read from client memory.
  if (gl.bind_buffer)
    for (GLenum target : {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER})
      gl.bind_buffer(target, 0);
  // Every pack and unpack parameter at its initial value: alignment 4, everything else 0.
  static constexpr std::pair<GLenum, GLint> kStore[] = {
      {GL_PACK_ALIGNMENT, 4},     {GL_PACK_ROW_LENGTH, 0},     {GL_PACK_SKIP_ROWS, 0},
      {GL_PACK_SKIP_PIXELS, 0},   {GL_PACK_SWAP_BYTES, 0},     {GL_PACK_LSB_FIRST, 0},
      {GL_PACK_IMAGE_HEIGHT, 0},  {GL_PACK_SKIP_IMAGES, 0},    {GL_UNPACK_ALIGNMENT, 4},
      {GL_UNPACK_ROW_LENGTH, 0},  {GL_UNPACK_SKIP_ROWS, 0},    {GL_UNPACK_SKIP_PIXELS, 0},
      {GL_UNPACK_SWAP_BYTES, 0},  {GL_UNPACK_LSB_FIRST, 0},    {GL_UNPACK_IMAGE_HEIGHT, 0},
      {GL_UNPACK_SKIP_IMAGES, 0},
  };
  for (const auto& [pname, value] : kStore) glPixelStorei(pname, value);
  glDisable(GL_POLYGON_STIPPLE);
  // 32 rows of 32 bits, 128 bytes, every bit set: the initial stipple, which lets every fragment
  // through.
  GLubyte solid[128];
  for (GLubyte& b : solid) b = 0xff;
  glPolygonStipple(solid);  // unpacked with the store above and no unpack buffer
  for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY,
                       GL_FOG_COORD_ARRAY, GL_SECONDARY_COLOR_ARRAY})
    glDisableClientState(array);
  // Generic attribute arrays 0 to gl_watched_attribs() - 1 are turned off; skipped where the entry
  // point is missing.
  if (gl.disable_vertex_attrib_array)
    for (int index = 0; index < gl_watched_attribs(); ++index) gl.disable_vertex_attrib_array(static_cast<GLuint>(index));
  // Counting down ends the loop on GL_TEXTURE0 for both glActiveTexture and glClientActiveTexture,
  // the unit make_textures expects to be active.
  for (int unit = gl_watched_units() - 1; unit >= 0; --unit) {
    const GLenum texture = static_cast<GLenum>(GL_TEXTURE0 + unit);
    glActiveTexture(texture);
    glMatrixMode(GL_TEXTURE);
    GLint depth = 1;  // the stack may have been handed over full
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
    // Pops down to the bottom level: a depth of 4 pops three times, and the identity then replaces
    // the bottom matrix.
    for (; depth > 1; --depth) glPopMatrix();
    glLoadIdentity();
    // Texture environment mode GL_MODULATE and LOD bias 0, their initial values, on the unit now
    // active.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0.0f);
    for (GLenum cap : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE,
                       GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
      glDisable(cap);
    // Unbinds only the host's own red textures from this unit's targets; bindings to any other
    // texture stay as they are.
    unhelpful_unbind();
    glClientActiveTexture(texture);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glMatrixMode(GL_MODELVIEW);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace host
