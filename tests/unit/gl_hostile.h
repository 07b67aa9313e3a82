#pragma once
// GL state as unhelpful as the simulator or another plugin may hand a draw callback, each
// kind injected alone, and a record of the GL state wide enough to tell whether a drawing
// left every bit of it as found.
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cstdint>
#include <string>
#include <vector>

#include "XPLMGraphics.h"

namespace qmw::test {

// Functions beyond GL 1.3, from the offscreen context.
struct GlExtra {
  void (*gen_buffers)(GLsizei, GLuint*);
  void (*delete_buffers)(GLsizei, const GLuint*);
  void (*bind_buffer)(GLenum, GLuint);
  void (*buffer_data)(GLenum, std::ptrdiff_t, const void*, GLenum);
  void (*use_program)(GLuint);
  GLuint (*create_shader)(GLenum);
  void (*shader_source)(GLuint, GLsizei, const char* const*, const GLint*);
  void (*compile_shader)(GLuint);
  GLuint (*create_program)();
  void (*attach_shader)(GLuint, GLuint);
  void (*link_program)(GLuint);
  void (*get_programiv)(GLuint, GLenum, GLint*);
  void (*delete_program)(GLuint);
  void (*delete_shader)(GLuint);
  void (*enable_attrib)(GLuint);
  void (*disable_attrib)(GLuint);
  void (*attrib_pointer)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*);
  void (*get_attribiv)(GLuint, GLenum, GLint*);
  void (*get_attrib_pointerv)(GLuint, GLenum, void**);
  void (*secondary_colour_pointer)(GLint, GLenum, GLsizei, const void*);
  void (*fog_coord_pointer)(GLenum, GLsizei, const void*);
};

template <typename F>
void load(F& fn, const char* name) {
  fn = reinterpret_cast<F>(OSMesaGetProcAddress(name));
}

inline const GlExtra& gl_extra() {
  static const GlExtra kExtra = [] {
    GlExtra e{};
    load(e.gen_buffers, "glGenBuffers");
    load(e.delete_buffers, "glDeleteBuffers");
    load(e.bind_buffer, "glBindBuffer");
    load(e.buffer_data, "glBufferData");
    load(e.use_program, "glUseProgram");
    load(e.create_shader, "glCreateShader");
    load(e.shader_source, "glShaderSource");
    load(e.compile_shader, "glCompileShader");
    load(e.create_program, "glCreateProgram");
    load(e.attach_shader, "glAttachShader");
    load(e.link_program, "glLinkProgram");
    load(e.get_programiv, "glGetProgramiv");
    load(e.delete_program, "glDeleteProgram");
    load(e.delete_shader, "glDeleteShader");
    load(e.enable_attrib, "glEnableVertexAttribArray");
    load(e.disable_attrib, "glDisableVertexAttribArray");
    load(e.attrib_pointer, "glVertexAttribPointer");
    load(e.get_attribiv, "glGetVertexAttribiv");
    load(e.get_attrib_pointerv, "glGetVertexAttribPointerv");
    load(e.secondary_colour_pointer, "glSecondaryColorPointer");
    load(e.fog_coord_pointer, "glFogCoordPointer");
    return e;
  }();
  return kExtra;
}

// The GL state a drawing must leave as found, each value named for the report.
struct GlSnapshot {
  std::vector<double> values;
  std::vector<std::string> names;

  void add(const std::string& name, double v) {
    names.push_back(name);
    values.push_back(v);
  }

