// Fixed-function OpenGL renderer of the status window's Dear ImGui draw data.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "XPLMDataAccess.h"
#include "XPLMGraphics.h"
#include "common/gl_drawing.h"
#include "imgui.h"
#include "window/ui_renderer.h"
#include "window/window.h"

namespace qmw {
namespace {

// The current colour too: drawing from a colour array leaves it undefined.
constexpr GLbitfield kAttribBits = GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT | GL_SCISSOR_BIT |
                                   GL_TEXTURE_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT;
static_assert(kAttribBits == 0xC7049);
static_assert(sizeof(ImDrawVert) == 20 && offsetof(ImDrawVert, pos) == 0 && offsetof(ImDrawVert, uv) == 8 &&
              offsetof(ImDrawVert, col) == 16);
static_assert(sizeof(ImDrawIdx) == 2);

void apply_state() {
  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glShadeModel(GL_SMOOTH);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
}

gl::MatrixLevel apply_transform(int left, int top) {
  gl::MatrixLevel level = gl::push_matrix(GL_MODELVIEW);
  glTranslatef(static_cast<float>(left), static_cast<float>(top), 0.0f);
  glScalef(1.0f, -1.0f, 1.0f);
  return level;
}

void point_arrays(const ImDrawList* list) {
  const char* base = reinterpret_cast<const char*>(list->VtxBuffer.Data);
  glVertexPointer(2, GL_FLOAT, sizeof(ImDrawVert), base + offsetof(ImDrawVert, pos));
  glTexCoordPointer(2, GL_FLOAT, sizeof(ImDrawVert), base + offsetof(ImDrawVert, uv));
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ImDrawVert), base + offsetof(ImDrawVert, col));
}

// How a texture's pixels are laid out in memory, or false when they cannot be read safely.
bool pixel_format(const ImTextureData* texture, GLenum* format, int* bytes) {
  // The byte count decides how far rows and pixels lie apart; an alpha texture
  // must never be read as four bytes a pixel.
  if (texture->BytesPerPixel == 1 && texture->Format == ImTextureFormat_Alpha8) {
    *format = GL_ALPHA;
  } else if (texture->BytesPerPixel == 4 && texture->Format == ImTextureFormat_RGBA32) {
    *format = GL_RGBA;
  } else {
    return false;
  }
  *bytes = texture->BytesPerPixel;
  return true;
}

// Destroyed, or back to a create request while the texture still holds pixels and stays in use.
void mark_destroyed(ImTextureData* texture) {
  texture->SetStatus(ImTextureStatus_Destroyed);
  if (texture->Pixels != nullptr && !texture->WantDestroyNextFrame)
    texture->SetStatus(ImTextureStatus_WantCreate);
}

}  // namespace

void project_point(const float modelview[16], const float projection[16], const int viewport[4], float x, float y,
                   float* px, float* py) {
  float eye[4];
  for (int row = 0; row < 4; ++row) eye[row] = modelview[row] * x + modelview[4 + row] * y + modelview[12 + row];
  float clip[4];
  for (int row = 0; row < 4; ++row)
    clip[row] = projection[row] * eye[0] + projection[4 + row] * eye[1] + projection[8 + row] * eye[2] +
                projection[12 + row] * eye[3];
  const float w = clip[3] == 0.0f ? 1.0f : clip[3];
  *px = (clip[0] / w + 1.0f) * 0.5f * static_cast<float>(viewport[2]) + static_cast<float>(viewport[0]);
  *py = (clip[1] / w + 1.0f) * 0.5f * static_cast<float>(viewport[3]) + static_cast<float>(viewport[1]);
}

bool scissor_box(float ax, float ay, float bx, float by, PixelBox* box) {
  // Corners within float noise of a pixel edge stay on it instead of growing the box.
  auto snap = [](float v) {
    const float whole = std::round(v);
    return std::fabs(v - whole) < 1.0e-3f ? whole : v;
  };
  const float x0 = std::floor(snap(ax)), y0 = std::floor(snap(ay)), x1 = std::ceil(snap(bx)),
              y1 = std::ceil(snap(by));
  if (!(x0 < x1) || !(y0 < y1)) return false;
  // Not finite or beyond any framebuffer: no defined conversion to GL integers.
  constexpr float kLimit = 1.0e9f;
  if (!(x0 > -kLimit) || !(y0 > -kLimit) || !(x1 < kLimit) || !(y1 < kLimit)) return false;
  box->x = static_cast<int>(x0);
  box->y = static_cast<int>(y0);
  box->width = static_cast<int>(x1) - box->x;
  box->height = static_cast<int>(y1) - box->y;
  return true;
}

