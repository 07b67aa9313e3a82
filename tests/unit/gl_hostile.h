/*
 * Provides a harness for checking that a drawing leaves the GL state as it found it. GlExtra
 * gathers the entry points beyond GL 1.3 from the offscreen context, HostileKit creates the GL
 * objects and client memory that the hostile rows bind, and hostile_states lists rows whose inject
 * functions each set one unusual piece of state. A check reads a GlSnapshot, injects one row,
 * draws, reads another snapshot and passes both to differences, which names every value that
 * changed. clean_state then writes back what any row may have set, so the next row starts from the
 * same state. Each row carries the GL version it needs, and supported skips rows the context
 * cannot run, printing why.
 */
#pragma once
// GL state as unhelpful as the simulator or another plugin may hand a draw callback, each
// kind injected alone, and a record of the GL state wide enough to tell whether a drawing
// left every bit of it as found.
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "XPLMGraphics.h"

namespace qmw::test {

// Functions beyond GL 1.3, from the offscreen context.
struct GlExtra {
  // gl_extra fills each pointer once from the context's proc-address lookup. load casts whatever
  // address it finds to the field's own type, so each signature here must match the GL function
  // named for it in gl_extra.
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
  void (*secondary_colour)(GLfloat, GLfloat, GLfloat);
  void (*blend_equation_separate)(GLenum, GLenum);
  void (*gen_vertex_arrays)(GLsizei, GLuint*);
  void (*bind_vertex_array)(GLuint);
  void (*delete_vertex_arrays)(GLsizei, const GLuint*);
  void (*tex_image_3d)(GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
  void (*primitive_restart_index)(GLuint);
  void (*gen_samplers)(GLsizei, GLuint*);
  void (*delete_samplers)(GLsizei, const GLuint*);
  void (*bind_sampler)(GLuint, GLuint);
  void (*sampler_parameteri)(GLuint, GLenum, GLint);
  void (*clamp_color)(GLenum, GLenum);
  void (*sample_mask)(GLuint, GLbitfield);
  // Used only to read word 0 of the sample mask in GlSnapshot::read.
  void (*get_integer_indexed)(GLenum, GLuint, GLint*);
  GLuint (*create_shader_program)(GLenum, GLsizei, const char* const*);
  void (*gen_program_pipelines)(GLsizei, GLuint*);
  void (*delete_program_pipelines)(GLsizei, const GLuint*);
  void (*bind_program_pipeline)(GLuint);
  void (*use_program_stages)(GLuint, GLbitfield, GLuint);
};

// F is deduced from the field that is passed in, so this one template serves every signature in
// GlExtra.
template <typename F>
void load(F& fn, const char* name) {
  fn = reinterpret_cast<F>(OSMesaGetProcAddress(name));
}

// The function-local static is initialised only on the first call, and C++ runs that
// initialisation once. Every later call returns the same table, so a context created afterwards
// reuses the addresses found first.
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
    load(e.secondary_colour, "glSecondaryColor3f");
    load(e.blend_equation_separate, "glBlendEquationSeparate");
    load(e.gen_vertex_arrays, "glGenVertexArrays");
    load(e.bind_vertex_array, "glBindVertexArray");
    load(e.delete_vertex_arrays, "glDeleteVertexArrays");
    load(e.tex_image_3d, "glTexImage3D");
    load(e.primitive_restart_index, "glPrimitiveRestartIndex");
    load(e.gen_samplers, "glGenSamplers");
    load(e.delete_samplers, "glDeleteSamplers");
    load(e.bind_sampler, "glBindSampler");
    load(e.sampler_parameteri, "glSamplerParameteri");
    load(e.clamp_color, "glClampColor");
    load(e.sample_mask, "glSampleMaski");
    load(e.get_integer_indexed, "glGetIntegeri_v");
    load(e.create_shader_program, "glCreateShaderProgramv");
    load(e.gen_program_pipelines, "glGenProgramPipelines");
    load(e.delete_program_pipelines, "glDeleteProgramPipelines");
    load(e.bind_program_pipeline, "glBindProgramPipeline");
    load(e.use_program_stages, "glUseProgramStages");
    return e;
  }();
  return kExtra;
}

// The context's GL version as major * 10 + minor.
inline int gl_version() {
  // Only the first three characters are read. A string beginning "4.5 (Compatibility" gives 4 * 10
  // + 5 = 45, and "2.1" gives 21. A null string, or one not shaped digit, dot, digit, gives 0,
  // which fails every version check in this file.
  const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!v || v[0] < '0' || v[0] > '9' || v[1] != '.' || v[2] < '0' || v[2] > '9') return 0;
  return (v[0] - '0') * 10 + (v[2] - '0');
}

// The GL state a drawing must leave as found, each value named for the report.
struct GlSnapshot {
  // values and names are parallel: add pushes one of each, so index i of one belongs to index i of
  // the other. differences relies on this, and on both snapshots adding their values in the same
  // order.
  std::vector<double> values;
  std::vector<std::string> names;

  void add(const std::string& name, double v) {
    names.push_back(name);
    values.push_back(v);
  }