  static GlSnapshot read() {
    const GlExtra& x = gl_extra();
    GlSnapshot s;
    auto integers = [&](const char* name, GLenum e, int n = 1) {
      GLint v[4] = {};
      glGetIntegerv(e, v);
      for (int i = 0; i < n; ++i) s.add(name, v[i]);
    };
    auto floats = [&](const char* name, GLenum e, int n) {
      GLfloat v[16] = {};
      glGetFloatv(e, v);
      for (int i = 0; i < n; ++i) s.add(name, v[i]);
    };
    auto enabled = [&](const std::string& name, GLenum e) { s.add(name, glIsEnabled(e)); };
    auto pointer = [&](const std::string& name, GLenum e) {
      void* p = nullptr;
      glGetPointerv(e, &p);
      s.add(name, static_cast<double>(reinterpret_cast<std::uintptr_t>(p)));
    };

    integers("active texture", GL_ACTIVE_TEXTURE);
    integers("client active texture", GL_CLIENT_ACTIVE_TEXTURE);
    GLint active = GL_TEXTURE0, client = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client);
    for (int unit = 0; unit < 2; ++unit) {
      const std::string u = " (unit " + std::to_string(unit) + ")";
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
      glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
      integers(("texture binding" + u).c_str(), GL_TEXTURE_BINDING_2D);
      integers(("texture stack" + u).c_str(), GL_TEXTURE_STACK_DEPTH);
      floats(("texture matrix" + u).c_str(), GL_TEXTURE_MATRIX, 16);
      enabled("texture 2d" + u, GL_TEXTURE_2D);
      for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
        enabled("texture gen" + u, gen);
      GLint env = 0;
      glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
      s.add("texture env mode" + u, env);
      enabled("texcoord array" + u, GL_TEXTURE_COORD_ARRAY);
      pointer("texcoord pointer" + u, GL_TEXTURE_COORD_ARRAY_POINTER);
    }
    glActiveTexture(static_cast<GLenum>(active));
    glClientActiveTexture(static_cast<GLenum>(client));

    integers("modelview stack", GL_MODELVIEW_STACK_DEPTH);
    integers("projection stack", GL_PROJECTION_STACK_DEPTH);
    integers("attribute stack", GL_ATTRIB_STACK_DEPTH);
    integers("client attribute stack", GL_CLIENT_ATTRIB_STACK_DEPTH);
    integers("matrix mode", GL_MATRIX_MODE);
    floats("modelview", GL_MODELVIEW_MATRIX, 16);
    floats("projection", GL_PROJECTION_MATRIX, 16);
    for (auto [name, e] : std::initializer_list<std::pair<const char*, GLenum>>{
             {"depth test", GL_DEPTH_TEST}, {"blend", GL_BLEND}, {"cull face", GL_CULL_FACE},
             {"alpha test", GL_ALPHA_TEST}, {"lighting", GL_LIGHTING}, {"fog", GL_FOG},
             {"polygon offset", GL_POLYGON_OFFSET_FILL}, {"scissor", GL_SCISSOR_TEST},
             {"stencil test", GL_STENCIL_TEST}, {"colour sum", GL_COLOR_SUM},
             {"vertex array", GL_VERTEX_ARRAY}, {"colour array", GL_COLOR_ARRAY},
             {"normal array", GL_NORMAL_ARRAY}, {"secondary colour array", GL_SECONDARY_COLOR_ARRAY},
             {"fog coordinate array", GL_FOG_COORD_ARRAY}})
      enabled(name, e);
    pointer("vertex pointer", GL_VERTEX_ARRAY_POINTER);
    pointer("colour pointer", GL_COLOR_ARRAY_POINTER);
    pointer("normal pointer", GL_NORMAL_ARRAY_POINTER);
    for (GLuint index = 0; index < 2; ++index) {
      const std::string a = " (attribute " + std::to_string(index) + ")";
      GLint on = 0;
      x.get_attribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
      s.add("generic array" + a, on);
      void* p = nullptr;
      x.get_attrib_pointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &p);
      s.add("generic pointer" + a, static_cast<double>(reinterpret_cast<std::uintptr_t>(p)));
    }
    integers("blend src", GL_BLEND_SRC);
    integers("blend dst", GL_BLEND_DST);
    integers("depth func", GL_DEPTH_FUNC);
    integers("depth mask", GL_DEPTH_WRITEMASK);
    integers("alpha func", GL_ALPHA_TEST_FUNC);
    floats("alpha ref", GL_ALPHA_TEST_REF, 1);
    integers("colour mask", GL_COLOR_WRITEMASK, 4);
    floats("clear depth", GL_DEPTH_CLEAR_VALUE, 1);
    floats("polygon offset factor", GL_POLYGON_OFFSET_FACTOR, 1);
    floats("polygon offset units", GL_POLYGON_OFFSET_UNITS, 1);
    integers("polygon mode", GL_POLYGON_MODE, 2);
    integers("scissor box", GL_SCISSOR_BOX, 4);
    integers("viewport", GL_VIEWPORT, 4);
    integers("stencil func", GL_STENCIL_FUNC);
    integers("stencil ref", GL_STENCIL_REF);
    floats("current colour", GL_CURRENT_COLOR, 4);
    integers("array buffer", GL_ARRAY_BUFFER_BINDING);
    integers("element buffer", GL_ELEMENT_ARRAY_BUFFER_BINDING);
    integers("pixel unpack buffer", GL_PIXEL_UNPACK_BUFFER_BINDING);
    integers("unpack alignment", GL_UNPACK_ALIGNMENT);
    integers("unpack row length", GL_UNPACK_ROW_LENGTH);
    integers("unpack skip rows", GL_UNPACK_SKIP_ROWS);
    integers("unpack skip pixels", GL_UNPACK_SKIP_PIXELS);
    integers("unpack swap bytes", GL_UNPACK_SWAP_BYTES);
    integers("unpack lsb first", GL_UNPACK_LSB_FIRST);
    integers("program", GL_CURRENT_PROGRAM);
    return s;
  }
};

