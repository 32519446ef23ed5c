#pragma once
// The common scene of the draw benchmarks and the minimal raw GL loop they are measured
// against: 2000 textured, alpha-blended 16-96 px quads (fixed seed) at 800x600, a 64x64
// texture with a soft alpha ramp, drawn into a framebuffer of the raw loop's own.
// Needs a current GL context for RawGlQuads::Init and Frame.
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/gfx/device.h"

namespace benchgl {

constexpr int kW = 800, kH = 600;
constexpr int kQuadCount = 2000;

struct QuadSpec {
  float x, y, w, h;
  uint32_t colour;
};

// The 64x64 A8R8G8B8 texture.
inline std::vector<uint32_t> RampPixels() {
  std::vector<uint32_t> px(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      px[y * 64 + x] = (uint32_t((x + y) * 2) << 24) | (uint32_t(x * 4) << 16) |
                       (uint32_t(y * 4) << 8) | 0x80;
  return px;
}

// The quads and their vertices (four each) and triangle-list indices (six each).
inline void MakeQuads(std::vector<QuadSpec>& quads, std::vector<gfx::LitVertex>& vertices,
                      std::vector<uint16_t>& indices) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> size(16, 96), px(0, kW - 96), py(0, kH - 96);
  std::uniform_int_distribution<uint32_t> col(0, 0xFFFFFF);
  for (int q = 0; q < kQuadCount; ++q) {
    QuadSpec s{float(px(rng)), float(py(rng)), float(size(rng)), float(size(rng)),
               0xC0000000u | col(rng)};
    quads.push_back(s);
    uint16_t base = static_cast<uint16_t>(vertices.size() & 0xFFFF);
    uint32_t c = s.colour;
    vertices.push_back({s.x, s.y, 0.1f, 0.5f, c, 0xFF000000u, 0, 0});
    vertices.push_back({s.x + s.w, s.y, 0.1f, 0.5f, c, 0xFF000000u, 1, 0});
    vertices.push_back({s.x + s.w, s.y + s.h, 0.1f, 0.5f, c, 0xFF000000u, 1, 1});
    vertices.push_back({s.x, s.y + s.h, 0.1f, 0.5f, c, 0xFF000000u, 0, 1});
    for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(base + i));
  }
}

// The raw loop: its own framebuffer and texture, the blend and texture states of the
// renderer's 2-D mode, one glDrawElements per frame.
struct RawGlQuads {
  GLuint tex = 0, fbo = 0, target = 0;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  PFNGLUSEPROGRAMPROC UseProgram = nullptr;

  void Init(const uint32_t* pixels64) {
    BindFramebuffer =
        reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    UseProgram = reinterpret_cast<PFNGLUSEPROGRAMPROC>(SDL_GL_GetProcAddress("glUseProgram"));
    auto GenFramebuffers =
        reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"));
    auto FramebufferTexture2D = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(
        SDL_GL_GetProcAddress("glFramebufferTexture2D"));
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kW, kH, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GenFramebuffers(1, &fbo);
    BindFramebuffer(GL_FRAMEBUFFER, fbo);
    FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels64);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }

  void Frame(const gfx::LitVertex* vertices, const uint16_t* indices, int quads) const {
    BindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (UseProgram) UseProgram(0);  // the fixed function
    glViewport(0, 0, kW, kH);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.125f, 0.19f, 0.25f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, 0, kH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 32, p);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, 32, p + 16);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 32, p + 24);
    glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, indices);
    glFinish();
  }
};

}  // namespace benchgl