  // Reads a fixed sequence of queries, some only when the version allows them. Two snapshots from
  // the same context therefore have the same length and order, which differences needs in order to
  // pair values by index.
  static GlSnapshot read() {
    const GlExtra& x = gl_extra();
    const int version = gl_version();
    GlSnapshot s;
    // Queries into a zeroed four-element buffer and records the first n values. Four is enough for
    // the widest integer query read here, such as the viewport or the colour mask.
    auto integers = [&](const char* name, GLenum e, int n = 1) {
      GLint v[4] = {};
      glGetIntegerv(e, v);
      for (int i = 0; i < n; ++i) s.add(name, v[i]);
    };
    // Sixteen floats hold a whole matrix; queries such as depth range record only the first n.
    auto floats = [&](const char* name, GLenum e, int n) {
      GLfloat v[16] = {};
      glGetFloatv(e, v);
      for (int i = 0; i < n; ++i) s.add(name, v[i]);
    };
    auto enabled = [&](const std::string& name, GLenum e) { s.add(name, glIsEnabled(e)); };
    // Records a client-array pointer as its address converted to a double, so it can be compared
    // like the other values.
    auto pointer = [&](const std::string& name, GLenum e) {
      void* p = nullptr;
      glGetPointerv(e, &p);
      s.add(name, static_cast<double>(reinterpret_cast<std::uintptr_t>(p)));
    };

    // The two active units are recorded first, before the loop below switches units, and are put
    // back after it. Reading therefore leaves the active units as they were.
    integers("active texture", GL_ACTIVE_TEXTURE);
    integers("client active texture", GL_CLIENT_ACTIVE_TEXTURE);
    GLint active = GL_TEXTURE0, client = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client);
    // Only units 0 and 1 are read, which are the units the hostile rows touch.
    for (int unit = 0; unit < 2; ++unit) {
      const std::string u = " (unit " + std::to_string(unit) + ")";
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
      glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
      integers(("texture binding" + u).c_str(), GL_TEXTURE_BINDING_2D);
      integers(("texture stack" + u).c_str(), GL_TEXTURE_STACK_DEPTH);
      if (version >= 33) integers(("sampler binding" + u).c_str(), GL_SAMPLER_BINDING);
      floats(("texture matrix" + u).c_str(), GL_TEXTURE_MATRIX, 16);
      enabled("texture 2d" + u, GL_TEXTURE_2D);
      enabled("texture 1d" + u, GL_TEXTURE_1D);
      enabled("texture 3d" + u, GL_TEXTURE_3D);
      enabled("texture cube map" + u, GL_TEXTURE_CUBE_MAP);
      // The bindings of the three other targets are all added under one name, so a report names
      // them alike.
      for (GLenum target : {GL_TEXTURE_BINDING_1D, GL_TEXTURE_BINDING_3D, GL_TEXTURE_BINDING_CUBE_MAP})
        integers(("texture binding of another target" + u).c_str(), target);
      if (version >= 31) {
        enabled("texture rectangle" + u, GL_TEXTURE_RECTANGLE);
        integers(("texture binding of another target" + u).c_str(), GL_TEXTURE_BINDING_RECTANGLE);
      }
      // The LOD bias lives in the filter-control environment of the active unit, so it is read
      // once per unit inside the loop.
      GLfloat bias = 0.0f;
      glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &bias);
      s.add("texture LOD bias" + u, bias);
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
             {"fog coordinate array", GL_FOG_COORD_ARRAY}, {"edge flag array", GL_EDGE_FLAG_ARRAY},
             {"index array", GL_INDEX_ARRAY}, {"colour logic op", GL_COLOR_LOGIC_OP},
             {"index logic op", GL_INDEX_LOGIC_OP}, {"polygon stipple", GL_POLYGON_STIPPLE},
             {"polygon smooth", GL_POLYGON_SMOOTH}, {"line smooth", GL_LINE_SMOOTH}, {"point smooth", GL_POINT_SMOOTH},
             {"polygon offset line", GL_POLYGON_OFFSET_LINE}, {"polygon offset point", GL_POLYGON_OFFSET_POINT},
             {"sample alpha to coverage", GL_SAMPLE_ALPHA_TO_COVERAGE}, {"sample alpha to one", GL_SAMPLE_ALPHA_TO_ONE},
             {"sample coverage", GL_SAMPLE_COVERAGE}, {"vertex program", GL_VERTEX_PROGRAM_ARB},
             {"fragment program", GL_FRAGMENT_PROGRAM_ARB}})
      enabled(name, e);
    // Queries newer than the context are skipped rather than issued. An older context therefore
    // records fewer values, but always the same number for itself.
    if (version >= 31) {
      enabled("primitive restart", GL_PRIMITIVE_RESTART);
      integers("primitive restart index", GL_PRIMITIVE_RESTART_INDEX);
      enabled("rasterizer discard", GL_RASTERIZER_DISCARD);
      integers("vertex array object", GL_VERTEX_ARRAY_BINDING);
    }
    if (version >= 30) {
      integers("vertex colour clamping", GL_CLAMP_VERTEX_COLOR);
      integers("fragment colour clamping", GL_CLAMP_FRAGMENT_COLOR);
      enabled("framebuffer sRGB", GL_FRAMEBUFFER_SRGB);
    }
    if (version >= 32) {
      enabled("depth clamp", GL_DEPTH_CLAMP);
      enabled("sample mask", GL_SAMPLE_MASK);
      GLint mask = 0;
      // Word 0 of the sample mask, the only word that the hostile row and clean_state set.
      x.get_integer_indexed(GL_SAMPLE_MASK_VALUE, 0, &mask);
      s.add("sample mask value", mask);
    }
    if (version >= 41) integers("program pipeline", GL_PROGRAM_PIPELINE_BINDING);
    if (version >= 43) enabled("fixed-index primitive restart", GL_PRIMITIVE_RESTART_FIXED_INDEX);
    GLint planes = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    for (GLint plane = 0; plane < planes; ++plane)
      enabled("clip plane " + std::to_string(plane), static_cast<GLenum>(GL_CLIP_PLANE0 + plane));
    pointer("vertex pointer", GL_VERTEX_ARRAY_POINTER);
    pointer("colour pointer", GL_COLOR_ARRAY_POINTER);
    pointer("normal pointer", GL_NORMAL_ARRAY_POINTER);
    // Only generic attributes 0 and 1 are read, each as its enable flag followed by its pointer.
    for (GLuint index = 0; index < 2; ++index) {
      const std::string a = " (attribute " + std::to_string(index) + ")";
      GLint on = 0;
      x.get_attribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
      s.add("generic array" + a, on);
      void* p = nullptr;
      x.get_attrib_pointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &p);
      s.add("generic pointer" + a, static_cast<double>(reinterpret_cast<std::uintptr_t>(p)));
    }
    integers("blend equation rgb", GL_BLEND_EQUATION_RGB);
    integers("blend equation alpha", GL_BLEND_EQUATION_ALPHA);
    integers("logic op mode", GL_LOGIC_OP_MODE);
    integers("shade model", GL_SHADE_MODEL);
    floats("current secondary colour", GL_CURRENT_SECONDARY_COLOR, 4);
    integers("map colour", GL_MAP_COLOR);
    floats("red scale", GL_RED_SCALE, 1);
    floats("red bias", GL_RED_BIAS, 1);
    floats("green bias", GL_GREEN_BIAS, 1);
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
    floats("depth range", GL_DEPTH_RANGE, 2);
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
  // Snapshots of different lengths cannot be paired by index, so they produce this single line
  // instead. Otherwise each differing value gives a line such as "blend: 0.000000 became 1.000000"
  // (std::to_string prints six decimals), and an empty result means every value matched.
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
  // The constructor fills this buffer with 65,536 copies of one byte. Rows bind it as an array,
  // element or pixel-unpack buffer.
  GLuint garbage = 0;
  // A 1 by 1 2D texture whose one texel is opaque red.
  GLuint red = 0;
  // Red textures of the other targets, each taking the place of 2D where enabled.
  GLuint red_1d = 0;
  GLuint red_3d = 0;
  GLuint red_cube = 0;
  GLuint red_rectangle = 0;
  // Stays 0 below GL 3.1, where the constructor does not create one.
  GLuint vertex_array = 0;
  // Linked from the vertex and fragment sources in the constructor; linked() reports whether the
  // link succeeded.
  GLuint program = 0;
  // A sampler that filters nearest and clamps, and a program pipeline whose stages draw
  // magenta outside the view.
  GLuint sampler = 0;
  GLuint pipeline = 0;
  GLuint stages[2] = {0, 0};
  // 1 << 20 = 1,048,576 floats each. With two floats per vertex, zeros covers 524,288 vertices,
  // and with four floats per vertex it covers 262,144.
  std::vector<float> zeros = std::vector<float>(std::size_t{1} << 20, 0.0f);
  std::vector<float> halves = std::vector<float>(std::size_t{1} << 20, 0.5f);

  // Needs a current context that has the GlExtra entry points, and every object is created in that
  // context. The 2D binding and each other target's binding are read before the new texture is
  // bound and are put back afterwards.
  HostileKit() {
    const GlExtra& x = gl_extra();
    x.gen_buffers(1, &garbage);
    // Client memory needed only for the upload: glBufferData copies it into the buffer before
    // returning.
    const std::vector<unsigned char> junk(std::size_t{1} << 16, 0xA5);
    x.bind_buffer(GL_ARRAY_BUFFER, garbage);
    x.buffer_data(GL_ARRAY_BUFFER, static_cast<std::ptrdiff_t>(junk.size()), junk.data(), GL_STATIC_DRAW);
    x.bind_buffer(GL_ARRAY_BUFFER, 0);

    glGenTextures(1, &red);
    const unsigned char texel[4] = {255, 0, 0, 255};
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, red);
    // A single level with no mipmaps is complete only when the minification filter needs no
    // mipmaps, so the default mipmapping filter is replaced.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    red_1d = red_texture(GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D, [&] {
      glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    });
    red_3d = red_texture(GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D, [&] {
      x.tex_image_3d(GL_TEXTURE_3D, 0, GL_RGBA, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    });
    red_cube = red_texture(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP, [&] {
      // The six face enums run consecutively from POSITIVE_X to NEGATIVE_Z, so this loop uploads
      // every face. A cube map missing a face would be incomplete.
      for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
        glTexImage2D(face, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    });
    // Rectangle textures and the vertex array object are created only from GL 3.1; below that,
    // both names stay 0.
    if (gl_version() >= 31) {
      red_rectangle = red_texture(GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE, [&] {
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
      });
      x.gen_vertex_arrays(1, &vertex_array);
    }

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
    // While the shaders are attached, deleting them only marks them for deletion, so the linked
    // program keeps working.
    x.delete_shader(vs);
    x.delete_shader(fs);

    // The sampler is created only from GL 3.3, and the pipeline only from GL 4.1. Below those
    // versions the names stay 0, and the destructor checks for that.
    if (gl_version() >= 33) {
      x.gen_samplers(1, &sampler);
      x.sampler_parameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      x.sampler_parameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      x.sampler_parameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      x.sampler_parameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Separable single-stage programs are built from the same two sources and combined in a
    // pipeline. When the pipeline is bound and no program is in use, these stages run.
    if (gl_version() >= 41) {
      stages[0] = x.create_shader_program(GL_VERTEX_SHADER, 1, &vertex);
      stages[1] = x.create_shader_program(GL_FRAGMENT_SHADER, 1, &fragment);
      x.gen_program_pipelines(1, &pipeline);
      x.use_program_stages(pipeline, GL_VERTEX_SHADER_BIT, stages[0]);
      x.use_program_stages(pipeline, GL_FRAGMENT_SHADER_BIT, stages[1]);
    }
  }
  // Deletes in whichever context is current, which must be the one that created the objects. GL
  // ignores deleting texture name 0, so textures never created, such as red_rectangle below 3.1,
  // need no check.
  ~HostileKit() {
    const GlExtra& x = gl_extra();
    x.delete_buffers(1, &garbage);
    for (GLuint* texture : {&red, &red_1d, &red_3d, &red_cube, &red_rectangle}) glDeleteTextures(1, texture);
    if (vertex_array != 0) x.delete_vertex_arrays(1, &vertex_array);
    x.delete_program(program);
    if (sampler != 0) x.delete_samplers(1, &sampler);
    if (pipeline != 0) x.delete_program_pipelines(1, &pipeline);
    for (GLuint stage : stages)
      if (stage != 0) x.delete_program(stage);
  }
  // Copying is deleted because each copy's destructor would delete the same GL names again.
  HostileKit(const HostileKit&) = delete;
  HostileKit& operator=(const HostileKit&) = delete;

  // A texture of one red texel on `target`, with the binding found put back.
  template <typename Upload>
  static GLuint red_texture(GLenum target, GLenum binding, Upload upload) {
    GLuint name = 0;
    glGenTextures(1, &name);
    GLint bound = 0;
    glGetIntegerv(binding, &bound);
    glBindTexture(target, name);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    upload();
    glBindTexture(target, static_cast<GLuint>(bound));
    return name;
  }

  // Checks the main program and, from GL 4.1, both stage programs. Below 4.1 the stages were never
  // created, so they are not queried.
  bool linked() const {
    auto ok = [](GLuint p) {
      GLint status = 0;
      gl_extra().get_programiv(p, GL_LINK_STATUS, &status);
      return status != 0;
    };
    return ok(program) && (gl_version() < 41 || (ok(stages[0]) && ok(stages[1])));
  }
};

// A single row of hostile state. inject sets the state on top of the clean state, and version is
// compared against gl_version by supported.
struct Hostile {
  const char* what;
  bool upload;  // matters when a texture is uploaded under it
  void (*inject)(const HostileKit&);
  int version = 13;  // the GL version it needs, major * 10 + minor
};

// Whether the context has what the row needs; when not, says so for the row.
inline bool supported(const Hostile& hostile) {
  // For a row that needs 41 on a context reporting 33, this prints "it needs GL 4.1, the context
  // has 3.3" and returns false, so the caller skips the row.
  if (gl_version() >= hostile.version) return true;
  std::printf("skipped \"%s\": it needs GL %d.%d, the context has %d.%d\n", hostile.what, hostile.version / 10,
              hostile.version % 10, gl_version() / 10, gl_version() % 10);
  return false;
}

// Pushes the stack of `mode` (of unit 0 for the texture matrices) to its deepest level, each
// level below the top moved a little from the one above, the top as it was.
inline void fill_stack(GLenum mode) {
  // Starts from the modelview queries and switches to other queries only for the projection and
  // texture modes.
  GLenum depth = GL_MODELVIEW_STACK_DEPTH, most = GL_MAX_MODELVIEW_STACK_DEPTH;
  if (mode == GL_PROJECTION) {
    depth = GL_PROJECTION_STACK_DEPTH;
    most = GL_MAX_PROJECTION_STACK_DEPTH;
  } else if (mode == GL_TEXTURE) {
    depth = GL_TEXTURE_STACK_DEPTH;
    most = GL_MAX_TEXTURE_STACK_DEPTH;
  }
  // Unit 0 is made active because each unit has its own texture stack. The function ends with the
  // matrix mode set to modelview and unit 0 active.
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(mode);
  GLfloat top[16];
  glGetFloatv(mode == GL_TEXTURE ? GL_TEXTURE_MATRIX : mode == GL_PROJECTION ? GL_PROJECTION_MATRIX
                                                                              : GL_MODELVIEW_MATRIX,
              top);
  GLint now = 0, max = 0;
  glGetIntegerv(depth, &now);
  glGetIntegerv(most, &max);
  // Each pass moves the current top by (0.125, 0.25, 0) and pushes a copy of it. From depth 1 with
  // a maximum of 32, the loop makes 31 passes: the bottom level is moved once, level 31 is moved
  // 31 times, and the top is a copy of level 31, which the load below resets to the saved matrix.
  for (; now < max; ++now) {
    glTranslatef(0.125f, 0.25f, 0.0f);
    glPushMatrix();
  }
  glLoadMatrixf(top);
  glMatrixMode(GL_MODELVIEW);
}

// Pops the stack of `mode` (of unit 0 for the texture matrices) back to one level, keeping the
// top matrix.
inline void empty_stack(GLenum mode, GLenum depth, GLenum matrix) {
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(mode);
  GLfloat top[16];
  glGetFloatv(matrix, top);
  GLint now = 0;
  glGetIntegerv(depth, &now);
  // From depth 32 this pops 31 times. Reloading the saved top afterwards makes the one remaining
  // level hold what the top held, not the bottom's matrix.
  for (; now > 1; --now) glPopMatrix();
  glLoadMatrixf(top);
  glMatrixMode(GL_MODELVIEW);
}

// One kind of hostile state per row, each on top of the clean state.
inline const std::vector<Hostile>& hostile_states() {
  // Built once, on the first call. The lambdas capture nothing, so they convert to the plain
  // function pointers that Hostile stores. Rows that give no version run from GL 1.3.
  static const std::vector<Hostile> kStates = {
      {"array buffer bound, holding garbage", false,
       [](const HostileKit& k) { gl_extra().bind_buffer(GL_ARRAY_BUFFER, k.garbage); }},
      {"element buffer bound, holding garbage", false,
       [](const HostileKit& k) { gl_extra().bind_buffer(GL_ELEMENT_ARRAY_BUFFER, k.garbage); }},
      {"texture unit 1 active, a red texture bound and enabled on it", false,
       [](const HostileKit& k) {
         // Binds through the simulator, so its texture cache records unit 1's texture; the row
         // that binds behind the cache does the opposite. Unit 1 is left active.
         XPLMBindTexture2d(static_cast<int>(k.red), 1);
         glActiveTexture(GL_TEXTURE1);
         glEnable(GL_TEXTURE_2D);
       }},
      {"client texture unit 1 active, its coordinate array on", false,
       [](const HostileKit& k) {
         glClientActiveTexture(GL_TEXTURE1);
         glEnableClientState(GL_TEXTURE_COORD_ARRAY);
         // Two floats per vertex, all zero, so every vertex that reads this array gets texture
         // coordinate (0, 0) on unit 1.
         glTexCoordPointer(2, GL_FLOAT, 0, k.zeros.data());
       }},
      {"scissor box on a corner", false,
       [](const HostileKit&) {
         glEnable(GL_SCISSOR_TEST);
         // With the 64 by 48 screen that the fixture sets, this box keeps only the lower-left 40
         // by 30 pixels.
         glScissor(0, 0, 40, 30);
       }},
      {"stencil test failing everything", false,
       [](const HostileKit&) {
         glEnable(GL_STENCIL_TEST);
         // GL_NEVER fails every fragment whatever the stencil buffer holds, so nothing drawn with
         // the test on reaches the framebuffer.
         glStencilFunc(GL_NEVER, 1, 0xFF);
       }},
      {"texture matrix scaled and moved, matrix mode left on it", false,
       [](const HostileKit&) {
         // The matrix mode is left set to GL_TEXTURE. A coordinate (1, 1) is scaled to (3, 2) and
         // then moved to (3.25, 2.5).
         glMatrixMode(GL_TEXTURE);
         glLoadIdentity();
         glTranslatef(0.25f, 0.5f, 0.0f);
         glScalef(3.0f, 2.0f, 1.0f);
       }},
      {"colour mask partial", false, [](const HostileKit&) { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }},
      {"polygons drawn as lines", false, [](const HostileKit&) { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
      {"unpack alignment, row length and skips set", true,
       [](const HostileKit&) {
         // Every unpack parameter is moved from its default (alignment 4, the rest 0 or false). An
         // upload that relies on the defaults then reads its texels from other offsets and in
         // swapped byte order.
         glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
         glPixelStorei(GL_UNPACK_ROW_LENGTH, 37);
         glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
         glPixelStorei(GL_UNPACK_SKIP_ROWS, 5);
         glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
         glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
       }},
      {"pixel-unpack buffer bound", true,
       [](const HostileKit& k) { gl_extra().bind_buffer(GL_PIXEL_UNPACK_BUFFER, k.garbage); }, 21},
      {"shader program in use", false, [](const HostileKit& k) { gl_extra().use_program(k.program); }, 20},
      {"texture coordinates generated on unit 0", false,
       [](const HostileKit&) {
         // Object-linear generation replaces the s and t coordinates that a drawing supplies with
         // values computed from vertex positions.
         glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
         glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
         glEnable(GL_TEXTURE_GEN_S);
         glEnable(GL_TEXTURE_GEN_T);
       }},
      // Mesa reads an array only where the state uses it: the secondary colours are summed in.
      {"normal, secondary colour (summed in) and fog coordinate arrays on", false,
       [](const HostileKit& k) {
         glEnable(GL_COLOR_SUM);
         // halves gives each normal, secondary colour and fog coordinate components of 0.5.
         glNormalPointer(GL_FLOAT, 0, k.halves.data());
         gl_extra().secondary_colour_pointer(3, GL_FLOAT, 0, k.halves.data());
         gl_extra().fog_coord_pointer(GL_FLOAT, 0, k.halves.data());
         glEnableClientState(GL_NORMAL_ARRAY);
         glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
         glEnableClientState(GL_FOG_COORD_ARRAY);
       }, 14},
      {"generic attribute array 0 on, over zeros", false,
       [](const HostileKit& k) {
         // Four floats per vertex, all zero, so attribute 0 reads (0, 0, 0, 0) at every vertex.
         gl_extra().attrib_pointer(0, 4, GL_FLOAT, GL_FALSE, 0, k.zeros.data());
         gl_extra().enable_attrib(0);
       }, 20},
      // Each enabled target of higher priority than 2D takes its place on unit 0.
      {"cube map enabled on unit 0, a red one bound", false,
       [](const HostileKit& k) {
         // Bound with glBindTexture on the active unit 0, outside the simulator's cache.
         glBindTexture(GL_TEXTURE_CUBE_MAP, k.red_cube);
         glEnable(GL_TEXTURE_CUBE_MAP);
       }, 13},
      {"3D texture enabled on unit 0, a red one bound", false,
       [](const HostileKit& k) {
         glBindTexture(GL_TEXTURE_3D, k.red_3d);
         glEnable(GL_TEXTURE_3D);
       }, 12},
      {"rectangle texture enabled on unit 0, a red one bound", false,
       [](const HostileKit& k) {
         glBindTexture(GL_TEXTURE_RECTANGLE, k.red_rectangle);
         glEnable(GL_TEXTURE_RECTANGLE);
       }, 31},
      // Other units add theirs in: unit 0 stays active, as the simulator's cache believes.
      {"2D texturing enabled on unit 1 behind the cache, a red texture bound there", false,
       [](const HostileKit& k) {
         glActiveTexture(GL_TEXTURE1);
         glBindTexture(GL_TEXTURE_2D, k.red);
         glEnable(GL_TEXTURE_2D);
         glActiveTexture(GL_TEXTURE0);
       }},
      {"1D texture enabled on unit 1, a red one bound", false,
       [](const HostileKit& k) {
         glActiveTexture(GL_TEXTURE1);
         glBindTexture(GL_TEXTURE_1D, k.red_1d);
         glEnable(GL_TEXTURE_1D);
         glActiveTexture(GL_TEXTURE0);
       }},
      {"texture coordinates generated on unit 1", false,
       [](const HostileKit&) {
         glActiveTexture(GL_TEXTURE1);
         // Only S is switched to object-linear; T, R and Q keep their default mode. All four are
         // enabled, so all four coordinates are generated on unit 1.
         glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
         for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) glEnable(gen);
         glActiveTexture(GL_TEXTURE0);
       }},
      {"LOD bias 4 on unit 0", false,
       [](const HostileKit&) { glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 4.0f); }, 14},
      {"colour sum on with a red secondary colour", false,
       [](const HostileKit&) {
         glEnable(GL_COLOR_SUM);
         gl_extra().secondary_colour(1.0f, 0.0f, 0.0f);
       }, 14},
      {"blend equation reverse-subtract", false,
       [](const HostileKit&) { gl_extra().blend_equation_separate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT); }, 20},
      {"colour logic op, copy inverted", false,
       [](const HostileKit&) {
         glEnable(GL_COLOR_LOGIC_OP);
         glLogicOp(GL_COPY_INVERTED);
       }},
      {"a user clip plane that clips everything", false,
       [](const HostileKit&) {
         // The plane keeps points where 0x + 0y + 0z - 1w >= 0. With w = 1 every vertex gives -1
         // and is clipped. Plane 3 falls within the count that the snapshots enumerate.
         const GLdouble nowhere[4] = {0.0, 0.0, 0.0, -1.0};
         glClipPlane(GL_CLIP_PLANE0 + 3, nowhere);
         glEnable(GL_CLIP_PLANE0 + 3);
       }},
      {"polygon stipple dropping every other row", false,
       [](const HostileKit&) {
         // The pattern is 32 rows of 4 bytes, one bit per pixel of a 32 by 32 pattern. Even rows
         // of 0xFF draw, and odd rows of 0x00 drop.
         GLubyte pattern[128];
         for (int row = 0; row < 32; ++row)
           for (int b = 0; b < 4; ++b) pattern[row * 4 + b] = row % 2 ? 0x00 : 0xFF;
         glPolygonStipple(pattern);
         glEnable(GL_POLYGON_STIPPLE);
       }},
      {"flat shading", false, [](const HostileKit&) { glShadeModel(GL_FLAT); }},
      {"polygon smoothing", false, [](const HostileKit&) { glEnable(GL_POLYGON_SMOOTH); }},
      // XPLMSetGraphicsState has just been told no fog, no lighting and no alpha test: its
      // cache skips them whatever another plugin did behind it.
      {"fog on behind the simulator's cache, pink and thick", false,
       [](const HostileKit&) {
         // Linear fog weights a fragment by (end - distance) / (end - start). With start 1000 and
         // end 0, a fragment 1 unit away gets (0 - 1) / (0 - 1000) = 0.001, so it is almost
         // entirely pink.
         const GLfloat pink[4] = {1.0f, 0.4f, 0.8f, 1.0f};
         glFogfv(GL_FOG_COLOR, pink);
         glFogi(GL_FOG_MODE, GL_LINEAR);
         glFogf(GL_FOG_START, 1000.0f);
         glFogf(GL_FOG_END, 0.0f);
         glEnable(GL_FOG);
       }},
      {"alpha test on behind the simulator's cache, dropping faint pixels", false,
       [](const HostileKit&) {
         // Keeps only fragments whose alpha is above 0.9, so a fragment with alpha 0.5 is dropped.
         glAlphaFunc(GL_GREATER, 0.9f);
         glEnable(GL_ALPHA_TEST);
       }},
      {"lighting on behind the simulator's cache", false, [](const HostileKit&) { glEnable(GL_LIGHTING); }},
      {"a vertex array object bound", false,
       [](const HostileKit& k) { gl_extra().bind_vertex_array(k.vertex_array); }, 30},
      {"sample alpha-to-coverage, alpha-to-one and coverage of nothing", false,
       [](const HostileKit&) {
         // A coverage value of 0 with no inversion covers no sample.
         glSampleCoverage(0.0f, GL_FALSE);
         glEnable(GL_SAMPLE_COVERAGE);
         glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
         glEnable(GL_SAMPLE_ALPHA_TO_ONE);
       }},
      {"edge-flag and index arrays on, over zeros", false,
       [](const HostileKit& k) {
         // Stride 0 means the flags are tightly packed. Over zeros, every edge flag reads as
         // false.
         glEdgeFlagPointer(0, k.zeros.data());
         glIndexPointer(GL_FLOAT, 0, k.zeros.data());
         glEnableClientState(GL_EDGE_FLAG_ARRAY);
         glEnableClientState(GL_INDEX_ARRAY);
       }},
      {"current colour changed", false, [](const HostileKit&) { glColor4f(0.2f, 0.9f, 0.1f, 0.3f); }},
      // The colour maps are one entry of 0 each (their initial size): mapped, every texel
      // uploads black.
      {"pixel transfer scaling red away and mapping colours", true,
       [](const HostileKit&) {
         // A red scale of 0 removes the red component, and a green bias adds 0.5: a red texel (1,
         // 0, 0, 1) becomes (0, 0.5, 0, 1) before the colour maps are applied.
         glPixelTransferf(GL_RED_SCALE, 0.0f);
         glPixelTransferf(GL_GREEN_BIAS, 0.5f);
         glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
       }},
      {"primitive restart on index 0", false,
       [](const HostileKit&) {
         // With index 0 as the restart index, any element index of 0 ends the current primitive
         // instead of drawing a vertex.
         gl_extra().primitive_restart_index(0);
         glEnable(GL_PRIMITIVE_RESTART);
       }, 31},
      {"rasterizer discard on", false, [](const HostileKit&) { glEnable(GL_RASTERIZER_DISCARD); }, 30},
      // Everything lands on one depth, or the nearest on the farthest: the occluders no longer
      // hide what lies behind them.
      {"depth range 0.5..0.5", false, [](const HostileKit&) { glDepthRange(0.5, 0.5); }},
      {"depth range reversed, 1..0", false, [](const HostileKit&) { glDepthRange(1.0, 0.0); }},
      {"a nearest, clamped sampler object bound on unit 0", false,
       [](const HostileKit& k) { gl_extra().bind_sampler(0, k.sampler); }, 33},
      {"vertex colour clamping off", false,
       [](const HostileKit&) { gl_extra().clamp_color(GL_CLAMP_VERTEX_COLOR, GL_FALSE); }, 30},
      {"depth clamp on", false, [](const HostileKit&) { glEnable(GL_DEPTH_CLAMP); }, 32},
      {"sample mask of no sample", false,
       [](const HostileKit&) {
         // Word 0 of the mask is set to no bits, so while the mask is enabled no sample is
         // written.
         gl_extra().sample_mask(0, 0);
         glEnable(GL_SAMPLE_MASK);
       }, 32},
      {"fixed-index primitive restart on", false,
       [](const HostileKit&) { glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX); }, 43},
      {"a program pipeline bound, its stages drawing magenta outside the view", false,
       [](const HostileKit& k) { gl_extra().bind_program_pipeline(k.pipeline); }, 41},
      // Full stacks, each level a matrix of its own: a push overflows, and a pop after it
      // takes the caller's level.
      {"unit 0's texture-matrix stack full", false, [](const HostileKit&) { fill_stack(GL_TEXTURE); }},
      {"the projection stack full", false, [](const HostileKit&) { fill_stack(GL_PROJECTION); }},
      {"the modelview stack full", false, [](const HostileKit&) { fill_stack(GL_MODELVIEW); }},
  };
  return kStates;
}