// Names each value that differs; empty when none does.
inline std::string differences(const GlSnapshot& before, const GlSnapshot& after) {
  if (before.values.size() != after.values.size()) return "a different number of values";
  std::string out;
  for (std::size_t i = 0; i < before.values.size(); ++i)
    if (before.values[i] != after.values[i])
      out += before.names[i] + ": " + std::to_string(before.values[i]) + " became " +
             std::to_string(after.values[i]) + "\n";
  return out;
}

// What the hostile states need, made in the current context: a buffer holding garbage, a
// texture of another colour, a shader program and client memory of zeros and of halves.
struct HostileKit {
  GLuint garbage = 0;
  GLuint red = 0;
  GLuint program = 0;
  std::vector<float> zeros = std::vector<float>(std::size_t{1} << 20, 0.0f);
  std::vector<float> halves = std::vector<float>(std::size_t{1} << 20, 0.5f);

  HostileKit() {
    const GlExtra& x = gl_extra();
    x.gen_buffers(1, &garbage);
    const std::vector<unsigned char> junk(std::size_t{1} << 16, 0xA5);
    x.bind_buffer(GL_ARRAY_BUFFER, garbage);
    x.buffer_data(GL_ARRAY_BUFFER, static_cast<std::ptrdiff_t>(junk.size()), junk.data(), GL_STATIC_DRAW);
    x.bind_buffer(GL_ARRAY_BUFFER, 0);

    glGenTextures(1, &red);
    const unsigned char texel[4] = {255, 0, 0, 255};
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, red);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));

    // Everything it draws lands outside the view, in magenta.
    const char* vertex = "void main() { gl_Position = vec4(2.0, 2.0, 0.0, 1.0); }";
    const char* fragment = "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }";
    const GLuint vs = x.create_shader(GL_VERTEX_SHADER), fs = x.create_shader(GL_FRAGMENT_SHADER);
    x.shader_source(vs, 1, &vertex, nullptr);
    x.shader_source(fs, 1, &fragment, nullptr);
    x.compile_shader(vs);
    x.compile_shader(fs);
    program = x.create_program();
    x.attach_shader(program, vs);
    x.attach_shader(program, fs);
    x.link_program(program);
    x.delete_shader(vs);
    x.delete_shader(fs);
  }
  ~HostileKit() {
    const GlExtra& x = gl_extra();
    x.delete_buffers(1, &garbage);
    glDeleteTextures(1, &red);
    x.delete_program(program);
  }
  HostileKit(const HostileKit&) = delete;
  HostileKit& operator=(const HostileKit&) = delete;

  bool linked() const {
    GLint ok = 0;
    gl_extra().get_programiv(program, GL_LINK_STATUS, &ok);
    return ok != 0;
  }
};

struct Hostile {
  const char* what;
  bool upload;  // matters when a texture is uploaded under it
  void (*inject)(const HostileKit&);
};