void Window::render(const ImDrawData* data, int left, int top) {
  if (!data) return;
  // No fog, one texture unit, no lighting, no alpha test, blending, no depth test or writes.
  // Texture uploads below need the clean unpack state as much as the drawing needs the rest.
  const gl::Drawing saved = gl::begin_drawing(kAttribBits, {0, 1, 0, 0, 1, 0, 0});

  if (data->Textures)
    for (ImTextureData* texture : *data->Textures)
      if (texture->Status != ImTextureStatus_OK) update_texture(texture);

  apply_state();
  gl::MatrixLevel transform = apply_transform(left, top);

  for (const ImDrawList* list : data->CmdLists) {
    point_arrays(list);
    for (const ImDrawCmd& command : list->CmdBuffer) {
      if (command.UserCallback == ImDrawCallback_ResetRenderState) {
        // A marker, not a function: put our own state back.
        apply_state();
        gl::pop_matrix(transform);
        transform = apply_transform(left, top);
        point_arrays(list);
        continue;
      }
      if (command.UserCallback) {
        command.UserCallback(list, &command);
        continue;
      }
      // ImGui's full-screen clip rectangles would let anti-aliased edges spill past the
      // window: clip to the window's own box as well.
      const float x1 = std::max(command.ClipRect.x - data->DisplayPos.x, 0.0f);
      const float y1 = std::max(command.ClipRect.y - data->DisplayPos.y, 0.0f);
      const float x2 = std::min(command.ClipRect.z - data->DisplayPos.x, data->DisplaySize.x);
      const float y2 = std::min(command.ClipRect.w - data->DisplayPos.y, data->DisplaySize.y);
      if (!(x1 < x2) || !(y1 < y2)) continue;
      float ax = 0, ay = 0, bx = 0, by = 0;
      to_pixels(static_cast<float>(left) + x1, static_cast<float>(top) - y2, &ax, &ay);
      to_pixels(static_cast<float>(left) + x2, static_cast<float>(top) - y1, &bx, &by);
      PixelBox box;
      if (!scissor_box(ax, ay, bx, by, &box)) continue;
      glScissor(box.x, box.y, box.width, box.height);
      XPLMBindTexture2d(static_cast<int>(command.GetTexID()), 0);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(command.ElemCount), GL_UNSIGNED_SHORT,
                     list->IdxBuffer.Data + command.IdxOffset);
    }
  }

  gl::pop_matrix(transform);
  gl::end_drawing(saved);
}

void Window::update_texture(ImTextureData* texture) {
  switch (texture->Status) {
    case ImTextureStatus_WantCreate: {
      int number = 0;
      XPLMGenerateTextureNumbers(&number, 1);
      XPLMBindTexture2d(number, 0);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      GLenum format = GL_RGBA;
      int bytes = 4;
      const bool readable = pixel_format(texture, &format, &bytes);
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), texture->Width, texture->Height, 0, format,
                   GL_UNSIGNED_BYTE, readable ? texture->Pixels : nullptr);
      texture->SetTexID(static_cast<ImTextureID>(number));
      texture->SetStatus(ImTextureStatus_OK);
      break;
    }
    case ImTextureStatus_WantUpdates: {
      XPLMBindTexture2d(static_cast<int>(texture->TexID), 0);
      GLenum format = GL_RGBA;
      int bytes = 4;
      if (texture->Pixels && pixel_format(texture, &format, &bytes)) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, texture->Width);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (const ImTextureRect& rect : texture->Updates) {
          const std::size_t offset =
              (static_cast<std::size_t>(rect.y) * static_cast<std::size_t>(texture->Width) + rect.x) *
              static_cast<std::size_t>(bytes);
          glTexSubImage2D(GL_TEXTURE_2D, 0, rect.x, rect.y, rect.w, rect.h, format, GL_UNSIGNED_BYTE,
                          texture->Pixels + offset);
        }
      }
      texture->SetStatus(ImTextureStatus_OK);
      break;
    }
    case ImTextureStatus_WantDestroy: {
      if (texture->UnusedFrames <= 0) break;  // still drawn this frame: ask again later
      const GLuint name = static_cast<GLuint>(texture->TexID);
      glDeleteTextures(1, &name);
      XPLMBindTexture2d(0, 0);
      texture->SetTexID(0);
      mark_destroyed(texture);
      break;
    }
    default:
      break;
  }
}

void Window::to_pixels(float x, float y, float* px, float* py) const {
  *px = x;
  *py = y;
  if (!modelview_ref || !projection_ref || !viewport_ref) return;
  float modelview[16];
  float projection[16];
  int viewport[4];
  if (XPLMGetDatavf(modelview_ref, modelview, 0, 16) != 16) return;
  if (XPLMGetDatavf(projection_ref, projection, 0, 16) != 16) return;
  if (XPLMGetDatavi(viewport_ref, viewport, 0, 4) != 4) return;
  if (viewport[2] <= 0 || viewport[3] <= 0) return;

  project_point(modelview, projection, viewport, x, y, px, py);
}

}  // namespace qmw