// Puts back everything a hostile state may have changed, the simulator's texture cache
// included.
inline void clean_state() {
  // Writes GL's initial values back for everything the rows set, without reading what each row
  // changed. The matrix stacks are emptied first, so the later texture-matrix reset lands on the
  // one remaining level.
  const GlExtra& x = gl_extra();
  const bool gl31 = gl_version() >= 31;
  const int version = gl_version();
  // Each stack keeps its top matrix as its single remaining level.
  empty_stack(GL_TEXTURE, GL_TEXTURE_STACK_DEPTH, GL_TEXTURE_MATRIX);
  empty_stack(GL_PROJECTION, GL_PROJECTION_STACK_DEPTH, GL_PROJECTION_MATRIX);
  empty_stack(GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH, GL_MODELVIEW_MATRIX);
  // Reset at every version, since glDepthRange exists from GL 1.0.
  glDepthRange(0.0, 1.0);
  if (version >= 30) x.clamp_color(GL_CLAMP_VERTEX_COLOR, GL_TRUE);
  if (version >= 32) {
    glDisable(GL_DEPTH_CLAMP);
    glDisable(GL_SAMPLE_MASK);
    // ~0u turns every bit of mask word 0 back on.
    x.sample_mask(0, ~0u);
  }
  if (version >= 33) x.bind_sampler(0, 0);
  if (version >= 41) x.bind_program_pipeline(0);
  if (version >= 43) glDisable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  x.use_program(0);
  if (gl31) x.bind_vertex_array(0);
  // Tells the simulator, through its own call, that unit 1 holds texture 0, so its cache matches
  // the bindings the rows changed.
  XPLMBindTexture2d(0, 1);
  // Unit 1 is handled first and unit 0 last, so unit 0 is active when the loop ends.
  for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
    glActiveTexture(unit);
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE}) {
      // Rectangle textures exist only from GL 3.1, which is also where the kit starts creating
      // one.
      if (!gl31 && target == GL_TEXTURE_RECTANGLE) continue;
      glDisable(target);
      glBindTexture(target, 0);
    }
    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) glDisable(gen);
    // The LOD bias belongs to the active unit's filter-control environment, so it is reset inside
    // the loop for each unit.
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0.0f);
  }
  // 2D is disabled only on unit 1, the only unit on which rows enable it.
  glActiveTexture(GL_TEXTURE1);
  glDisable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);
  x.blend_equation_separate(GL_FUNC_ADD, GL_FUNC_ADD);
  for (GLenum cap : {GL_COLOR_LOGIC_OP, GL_POLYGON_STIPPLE, GL_POLYGON_SMOOTH, GL_FOG, GL_ALPHA_TEST, GL_LIGHTING,
                     GL_SAMPLE_COVERAGE, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_ALPHA_TO_ONE})
    glDisable(cap);
  // Primitive restart and rasterizer discard are reset only from GL 3.1, matching the rows that
  // set them.
  if (gl31) {
    glDisable(GL_PRIMITIVE_RESTART);
    glDisable(GL_RASTERIZER_DISCARD);
    x.primitive_restart_index(0);
  }
  GLint planes = 0;
  glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
  for (GLint plane = 0; plane < planes; ++plane) glDisable(static_cast<GLenum>(GL_CLIP_PLANE0 + plane));
  glLogicOp(GL_COPY);
  glShadeModel(GL_SMOOTH);
  glAlphaFunc(GL_ALWAYS, 0.0f);
  glSampleCoverage(1.0f, GL_FALSE);
  // The secondary and current colours go back to GL's initial values: black and opaque white.
  x.secondary_colour(0.0f, 0.0f, 0.0f);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glPixelTransferf(GL_RED_SCALE, 1.0f);
  glPixelTransferf(GL_GREEN_BIAS, 0.0f);
  for (GLenum array : {GL_EDGE_FLAG_ARRAY, GL_INDEX_ARRAY}) glDisableClientState(array);
  // Unit 0 is active at this point, so this resets unit 0's texture matrix, the one the matrix row
  // changed.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  // The stencil function goes back to always passing; the stencil test itself is disabled on the
  // line above.
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glDisable(GL_COLOR_SUM);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // Client unit 1's array is disabled and its pointer reset to GL's initial values (size 4, float,
  // stride 0, null) before client unit 0 is made active again.
  glClientActiveTexture(GL_TEXTURE1);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(4, GL_FLOAT, 0, nullptr);
  glClientActiveTexture(GL_TEXTURE0);
  for (GLenum array : {GL_NORMAL_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY}) glDisableClientState(array);
  // Generic attribute 0 is the only one a row enables.
  x.disable_attrib(0);
  x.bind_buffer(GL_ARRAY_BUFFER, 0);
  x.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  x.bind_buffer(GL_PIXEL_UNPACK_BUFFER, 0);
  // The unpack state goes back to GL's defaults: alignment 4 and everything else 0 or false.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
}

}  // namespace qmw::test