// One kind of hostile state per row, each on top of the clean state.
inline const std::vector<Hostile>& hostile_states() {
  static const std::vector<Hostile> kStates = {
      {"array buffer bound, holding garbage", false,
       [](const HostileKit& k) { gl_extra().bind_buffer(GL_ARRAY_BUFFER, k.garbage); }},
      {"element buffer bound, holding garbage", false,
       [](const HostileKit& k) { gl_extra().bind_buffer(GL_ELEMENT_ARRAY_BUFFER, k.garbage); }},
      {"texture unit 1 active, a red texture bound on it", false,
       [](const HostileKit& k) {
         XPLMBindTexture2d(static_cast<int>(k.red), 1);
         glActiveTexture(GL_TEXTURE1);
       }},
      {"client texture unit 1 active, its coordinate array on", false,
       [](const HostileKit& k) {
         glClientActiveTexture(GL_TEXTURE1);
         glEnableClientState(GL_TEXTURE_COORD_ARRAY);
         glTexCoordPointer(2, GL_FLOAT, 0, k.zeros.data());
       }},
      {"scissor box on a corner", false,
       [](const HostileKit&) {
         glEnable(GL_SCISSOR_TEST);
         glScissor(0, 0, 40, 30);
       }},
      {"stencil test failing everything", false,
       [](const HostileKit&) {
         glEnable(GL_STENCIL_TEST);
         glStencilFunc(GL_NEVER, 1, 0xFF);
       }},
      {"texture matrix scaled and moved, matrix mode left on it", false,
       [](const HostileKit&) {
         glMatrixMode(GL_TEXTURE);
         glLoadIdentity();
         glTranslatef(0.25f, 0.5f, 0.0f);
         glScalef(3.0f, 2.0f, 1.0f);
       }},
      {"colour mask partial", false, [](const HostileKit&) { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }},
      {"polygons drawn as lines", false, [](const HostileKit&) { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
      {"unpack alignment, row length and skips set", true,
       [](const HostileKit&) {
         glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
         glPixelStorei(GL_UNPACK_ROW_LENGTH, 37);
         glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
         glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
         glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
       }},
      {"pixel-unpack buffer bound", true,
       [](const HostileKit& k) { gl_extra().bind_buffer(GL_PIXEL_UNPACK_BUFFER, k.garbage); }},
      {"shader program in use", false, [](const HostileKit& k) { gl_extra().use_program(k.program); }},
      {"texture coordinates generated on unit 0", false,
       [](const HostileKit&) {
         glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
         glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
         glEnable(GL_TEXTURE_GEN_S);
         glEnable(GL_TEXTURE_GEN_T);
       }},
      // Mesa reads an array only where the state uses it: the secondary colours are summed in.
      {"normal, secondary colour (summed in) and fog coordinate arrays on", false,
       [](const HostileKit& k) {
         glEnable(GL_COLOR_SUM);
         glNormalPointer(GL_FLOAT, 0, k.halves.data());
         gl_extra().secondary_colour_pointer(3, GL_FLOAT, 0, k.halves.data());
         gl_extra().fog_coord_pointer(GL_FLOAT, 0, k.halves.data());
         glEnableClientState(GL_NORMAL_ARRAY);
         glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
         glEnableClientState(GL_FOG_COORD_ARRAY);
       }},
      {"generic attribute array 0 on, over zeros", false,
       [](const HostileKit& k) {
         gl_extra().attrib_pointer(0, 4, GL_FLOAT, GL_FALSE, 0, k.zeros.data());
         gl_extra().enable_attrib(0);
       }},
  };
  return kStates;
}

// Puts back everything a hostile state may have changed, the simulator's texture cache
// included.
inline void clean_state() {
  const GlExtra& x = gl_extra();
  x.use_program(0);
  XPLMBindTexture2d(0, 1);
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) glDisable(gen);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glDisable(GL_COLOR_SUM);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glClientActiveTexture(GL_TEXTURE1);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(4, GL_FLOAT, 0, nullptr);
  glClientActiveTexture(GL_TEXTURE0);
  for (GLenum array : {GL_NORMAL_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY}) glDisableClientState(array);
  x.disable_attrib(0);
  x.bind_buffer(GL_ARRAY_BUFFER, 0);
  x.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  x.bind_buffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
}

}  // namespace qmw::test
