/*
 * Runs Direct3D-style surfaces, state and draws on OpenGL and presents the result in an SDL
 * window. Each surface pairs a memory copy with a GL texture, plus a framebuffer where it can be
 * drawn to, and flags tell which copy is newer, so that reads fetch from the GPU and memory
 * changes upload. State setters just record values and raise dirty flags; a draw is checked, then
 * dropped, turned into a clear, queued or sent, and ApplyState sends the changed state just before
 * GL draws. Whatever changes state or touches pixels must flush the queue first, since queued
 * draws take the state held when they run. A present copies back buffer to front buffer to window,
 * or merely swaps when the frame was drawn in the window itself. GlShared ties surfaces to the
 * device and outlives it, so that a surface held longer can tell that GL is gone.
 */
#include "platform/gfx/gl_device.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/gfx/frame_pacer.h"
#include "platform/desktop_wm.h"
#include "platform/gfx/memory_surface.h"
#include "platform/gfx/picture_fit.h"

namespace gfx {

namespace {

// Every GL call the device makes, and those of them that write pixels (draws, clears, copies).
GlCallCounts g_glCounts;
// Counts first and then yields the function, so the call's own arguments follow:
// GLC(glEnable)(GL_BLEND) adds one to calls and then runs glEnable. Being a single expression, it
// also works inside conditions, return values and unbraced if/else branches.
#define GLC(fn) (++g_glCounts.calls, fn)
// Adds one to both counters, so a draw is part of the total of calls as well. Write a
// pixel-writing call with this and not with GLC, or the draw count falls short.
#define GLD(fn) (++g_glCounts.calls, ++g_glCounts.draws, fn)

// Entry points looked up at run time, once a context is current. LoadFuncs insists on the
// framebuffer, renderbuffer and secondary colour ones; the others may stay null. Code tests
// ProvokingVertex and BlitFramebuffer by their pointers, and the shader and fence groups by the
// flags at the end.
struct GlFuncs {
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
  PFNGLSECONDARYCOLORPOINTERPROC SecondaryColorPointer = nullptr;
  PFNGLPROVOKINGVERTEXPROC ProvokingVertex = nullptr;  // optional
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;  // optional
  // Optional: the shader of the plain textured, tinted draw.
  PFNGLCREATESHADERPROC CreateShader = nullptr;
  PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
  PFNGLCOMPILESHADERPROC CompileShader = nullptr;
  PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
  PFNGLDELETESHADERPROC DeleteShader = nullptr;
  PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
  PFNGLATTACHSHADERPROC AttachShader = nullptr;
  PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
  PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
  PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
  PFNGLUSEPROGRAMPROC UseProgram = nullptr;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
  PFNGLUNIFORM1IPROC Uniform1i = nullptr;
  // Optional: fences, so that a present waits for its frame (with a time limit).
  PFNGLFENCESYNCPROC FenceSync = nullptr;
  PFNGLCLIENTWAITSYNCPROC ClientWaitSync = nullptr;
  PFNGLDELETESYNCPROC DeleteSync = nullptr;
  bool fences = false;
  bool shaders = false;
  // Vertex colours can be read in the byte order B, G, R, A that a packed ARGB value has in
  // memory. Without it DrawArrays makes reordered copies of the colours for each draw.
  bool bgraArrays = false;
};

// Tries the core name, then the extension's name if one is given. The pointer is written even when
// both lookups fail, so an optional function reads as null afterwards and can be tested.
template <typename T>
bool Load(T* out, const char* core, const char* ext) {
  void* p = SDL_GL_GetProcAddress(core);
  if (!p && ext) p = SDL_GL_GetProcAddress(ext);
  *out = reinterpret_cast<T>(p);
  return p != nullptr;
}

// The answer covers the required functions alone. The non-short-circuit &= matters: a failed
// lookup does not stop the later ones, so each pointer is filled in or set to null whatever came
// before it.
bool LoadFuncs(GlFuncs* f) {
  bool ok = true;
  ok &= Load(&f->GenFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT");
  ok &= Load(&f->DeleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT");
  ok &= Load(&f->BindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT");
  ok &= Load(&f->FramebufferTexture2D, "glFramebufferTexture2D", "glFramebufferTexture2DEXT");
  ok &= Load(&f->CheckFramebufferStatus, "glCheckFramebufferStatus",
             "glCheckFramebufferStatusEXT");
  ok &= Load(&f->GenRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT");
  ok &= Load(&f->DeleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT");
  ok &= Load(&f->BindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT");
  ok &= Load(&f->RenderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT");
  ok &= Load(&f->FramebufferRenderbuffer, "glFramebufferRenderbuffer",
             "glFramebufferRenderbufferEXT");
  ok &= Load(&f->SecondaryColorPointer, "glSecondaryColorPointer", "glSecondaryColorPointerEXT");
  Load(&f->ProvokingVertex, "glProvokingVertex", "glProvokingVertexEXT");
  Load(&f->BlitFramebuffer, "glBlitFramebuffer", "glBlitFramebufferEXT");
  // Shaders are all or nothing: one function not found leaves the flag false, and MakeProgram then
  // returns 0 without calling any of them, which keeps drawing on the fixed function.
  bool sh = true;
  sh &= Load(&f->CreateShader, "glCreateShader", nullptr);
  sh &= Load(&f->ShaderSource, "glShaderSource", nullptr);
  sh &= Load(&f->CompileShader, "glCompileShader", nullptr);
  sh &= Load(&f->GetShaderiv, "glGetShaderiv", nullptr);
  sh &= Load(&f->DeleteShader, "glDeleteShader", nullptr);
  sh &= Load(&f->CreateProgram, "glCreateProgram", nullptr);
  sh &= Load(&f->AttachShader, "glAttachShader", nullptr);
  sh &= Load(&f->LinkProgram, "glLinkProgram", nullptr);
  sh &= Load(&f->GetProgramiv, "glGetProgramiv", nullptr);
  sh &= Load(&f->DeleteProgram, "glDeleteProgram", nullptr);
  sh &= Load(&f->UseProgram, "glUseProgram", nullptr);
  sh &= Load(&f->GetUniformLocation, "glGetUniformLocation", nullptr);
  sh &= Load(&f->Uniform1i, "glUniform1i", nullptr);
  f->shaders = sh;
  // The extension is asked for before the lookups because a GL loader may hand out a non-null
  // address for a function the context does not support. The && chain stops at the first failure,
  // so later fence pointers may remain null; use them only when the flag is set.
  f->fences = SDL_GL_ExtensionSupported("GL_ARB_sync") && Load(&f->FenceSync, "glFenceSync", nullptr) &&
              Load(&f->ClientWaitSync, "glClientWaitSync", nullptr) &&
              Load(&f->DeleteSync, "glDeleteSync", nullptr);
  f->bgraArrays = SDL_GL_ExtensionSupported("GL_ARB_vertex_array_bgra") ||
                  SDL_GL_ExtensionSupported("GL_EXT_vertex_array_bgra");
  return ok;
}

// Turns a recorded blend value into GL's factor. A value not in the list becomes GL_ONE, so any
// number put in the render state still gives glBlendFunc something it accepts.
GLenum BlendFactor(uint32_t b) {
  switch (b) {
    case kBlendZero: return GL_ZERO;
    case kBlendOne: return GL_ONE;
    case kBlendSrcColor: return GL_SRC_COLOR;
    case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha: return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha: return GL_DST_ALPHA;
    case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor: return GL_DST_COLOR;
    case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
  }
}

// Turns a recorded comparison into GL's. The default serves both the always-pass value and unknown
// ones, so an unknown comparison drops no fragments.
GLenum CompareFunc(uint32_t c) {
  switch (c) {
    case kCmpNever: return GL_NEVER;
    case kCmpLess: return GL_LESS;
    case kCmpEqual: return GL_EQUAL;
    case kCmpLessEqual: return GL_LEQUAL;
    case kCmpGreater: return GL_GREATER;
    case kCmpNotEqual: return GL_NOTEQUAL;
    case kCmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// The return after the switch is for a value cast from outside the enumeration; such a draw is
// treated as a triangle list.
GLenum PrimitiveMode(Primitive p) {
  switch (p) {
    case Primitive::PointList: return GL_POINTS;
    case Primitive::LineList: return GL_LINES;
    case Primitive::LineStrip: return GL_LINE_STRIP;
    case Primitive::TriangleList: return GL_TRIANGLES;
    case Primitive::TriangleStrip: return GL_TRIANGLE_STRIP;
    case Primitive::TriangleFan: return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

// Splits a packed colour into the R, G, B, A order GL takes, each scaled from 0..255 to 0..1. For
// example 0x80FF0000 gives 1, 0, 0 and 128 / 255, about 0.502, as alpha.
void ArgbToFloats(uint32_t argb, float out[4]) {
  out[0] = ((argb >> 16) & 0xFF) / 255.0f;
  out[1] = ((argb >> 8) & 0xFF) / 255.0f;
  out[2] = (argb & 0xFF) / 255.0f;
  out[3] = ((argb >> 24) & 0xFF) / 255.0f;
}

// The alpha mask is left out on purpose of the test: formats with alpha and those with an unused
// fourth byte both match. Their pixels can go to and from GL as GL_BGRA bytes without conversion.
bool Is32Argb(const PixelFormat& f) {
  return f.bits == 32 && f.red == 0xFF0000 && f.green == 0xFF00 && f.blue == 0xFF;
}

// The texture-times-diffuse draw as a shader: the software renderer runs it faster than the
// same fixed-function set-up, with the same pixels. The general one keeps the built-in colour
// (so flat shading and the clamping of vertex colours still apply); the affine one, for
// smooth shading where every vertex has w = 1, interpolates without the perspective divide
// (exact then). 0 when shaders or that language version are not available.
const char* const kModulateVertex =
    "#version 110\n"
    "void main() {\n"
    "  gl_Position = ftransform();\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";
const char* const kModulateFragment =
    "#version 110\n"
    "uniform sampler2D tex;\n"
    "void main() { gl_FragColor = texture2D(tex, gl_TexCoord[0].xy) * gl_Color; }\n";
// The explicit clamp is needed because an output declared here does not get the clamping GL
// applies to gl_FrontColor. The noperspective qualifier needs GLSL 1.30, hence the other version
// number. ftransform gives the same positions as the fixed function, so a switch of program
// between draws does not move shared edges.
const char* const kAffineVertex =
    "#version 130\n"
    "noperspective out vec4 colour;\n"
    "noperspective out vec2 uv;\n"
    "void main() {\n"
    "  gl_Position = ftransform();\n"
    "  colour = clamp(gl_Color, 0.0, 1.0);\n"
    "  uv = gl_MultiTexCoord0.xy;\n"
    "}\n";
const char* const kAffineFragment =
    "#version 130\n"
    "noperspective in vec4 colour;\n"
    "noperspective in vec2 uv;\n"
    "uniform sampler2D tex;\n"
    "void main() { gl_FragColor = texture2D(tex, uv) * colour; }\n";

// Compiles, links and sets up one program. Any failure yields 0, which is also GL's name for the
// fixed function, so a caller can use the result without a separate error path. Whatever was
// created before the failure is deleted again.
GLuint MakeProgram(const GlFuncs& f, const char* vertex, const char* fragment) {
  if (!f.shaders) return 0;
  auto compile = [&](GLenum type, const char* text) -> GLuint {
    GLuint sh = GLC(f.CreateShader)(type);
    if (!sh) return 0;
    GLC(f.ShaderSource)(sh, 1, &text, nullptr);
    GLC(f.CompileShader)(sh);
    GLint ok = 0;
    GLC(f.GetShaderiv)(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      GLC(f.DeleteShader)(sh);
      return 0;
    }
    return sh;
  };
  GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragment);
  GLuint prog = vs && fs ? GLC(f.CreateProgram)() : 0;
  if (prog) {
    GLC(f.AttachShader)(prog, vs);
    GLC(f.AttachShader)(prog, fs);
    GLC(f.LinkProgram)(prog);
    GLint ok = 0;
    GLC(f.GetProgramiv)(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
      GLC(f.DeleteProgram)(prog);
      prog = 0;
    }
  }
  // A shader attached to a program is just marked for deletion here and lives until the program
  // goes, so the same two lines serve the successful and the failed link.
  if (vs) GLC(f.DeleteShader)(vs);
  if (fs) GLC(f.DeleteShader)(fs);
  // A uniform belongs to its program and can be set only while that is in use. The sampler stays
  // on unit 0, so this is done once here and draws need to do no more than select the program.
  if (prog) {
    GLC(f.UseProgram)(prog);
    const GLint texUniform = GLC(f.GetUniformLocation)(prog, "tex");
    GLC(f.Uniform1i)(texUniform, 0);
    GLC(f.UseProgram)(0);
  }
  // A rejected shader may leave errors queued in GL. They are read away here, or the next check,
  // such as the one after a texture is made, would blame its own call for them.
  while (GLC(glGetError)() != GL_NO_ERROR) {
  }
  return prog;
}

}  // namespace

// What the device and its surfaces share. Each surface holds a shared_ptr to it, so it stays valid
// after the device is destroyed; alive is then false and impl null. Code that may run that late
// must test them before it calls GL or follows impl.
struct GlShared {
  bool alive = true;
  GlFuncs f;
  GlDisplayDevice::Impl* impl = nullptr;
  // Weak references, so the list keeps no surface alive. It lets the device mark surfaces lost,
  // restore them and reset their sampler records; an expired entry is skipped by lock() and
  // removed when the next surface is created.
  std::vector<std::weak_ptr<MemorySurface>> surfaces;
  // GL is used only on the thread that made the context; other threads get
  // WasStillDrawing from surface calls, and surfaces they release are deleted later.
  std::thread::id glThread = std::this_thread::get_id();
  std::mutex mutex;  // guards videoUsed and the deletion queue
  uint32_t videoUsed = 0;
  std::vector<GLuint> deadTextures, deadFbos, deadRenderbuffers;

  bool OnGlThread() const { return std::this_thread::get_id() == glThread; }
  void ForgetBoundFbo();
  void ForgetBoundTexture();
  // Runs the queued draws (before anything else touches GL or what they read).
  void FlushDraws();
  void AddVideo(uint32_t b) {
    std::lock_guard<std::mutex> lock(mutex);
    videoUsed += b;
  }
  // Takes back what AddVideo charged. The subtraction stops at zero, since the unsigned count
  // would otherwise wrap round to a huge figure and make each later charged surface look too big
  // for the budget.
  void ReleaseVideo(uint32_t b) {
    std::lock_guard<std::mutex> lock(mutex);
    videoUsed -= std::min(videoUsed, b);
  }
  uint32_t VideoUsed() {
    std::lock_guard<std::mutex> lock(mutex);
    return videoUsed;
  }
  // Deletes the GL objects that surfaces released on other threads. Queued draws run first because
  // they may still use those objects. GL falls back to object 0 when a bound one is deleted and
  // may give the same number out again, so the recorded bindings are dropped; otherwise a new
  // object with an old number would be taken for bound.
  void FlushDeletes() {
    if (!alive || !OnGlThread()) return;
    FlushDraws();
    std::lock_guard<std::mutex> lock(mutex);
    if (!deadTextures.empty())
      GLC(glDeleteTextures)(static_cast<GLsizei>(deadTextures.size()), deadTextures.data());
    if (!deadTextures.empty() && impl) ForgetBoundTexture();  // GL binds 0 in their place
    if (!deadFbos.empty() && impl)
      ForgetBoundFbo();
    if (!deadFbos.empty())
      GLC(f.DeleteFramebuffers)(static_cast<GLsizei>(deadFbos.size()), deadFbos.data());
    if (!deadRenderbuffers.empty())
      GLC(f.DeleteRenderbuffers)(static_cast<GLsizei>(deadRenderbuffers.size()),
                            deadRenderbuffers.data());
    deadTextures.clear();
    deadFbos.clear();
    deadRenderbuffers.clear();
  }
};

class GlSurface;

// The device's whole state: the values the program has set, the record of what GL was last sent,
// the queue of triangles and the state of presenting. The record must match GL, so code that calls
// GL directly has to update it or mark it unknown.
struct GlDisplayDevice::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GlDeviceOptions options;
  std::shared_ptr<GlShared> shared;
  std::string renderer;
  GLint maxTexture = 2048;

  bool open = false;
  CooperativeLevel level = CooperativeLevel::Normal;
  bool modeSet = false;
  DisplayMode mode;
  bool hasDevice = false;
  SurfacePtr renderTarget;
  // Weak, so that the device does not hold the front buffer once its owners have released it.
  // Users lock it first and take an expired one as having no picture to show.
  std::weak_ptr<GlSurface> primary;
  bool inScene = false;
  // The render and stage states as the program gave them, indexed by their enumerations and filled
  // with defaults at creation. They are translated to GL values only when applied, so the getters
  // return exactly what was set.
  uint32_t rs[static_cast<int>(RenderState::Count_)];
  uint32_t ts[static_cast<int>(StageState::Count_)];
  Matrix transforms[3];
  Viewport viewport;
  Material material;
  // A plain pointer that does not keep the texture alive; the surface's destructor clears it. Null
  // means no texture is set, and draws then sample the one-texel white texture instead.
  GlSurface* texture = nullptr;
  GLuint white = 0;
  GLuint modulateProgram = 0, affineProgram = 0;

  // Lazily applied GL state.
  bool dirtyRender = true, dirtyStage = true, dirtyMatrices = true, dirtyMaterial = true;
  // ~0u stands for an unknown binding: it equals no framebuffer name used here, 0 included, so the
  // next BindFbo does send the call.
  GLuint boundFbo = ~0u;
  int matrixClass = -1;  // 0: 3-D pipeline, 1: screen-space vertices
  // For these, -1 means unknown. It differs from both 0 and 1, so the next comparison fails and
  // the state is sent again.
  int lighting = -1, colorSum = -1, blending = -1;
  // Blending is switched per draw and not with the other render states, because DrawArrays may
  // turn it off for vertices that would merely replace the target, even though the recorded state
  // says it is on.
  void SetBlending(bool on) {
    if (blending == int(on)) return;
    blending = on;
    if (on) GLC(glEnable)(GL_BLEND); else GLC(glDisable)(GL_BLEND);
  }
  // GL state as last sent, so that only changes are sent: the texture bound, the combiner's
  // set-up of stage 0 (ops and arguments as set), and the client arrays with their pointers.
  GLuint boundTexture = ~0u;
  // While false, combineSent is not to be trusted, whatever it holds; the next stage set-up then
  // sends the combiner in full.
  bool combineKnown = false;
  uint32_t combineSent[6] = {};
  int textureOn = -1;
  enum ClientArray { kVertexArray, kTexCoordArray, kNormalArray, kColorArray, kSecondaryArray,
                     kArrays };
  int arrayOn[kArrays] = {-1, -1, -1, -1, -1};
  const void* arrayPointer[kArrays] = {};
  // Switches one client array on or off when that differs from the record. The order of kNames
  // must follow the ClientArray enumeration, since the value is used as the index.
  void ArrayEnabled(ClientArray a, bool on) {
    static const GLenum kNames[kArrays] = {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY,
                                           GL_NORMAL_ARRAY, GL_COLOR_ARRAY,
                                           GL_SECONDARY_COLOR_ARRAY};
    if (arrayOn[a] == int(on)) return;
    arrayOn[a] = on;
    if (on) GLC(glEnableClientState)(kNames[a]); else GLC(glDisableClientState)(kNames[a]);
  }
  // Whether a pointer call is needed (the stride and type are fixed per array here).
  bool PointerChanged(ClientArray a, const void* p) {
    // Comparing the address is enough, even if the vertices behind it have changed: GL reads
    // client arrays when it draws, not when the pointer is given.
    if (arrayPointer[a] == p) return false;
    arrayPointer[a] = p;
    return true;
  }
  void BindTexture(GLuint t) {
    if (boundTexture == t) return;
    GLC(glBindTexture)(GL_TEXTURE_2D, t);
    boundTexture = t;
  }
  bool stageModulates = false;  // stage 0 is texture x diffuse in colour and alpha
  GLint programOn = -1;     // the program bound (0: the fixed function), -1 unknown
  bool affineW = false;     // the transforms give every vertex w = 1
  std::vector<uint8_t> colorScratch;
  // Consecutive triangle draws under one state, queued as one indexed triangle list: any
  // change of state, texture, target or viewport, a lock, a read-back or a present runs it.
  std::vector<uint8_t> batchVertices;
  std::vector<uint32_t> batchIndices;
  VertexFormat batchFormat = VertexFormat::Lit;
  // Counts the queued vertices, not triangles or draws, and doubles as the test for an empty
  // queue. It is also the offset added to the indices of the next draw queued.
  uint32_t batchCount = 0;
  Result batchError = Result::Ok;  // of the last queued run, reported by the next draw
  bool flatFirst = false;          // the first vertex is the provoking one
  // Set by WaitForVerticalBlank and used up by the next swap, which is then paced. The request
  // itself waits for nothing.
  bool vblankRequested = false;
  int swapInterval = -1;
  FramePacer pacer;  // presents in step with the vertical blank: the display's or our own
  // Drawing straight into the window. When the window's framebuffer keeps its pixels (one
  // buffer, as headless), has the back buffer's format and the game's size, the windowed
  // present's copies are left out: the back buffer then lives in the window (windowBack), a
  // present only swaps, and the front buffer is the window's picture until something draws
  // there again (frontInWindow; windowWritten once it has). Anything that needs the front
  // buffer's own pixels first copies them out of the window; anything the window cannot
  // serve (depth, uploads, scaled copies, showing the front) moves the back buffer out again,
  // and the window is taken again only after kWindowRest presents without that.
  static constexpr int kWindowRest = 8;
  static constexpr GLuint64 kFrameWaitNs = 1000000000;  // a renderer that hangs does not hang us
  bool windowKeepsPixels = false;  // one buffer of 8-bit red, green and blue, no alpha
  GlSurface* windowBack = nullptr;
  GlSurface* windowFront = nullptr;
  bool frontInWindow = false, windowWritten = false;
  // Presents still to go before the window may be taken over. It starts at 1, so the first present
  // that qualifies does it; leaving the window sets it to kWindowRest, which stops a program that
  // keeps forcing the frame out from paying for the move on each present.
  int windowRest = 1;
  bool windowFlipApplied = false;  // the state applied is that of drawing into the window

  DeviceDesc Caps() const {
    DeviceDesc d;
    d.name = "OpenGL HAL";
    d.guid = Guid{{0x47474c31, 0x0001, 0x0002, 0x0003}};
    d.maxTextureWidth = d.maxTextureHeight = maxTexture;
    return d;
  }
  // The format surfaces are given when they ask for none. It follows the mode that was set, or 32
  // bits without one, and describes the memory copy only: the GL textures hold 8 bits a channel in
  // any case.
  PixelFormat DisplayFormat() const {
    int bpp = modeSet ? mode.bitsPerPixel : 32;
    if (bpp == 16) return formats::kR5G6B5;
    if (bpp == 24) return formats::kR8G8B8;
    return formats::kX8R8G8B8;
  }
  void BindFbo(GLuint fbo) {
    if (boundFbo != fbo) {
      GLC(shared->f.BindFramebuffer)(GL_FRAMEBUFFER, fbo);
      boundFbo = fbo;
    }
  }
  // Forgets all that GL was sent except the framebuffer binding, so the next ApplyState sends
  // everything again. boundFbo is left out because CopyQuad binds through BindFbo and keeps it
  // right; InvalidateGlState resets it separately.
  void MarkAllDirty() {
    dirtyRender = dirtyStage = dirtyMatrices = dirtyMaterial = true;
    matrixClass = -1;
    lighting = colorSum = blending = -1;
    programOn = -1;
    boundTexture = ~0u;
    combineKnown = false;
    textureOn = -1;
    for (int a = 0; a < kArrays; ++a) {
      arrayOn[a] = -1;
      arrayPointer[a] = nullptr;
    }
  }
  // Fixed function from here on (before GL drawing outside ApplyState).
  void UseFixedFunction() {
    if (programOn != 0 && shared->f.shaders) GLC(shared->f.UseProgram)(0);
    programOn = 0;
  }
  // Draws src's rectangle s onto dst's rectangle d (framebuffer dst), nothing blended.
  void CopyQuad(GLuint dstFbo, int dstW, int dstH, const Rect& d, GLuint srcTex, int srcW,
                int srcH, const Rect& s, bool linear, bool flipToWindow);
  // vsync: swap in step with the vertical blank (a full-screen flip does). windowed: the
  // windowed present, which may draw the following frames straight into the window.
  void Present(GlSurface* front, GlSurface* back, bool vsync = false, bool windowed = false);
  void ShowFront(GlSurface* front, bool swap, bool vsync = false);
  // Where the front buffer's picture lies in the window now.
  PictureFit FitFor(const GlSurface* front) const;
  void Swap(bool vsync);
  bool CanDrawIntoWindow(GlSurface* front, GlSurface* back);
  // Copies the window into the surface's framebuffer (rows turned over).
  void CopyWindowTo(GlSurface* s);
  // The front buffer gets its own pixels again (those of the window).
  void SettleFront();
  // The back buffer leaves the window for its own framebuffer, with the window's pixels.
  void LeaveWindow();
  // Before drawing into the window: replacesAll, a clear of all of it inside a scene (a new
  // frame), needs no copy of the front buffer's picture first.
  void WillWriteWindow(bool replacesAll);
  void ApplyState(VertexFormat format);
  // Whether the alpha test can drop a fragment that would change the target. It drops only
  // alpha 0 when it passes alpha >= 1/255; blending that scales the source by its alpha and
  // keeps or adds to the target leaves the target as it is for those (so the software
  // renderer can take its plain 8-bit path).
  bool AlphaTestMatters() const {
    auto R = [&](RenderState st) { return rs[static_cast<int>(st)]; };
    if (!R(RenderState::AlphaTestEnable)) return false;
    uint32_t func = R(RenderState::AlphaFunc), ref = R(RenderState::AlphaRef);
    // With kCmpGreaterEqual and a reference of 1, an alpha of 0 fails and 1 / 255 passes, so only
    // zero is dropped. A reference of 2 would drop 1 / 255 as well, which blending would have
    // shown, and the test has to stay on. kCmpAlways is let through here just to be answered two
    // lines on.
    bool dropsOnlyZero = (func == kCmpGreaterEqual && ref <= 1) ||
                         (func == kCmpGreater && ref == 0) || func == kCmpAlways;
    if (!dropsOnlyZero) return true;
    if (func == kCmpAlways) return false;
    uint32_t dst = R(RenderState::DestBlend);
    return !(R(RenderState::AlphaBlendEnable) && R(RenderState::SrcBlend) == kBlendSrcAlpha &&
             (dst == kBlendInvSrcAlpha || dst == kBlendOne));
  }
  Result Draw(Primitive type, VertexFormat format, const void* vertices, uint32_t count,
              const uint16_t* indices, uint32_t indexCount);
  bool Queue(Primitive type, VertexFormat format, const uint8_t* vertices, uint32_t count,
             const uint16_t* indices, uint32_t indexCount);
  Result DrawArrays(GLenum mode, VertexFormat format, const uint8_t* p, uint32_t count,
                    GLenum indexType, const void* indices, uint32_t indexCount);
  void Flush();
  bool TryClear(VertexFormat format, const uint8_t* vertices);
  bool LeavesTargetAlone(VertexFormat format, const uint8_t* vertices, uint32_t count) const;
  bool BlendKeepsSource(VertexFormat format, const uint8_t* vertices, uint32_t count) const;
};

// These two stand outside the struct because they need Impl's definition. They follow impl without
// testing it, so the caller does that first, as FlushDeletes does.
void GlShared::ForgetBoundFbo() { impl->boundFbo = ~0u; }
void GlShared::ForgetBoundTexture() { impl->boundTexture = ~0u; }

// Does nothing with an empty queue, on another thread or once the device is gone. That makes it
// cheap enough to call in front of anything that might depend on the queue.
void GlShared::FlushDraws() {
  if (alive && impl && impl->batchCount && OnGlThread()) impl->Flush();
}

// A memory surface mirrored in a GL texture; render targets also have a framebuffer.
class GlSurface : public MemorySurface {
 public:
  // bytes is the video memory this surface is charged for and gives back in its destructor. It may
  // be 0, as for a back buffer whose front buffer pays for both.
  GlSurface(const SurfaceDesc& d, std::shared_ptr<GlShared> shared, uint32_t bytes)
      : MemorySurface(d), shared_(std::move(shared)), bytes_(bytes) {}
  // The queue runs before anything is released, since queued triangles may sample this texture or
  // land in this framebuffer. Then the device's plain pointers to the surface are cleared, and the
  // GL objects go last. After the device is gone only the memory charge is settled.
  ~GlSurface() override {
    shared_->ReleaseVideo(bytes_);
    shared_->FlushDraws();
    if (shared_->alive) {
      if (shared_->impl && shared_->impl->texture == this) {
        shared_->impl->texture = nullptr;
        shared_->impl->dirtyStage = true;
      }
      if (shared_->impl && shared_->impl->windowBack == this) shared_->impl->windowBack = nullptr;
      if (shared_->impl && shared_->impl->windowFront == this) {
        shared_->impl->windowFront = nullptr;
        shared_->impl->frontInWindow = false;
      }
      DeleteObjects();
    }
  }

  // Whether the surface gets a framebuffer besides its texture. Without one fbo_ stays 0, and
  // fills, copies into it and reads then work on the memory copy.
  bool Renderable() const {
    return (desc_.caps & (kCaps3dDevice | kCapsBackBuffer | kCapsPrimary)) != 0;
  }
  bool IsZBuffer() const { return (desc_.caps & kCapsZBuffer) != 0; }

  // Creates the GL objects; false when GL ran out of memory or the framebuffer is unusable.
  bool CreateObjects() {
    // A depth surface has no GL object of its own: the depth renderbuffer belongs to the colour
    // surface it is attached to. That, like an empty size, counts as success and leaves the names
    // at 0.
    if (IsZBuffer() || desc_.width <= 0 || desc_.height <= 0) return true;
    shared_->FlushDraws();
    const GlFuncs& f = shared_->f;
    // Old errors are read away first, so that the checks below speak of this surface's calls alone
    // and do not report a lack of memory that came from elsewhere.
    while (GLC(glGetError)() != GL_NO_ERROR) {
    }
    GLC(glGenTextures)(1, &tex_);
    GLC(glBindTexture)(GL_TEXTURE_2D, tex_);
    if (shared_->impl) shared_->impl->boundTexture = tex_;
    GLC(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GLC(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLC(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GLC(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    min_ = mag_ = GL_NEAREST;
    wrapS_ = wrapT_ = GL_CLAMP_TO_EDGE;
    // Asks GL to rebuild the smaller levels whenever level 0 changes. Set before the first upload,
    // it gives the texture a full set of levels from the start and keeps them right after later
    // uploads.
    if (HasMips()) GLC(glTexParameteri)(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    // A format without alpha gets a texture without alpha, which GL samples as alpha 1. The unused
    // byte of such pixels can then hold anything without showing in a blend.
    GLint internal = desc_.format.HasAlpha() ? GL_RGBA8 : GL_RGB8;
    GLC(glTexImage2D)(GL_TEXTURE_2D, 0, internal, desc_.width, desc_.height, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    if (GLC(glGetError)() != GL_NO_ERROR) return false;
    // Fills the new texture from the memory copy, as glTexImage2D with a null pointer leaves its
    // contents undefined. This also works out opaque_ for the first time.
    Upload(nullptr);
    if (Renderable()) {
      GLC(f.GenFramebuffers)(1, &fbo_);
      GLC(f.BindFramebuffer)(GL_FRAMEBUFFER, fbo_);
      GLC(f.FramebufferTexture2D)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
      GLenum status = GLC(f.CheckFramebufferStatus)(GL_FRAMEBUFFER);
      if (shared_->impl) shared_->impl->boundFbo = fbo_;
      // An early false leaves the names made so far in the members; the surface's destructor
      // deletes them when the caller drops it.
      if (status != GL_FRAMEBUFFER_COMPLETE) return false;
    }
    return GLC(glGetError)() == GL_NO_ERROR;
  }

  // On a foreign thread the names are only put in the queue, for FlushDeletes to free on the
  // thread that owns the context. Either way the members end at 0, so a second call finds nothing
  // to delete.
  void DeleteObjects() {
    if (!shared_->alive) return;
    if (!shared_->OnGlThread()) {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      if (tex_) shared_->deadTextures.push_back(tex_);
      if (fbo_) shared_->deadFbos.push_back(fbo_);
      if (depth_) shared_->deadRenderbuffers.push_back(depth_);
      depth_ = fbo_ = tex_ = 0;
      return;
    }
    shared_->FlushDraws();
    const GlFuncs& f = shared_->f;
    if (depth_) GLC(f.DeleteRenderbuffers)(1, &depth_);
    if (fbo_) {
      // The record is dropped along with the object. GL may reuse the number for a new
      // framebuffer, which BindFbo would then skip as already bound.
      if (shared_->impl && shared_->impl->boundFbo == fbo_) shared_->impl->boundFbo = ~0u;
      GLC(f.DeleteFramebuffers)(1, &fbo_);
    }
    if (tex_) {
      GLC(glDeleteTextures)(1, &tex_);
      if (shared_->impl && shared_->impl->boundTexture == tex_) shared_->impl->boundTexture = ~0u;
    }
    depth_ = fbo_ = tex_ = 0;
  }

  GLuint Texture() const { return tex_; }
  GLuint Fbo() const { return fbo_; }
  // The back buffer drawn straight into the window (its own framebuffer is behind).
  bool InWindow() const {
    return shared_->alive && shared_->impl && shared_->impl->windowBack == this;
  }
  // The framebuffer that holds the pixels: 0 (the window) or the surface's own.
  GLuint DrawFbo() const { return InWindow() ? 0 : fbo_; }
  // The front buffer whose picture is still only in the window gets its own pixels.
  void SettleIfFront() {
    if (shared_->alive && shared_->impl && shared_->impl->frontInWindow &&
        shared_->impl->windowFront == this)
      shared_->impl->SettleFront();
  }
  // Any level count but 1 means mipmaps, 0 included, and only for surfaces made as textures.
  bool HasMips() const { return desc_.mipLevels != 1 && (desc_.caps & kCapsTexture); }
  // What the GPU wrote is not looked at: its alpha is known only in formats without one.
  void GpuWritten() {
    // From here on the memory copy is out of date, until SyncToMemory reads the pixels back or a
    // change of the memory copy replaces them.
    gpuNewer_ = true;
    opaque_ = !desc_.format.HasAlpha();
  }
  // Every texel has alpha 1 (as far as is known).
  bool Opaque() const { return opaque_; }

  // Applies sampler parameters to this texture (bound) when they differ.
  void ApplySampler(GLint mag, GLint min, GLint s, GLint t) {
    // A texture without smaller levels is incomplete under a mipmap filter and would sample as if
    // texturing were off. The filter is therefore cut down to its part within a level:
    // GL_LINEAR_MIPMAP_NEAREST becomes GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR becomes GL_NEAREST.
    // Each value is recorded as it is sent.
    if (!HasMips() && min != GL_NEAREST && min != GL_LINEAR)
      min = (min == GL_NEAREST_MIPMAP_NEAREST || min == GL_NEAREST_MIPMAP_LINEAR) ? GL_NEAREST
                                                                                 : GL_LINEAR;
    if (mag != mag_) GLC(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_ = mag);
    if (min != min_) GLC(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_ = min);
    if (s != wrapS_) GLC(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS_ = s);
    if (t != wrapT_) GLC(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT_ = t);
  }
  // For use after code such as CopyQuad has set this texture's parameters directly. -1 matches no
  // GL value, so the next ApplySampler sends all four again.
  void ForgetSampler() { mag_ = min_ = wrapS_ = wrapT_ = -1; }

  void SyncToMemory() override {
    // The order counts: the flush may draw into this surface, and settling may copy the window
    // into it, and both can set gpuNewer_. Testing the flag before them could miss pixels that are
    // about to arrive.
    shared_->FlushDraws();
    SettleIfFront();
    if (!gpuNewer_ || !fbo_ || !shared_->alive) return;
    gpuNewer_ = false;
    ReadBack(WholeRect());
  }

  void SyncRectForReading(const Rect& r) override {
    shared_->FlushDraws();
    SettleIfFront();
    if (!gpuNewer_ || !fbo_ || !shared_->alive) return;
    // From a quarter of the width or height on, the whole surface is read, so that further reads
    // cost nothing. On a surface 640 wide, a rectangle of 160 gives 160 * 4 = 640 and takes this
    // path; one of 159 does not.
    if (r.Width() * 4 >= desc_.width || r.Height() * 4 >= desc_.height) {
      SyncToMemory();
      return;
    }
    // gpuNewer_ stays set, because the rest of the memory copy is still old. The next read
    // therefore goes to the GPU again, even for the same area.
    ReadBack(r);  // a small area (a cursor's background): just that
  }

  void MemoryChanged(const Rect* rect) override {
    // The memory copy wins here. Pending draws and pictures held in the window must reach their
    // own textures first, as the upload may replace just a part of them. The flag is cleared after
    // that, because those steps can set it.
    shared_->FlushDraws();
    SettleIfFront();
    if (InWindow()) shared_->impl->LeaveWindow();
    gpuNewer_ = false;
    if (shared_->alive && tex_) Upload(rect);
  }

  // Reads rectangle r of the GPU copy into the memory copy.
  void ReadBack(const Rect& r) {
    bool window = InWindow();
    shared_->impl->BindFbo(window ? 0 : fbo_);
    GLC(glPixelStorei)(GL_PACK_ALIGNMENT, 4);
    const PixelFormat& f = desc_.format;
    int bpp = f.BytesPerPixel();
    // Memory can be filled as it is when the pixels have GL_BGRA's layout, the rows have no
    // padding and the whole surface is wanted. From one of our framebuffers GL then writes
    // straight into it; from the window the rows still have to be turned over.
    bool raw = r == WholeRect() && Is32Argb(f) && desc_.pitch == desc_.width * 4;
    if (raw && !window) {
      GLC(glReadPixels)(0, 0, desc_.width, desc_.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels_.data());
      return;
    }
    // The window keeps its rows bottom-up.
    int glTop = window ? desc_.height - r.bottom : r.top;
    std::vector<uint32_t> tmp(static_cast<size_t>(r.Width()) * r.Height());
    GLC(glReadPixels)(r.left, glTop, r.Width(), r.Height(), GL_BGRA, GL_UNSIGNED_BYTE, tmp.data());
    const PixelConverter convert(formats::kA8R8G8B8, f);
    for (int y = 0; y < r.Height(); ++y) {
      uint8_t* row = pixels_.data() + static_cast<size_t>(r.top + y) * desc_.pitch;
      // For rows 10 to 20 of a window 480 high, glTop is 480 - 20 = 460, and tmp starts with the
      // lowest row. Screen row 10 is thus tmp's row 9, which is what y = 0 gives: 10 - 1 - 0.
      int from = window ? r.Height() - 1 - y : y;
      const uint32_t* src = tmp.data() + static_cast<size_t>(from) * r.Width();
      if (raw) {
        std::memcpy(row, src, static_cast<size_t>(r.Width()) * 4);
        continue;
      }
      convert.ConvertRow(reinterpret_cast<const uint8_t*>(src), row + r.left * bpp, r.Width());
    }
  }

  // Sends a rectangle of the memory copy to the texture, or all of it for null. On the way it
  // works out whether the texels are opaque, which later decides whether a draw with this texture
  // may skip blending.
  void Upload(const Rect* rect) {
    Rect r = rect ? *rect : WholeRect();
    if (r.Empty()) return;
    if (shared_->impl) {
      shared_->impl->BindTexture(tex_);
      // The texture bound for drawing has been replaced by this one. The next ApplyState has to
      // bind the right one again, even if no stage state changes.
      shared_->impl->dirtyStage = true;  // texture binding changed
    } else {
      GLC(glBindTexture)(GL_TEXTURE_2D, tex_);
    }
    const PixelFormat& f = desc_.format;
    // A whole upload says afresh whether all is opaque; a part can only take it away.
    const bool wasOpaque = opaque_ || r == WholeRect();
    GLC(glPixelStorei)(GL_UNPACK_ALIGNMENT, 4);
    if (Is32Argb(f) && desc_.pitch % 4 == 0) {
      opaque_ = !f.HasAlpha() || (wasOpaque && AllOpaque(r));
      // The row length, in texels, lets GL step over padding at the end of each memory row, so the
      // pixels need no copy. That is why the pitch must divide by 4. It goes back to 0 because the
      // other uploads pass tightly packed rows.
      GLC(glPixelStorei)(GL_UNPACK_ROW_LENGTH, desc_.pitch / 4);
      GLC(glTexSubImage2D)(GL_TEXTURE_2D, 0, r.left, r.top, r.Width(), r.Height(), GL_BGRA,
                      GL_UNSIGNED_BYTE,
                      pixels_.data() + static_cast<size_t>(r.top) * desc_.pitch + r.left * 4);
      GLC(glPixelStorei)(GL_UNPACK_ROW_LENGTH, 0);
      return;
    }
    // Other layouts go through a packed 32-bit copy of the rectangle. The converted alpha also
    // serves the opacity test, so formats with few alpha bits are judged by the values GL gets.
    std::vector<uint32_t> tmp(static_cast<size_t>(r.Width()) * r.Height());
    int bpp = f.BytesPerPixel();
    const PixelConverter convert(f, formats::kA8R8G8B8);
    for (int y = 0; y < r.Height(); ++y) {
      const uint8_t* row = pixels_.data() + static_cast<size_t>(r.top + y) * desc_.pitch;
      convert.ConvertRow(row + r.left * bpp, reinterpret_cast<uint8_t*>(tmp.data() + static_cast<size_t>(y) * r.Width()),
                         r.Width());
    }
    opaque_ = !f.HasAlpha() ||
              (wasOpaque && std::all_of(tmp.begin(), tmp.end(), [](uint32_t v) { return v >> 24 == 0xFF; }));
    GLC(glTexSubImage2D)(GL_TEXTURE_2D, 0, r.left, r.top, r.Width(), r.Height(), GL_BGRA,
                    GL_UNSIGNED_BYTE, tmp.data());
  }

  // Whether every 32-bit texel of rectangle r in memory has alpha 0xFF.
  bool AllOpaque(const Rect& r) const {
    for (int y = r.top; y < r.bottom; ++y) {
      const uint8_t* row = pixels_.data() + static_cast<size_t>(y) * desc_.pitch;
      // ANDs the alpha bytes of a row together: the result is 0xFF just when each of them is. The
      // test comes once a row, which keeps the inner loop plain and still stops early on most
      // see-through pictures.
      uint8_t all = 0xFF;
      for (int x = r.left; x < r.right; ++x) all &= row[x * 4 + 3];
      if (all != 0xFF) return false;
    }
    return true;
  }

  bool Foreign() const { return !shared_->OnGlThread(); }

  Result Lock(const Rect* rect, LockedRect* out) override {
    if (Foreign()) return Result::WasStillDrawing;
    return MemorySurface::Lock(rect, out);
  }
  Result Unlock() override {
    if (Foreign()) return Result::WasStillDrawing;
    return MemorySurface::Unlock();
  }
  Result Restore() override {
    if (Foreign()) return Result::WasStillDrawing;
    return MemorySurface::Restore();
  }

  Result RestoreDevice() override {
    if (!shared_->alive || !shared_->impl || !shared_->impl->open) return Result::SurfaceLost;
    return Result::Ok;
  }

  // Fills on the GPU where there is a framebuffer, by a clear limited with the scissor, and
  // otherwise in memory. The checks for a lost or locked surface are made here because the GPU
  // path does not go through MemorySurface's version.
  Result ColorFill(const Rect* rect, uint32_t value) override {
    if (Foreign()) return Result::WasStillDrawing;
    shared_->FlushDraws();
    if (!fbo_ || !shared_->alive) return MemorySurface::ColorFill(rect, value);
    if (lost_) return Result::SurfaceLost;
    if (locked_) return Result::SurfaceBusy;
    Rect r = rect ? *rect : WholeRect();
    if (!ValidRect(r)) return Result::InvalidArg;
    if (r.Empty()) return Result::Ok;
    GlDisplayDevice::Impl* impl = shared_->impl;
    SettleIfFront();
    bool window = InWindow();
    // Passes false even for a full fill: if the window still holds the only copy of the front
    // buffer's picture, that may have to be saved before the fill overwrites it.
    if (window) impl->WillWriteWindow(false);
    impl->BindFbo(window ? 0 : fbo_);
    float c[4];
    ArgbToFloats(UnpackArgb(desc_.format, value), c);
    if (r == WholeRect()) {
      GLC(glDisable)(GL_SCISSOR_TEST);
    } else {
      GLC(glEnable)(GL_SCISSOR_TEST);
      GLC(glScissor)(r.left, window ? desc_.height - r.bottom : r.top, r.Width(), r.Height());
    }
    GLC(glColorMask)(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLC(glClearColor)(c[0], c[1], c[2], c[3]);
    GLD(glClear)(GL_COLOR_BUFFER_BIT);
    impl->dirtyMatrices = true;  // scissor
    // Makes the next ApplyState set the viewport, scissor and matrices again, even for the vertex
    // class drawn last.
    impl->matrixClass = -1;
    GpuWritten();
    // The front buffer is what the user sees, so a fill of it goes to the window at once and does
    // not wait for a present.
    if (desc_.caps & kCapsPrimary) impl->ShowFront(this, true);
    return Result::Ok;
  }

  // Picks the cheapest way to copy: a present for a whole frame to the front buffer, a memory copy
  // where the GPU cannot do it, a framebuffer blit out of the window, or else a textured quad. A
  // source of another class, or none, is refused by the cast.
  Result Blt(const Rect* dstRect, IDeviceSurface* srcIf, const Rect* srcRect,
             BltFilter filter) override {
    if (Foreign()) return Result::WasStillDrawing;
    auto* src = dynamic_cast<GlSurface*>(srcIf);
    if (!src) return Result::InvalidArg;
    shared_->FlushDraws();
    Rect d, s;
    Result checked = CheckBlt(dstRect, *src, srcRect, d, s);
    if (checked != Result::Ok) return checked;
    if (d.Empty() || s.Empty()) return Result::Ok;
    GlDisplayDevice::Impl* impl = shared_->impl;
    // The GPU needs a framebuffer to draw to and a texture to read from, and they must be
    // different surfaces: sampling the texture being drawn into is undefined in GL. A copy within
    // one surface therefore goes through memory.
    bool gpu = fbo_ && src != this && shared_->alive && src->tex_;
    if (gpu && (desc_.caps & kCapsPrimary) && src->fbo_ && d == WholeRect() &&
        s == src->WholeRect() && d == s) {
      impl->Present(this, src, false, true);  // the windowed present of a whole frame
      return Result::Ok;
    }
    // Both surfaces need their own pixels from here on. Either may be the front buffer whose
    // picture exists only in the window.
    SettleIfFront();
    src->SettleIfFront();
    if (!gpu) {
      Result r = SoftwareCopy(d, src, s);
      if (Succeeded(r) && (desc_.caps & kCapsPrimary) && impl) impl->ShowFront(this, true);
      return r;
    }
    if (src->InWindow()) {
      if (d.Width() == s.Width() && d.Height() == s.Height()) {
        // Unscaled out of the window: a framebuffer blit, rows turned over.
        const GlFuncs& f = shared_->f;
        int h = src->desc_.height;
        GLC(f.BindFramebuffer)(GL_READ_FRAMEBUFFER, 0);
        GLC(f.BindFramebuffer)(GL_DRAW_FRAMEBUFFER, fbo_);
        GLC(glDisable)(GL_SCISSOR_TEST);
        // The source is counted from the window's bottom and the target's two y values are
        // swapped, which turns the rows over. With h = 480 and source rows 0 to 100, window rows
        // 380 to 480 are read, and the last of them, the top of the picture, lands on d.top.
        GLD(f.BlitFramebuffer)(s.left, h - s.bottom, s.right, h - s.top, d.left, d.bottom, d.right,
                          d.top, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        GLC(f.BindFramebuffer)(GL_FRAMEBUFFER, fbo_);
        impl->boundFbo = fbo_;
        impl->dirtyMatrices = true;  // scissor
        GpuWritten();
        if (desc_.caps & kCapsPrimary) impl->ShowFront(this, true);
        return Result::Ok;
      }
      // A scaled copy samples the source's texture, which is behind while its frame lives in the
      // window. The frame is moved out first, and the quad below can then read it.
      impl->LeaveWindow();
    }
    bool window = InWindow();
    if (window) impl->WillWriteWindow(false);
    impl->CopyQuad(window ? 0 : fbo_, desc_.width, desc_.height, d, src->tex_, src->desc_.width,
                   src->desc_.height, s, filter == BltFilter::Linear, window);
    // CopyQuad has set its own filter and wrapping on the source texture, so the recorded sampler
    // values no longer hold.
    src->ForgetSampler();
    GpuWritten();
    if (desc_.caps & kCapsPrimary) impl->ShowFront(this, true);
    return Result::Ok;
  }

  // An unscaled copy to a point: the target rectangle takes the source's size. The null test has
  // to come before the source is asked for its width and height.
  Result BltFast(int x, int y, IDeviceSurface* srcIf, const Rect* srcRect) override {
    if (!srcIf) return Result::InvalidArg;
    Rect s = srcRect ? *srcRect : Rect{0, 0, srcIf->Width(), srcIf->Height()};
    Rect d{x, y, x + s.Width(), y + s.Height()};
    return Blt(&d, srcIf, &s, BltFilter::Point);
  }

  Result CopyConverted(const Rect& d, IDeviceSurface* src, const Rect& s) override {
    return Blt(&d, src, &s, BltFilter::Point);
  }

  // The back buffer's pixels are copied to the front, not exchanged with it, so the back buffer
  // still holds the frame afterwards. This present is paced and does not take over the window,
  // unlike the windowed one that Blt makes.
  Result Flip() override {
    if (Foreign()) return Result::WasStillDrawing;
    if (!(desc_.caps & kCapsPrimary) || !backBuffer_) return Result::InvalidArg;
    if (lost_ || backBuffer_->IsLost() != Result::Ok) return Result::SurfaceLost;
    if (!shared_->alive || !shared_->impl) return Result::SurfaceLost;
    shared_->FlushDraws();
    shared_->impl->Present(this, static_cast<GlSurface*>(backBuffer_.get()), true);
    return Result::Ok;
  }

  // The renderbuffer gets this surface's own size and is given new storage at each attach. It is
  // also taken out of the framebuffer again, so that EnsureDepth decides anew when drawing needs
  // it. A clear kept for the earlier buffer is dropped with it.
  Result AttachZBuffer(SurfacePtr z) override {
    if (Foreign()) return Result::WasStillDrawing;
    shared_->FlushDraws();
    Result r = MemorySurface::AttachZBuffer(z);
    if (Failed(r) || !fbo_ || !shared_->alive) return r;
    const GlFuncs& f = shared_->f;
    if (!depth_) GLC(f.GenRenderbuffers)(1, &depth_);
    GLC(f.BindRenderbuffer)(GL_RENDERBUFFER, depth_);
    GLC(f.RenderbufferStorage)(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, desc_.width, desc_.height);
    if (depthAttached_) {
      shared_->impl->BindFbo(fbo_);
      GLC(f.FramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
      depthAttached_ = false;
    }
    depthClearPending_ = false;
    return GLC(glGetError)() == GL_OUT_OF_MEMORY ? Result::OutOfVideoMemory : Result::Ok;
  }

  // The depth buffer joins the framebuffer on the first draw that tests or writes depth (the
  // software renderer draws faster without one); a whole clear before then is kept for it.
  bool DepthAttached() const { return depthAttached_; }
  bool HasDepth() const { return depth_ != 0; }
  // Remembers a clear of the whole depth buffer without touching GL. A later one before the buffer
  // is attached just replaces the value, as two real clears would.
  void DeferDepthClear(float z) {
    depthClearPending_ = true;
    depthClearValue_ = z;
  }
  // Must run before the draw's state is applied, since it binds a framebuffer and changes the
  // depth mask and scissor. The kept clear is carried out here with the scissor off and depth
  // writes on, because GL limits clears by both.
  void EnsureDepth() {
    if (!depth_ || depthAttached_ || !shared_->alive) return;
    GlDisplayDevice::Impl* impl = shared_->impl;
    if (InWindow()) impl->LeaveWindow();  // the window has no depth buffer
    impl->BindFbo(fbo_);
    GLC(shared_->f.FramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                       depth_);
    depthAttached_ = true;
    if (depthClearPending_) {
      depthClearPending_ = false;
      GLC(glDisable)(GL_SCISSOR_TEST);
      GLC(glDepthMask)(GL_TRUE);
      GLC(glClearDepth)(depthClearValue_);
      GLD(glClear)(GL_DEPTH_BUFFER_BIT);
    }
    impl->dirtyRender = true;    // depth mask
    impl->dirtyMatrices = true;  // scissor
  }

  // The renderbuffer is taken out of the framebuffer before it is deleted, and any kept clear is
  // forgotten, so a depth surface attached later starts afresh.
  Result DetachZBuffer() override {
    if (Foreign()) return Result::WasStillDrawing;
    shared_->FlushDraws();
    Result r = MemorySurface::DetachZBuffer();
    if (depth_ && shared_->alive) {
      if (depthAttached_) {
        shared_->impl->BindFbo(fbo_);
        GLC(shared_->f.FramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                           0);
      }
      GLC(shared_->f.DeleteRenderbuffers)(1, &depth_);
      depth_ = 0;
    }
    depthAttached_ = depthClearPending_ = false;
    return r;
  }

 private:
  std::shared_ptr<GlShared> shared_;
  uint32_t bytes_;
  GLuint tex_ = 0, fbo_ = 0, depth_ = 0;
  // True when the GPU's pixels are ahead of the memory copy. Draws, clears and copies on the GPU
  // set it; a whole read-back or a change of the memory copy clears it.
  bool gpuNewer_ = false;
  bool opaque_ = false;
  bool depthAttached_ = false, depthClearPending_ = false;
  float depthClearValue_ = 1.0f;
  GLint mag_ = -1, min_ = -1, wrapS_ = -1, wrapT_ = -1;
};

// ---------------------------------------------------------------------------------------------

void GlDisplayDevice::Impl::CopyQuad(GLuint dstFbo, int dstW, int dstH, const Rect& d,
                                     GLuint srcTex, int srcW, int srcH, const Rect& s,
                                     bool linear, bool flipToWindow) {
  // Calls GL directly without consulting the recorded state, hence the MarkAllDirty at the end.
  // The caller still has to reset the source's sampler record and note that the target was
  // written, as this function knows only GL names and not the surfaces.
  UseFixedFunction();
  BindFbo(dstFbo);
  GLC(glViewport)(0, 0, dstW, dstH);
  GLC(glDisable)(GL_SCISSOR_TEST);
  GLC(glDisable)(GL_BLEND);
  GLC(glDisable)(GL_ALPHA_TEST);
  GLC(glDisable)(GL_DEPTH_TEST);
  GLC(glDisable)(GL_CULL_FACE);
  GLC(glDisable)(GL_LIGHTING);
  GLC(glDisable)(GL_COLOR_SUM);
  GLC(glColorMask)(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  GLC(glMatrixMode)(GL_PROJECTION);
  GLC(glLoadIdentity)();
  // The two projections differ only in the direction of y. The same corner coordinates, counted
  // from the top, then suit both the window and our framebuffers, and the texture coordinates need
  // no change either.
  if (flipToWindow)
    GLC(glOrtho)(0, dstW, dstH, 0, -1, 1);  // window framebuffer: row 0 at the bottom
  else
    GLC(glOrtho)(0, dstW, 0, dstH, -1, 1);  // our framebuffers: row 0 is the top row
  GLC(glMatrixMode)(GL_MODELVIEW);
  GLC(glLoadIdentity)();
  GLC(glEnable)(GL_TEXTURE_2D);
  GLC(glBindTexture)(GL_TEXTURE_2D, srcTex);
  GLint filt = linear ? GL_LINEAR : GL_NEAREST;
  GLC(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filt);
  GLC(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filt);
  GLC(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  GLC(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The texel replaces the fragment's colour, so neither the current colour nor the combiner set
  // up for the program's own draws can tint the copy.
  GLC(glTexEnvi)(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  float u0 = float(s.left) / srcW, u1 = float(s.right) / srcW;
  float v0 = float(s.top) / srcH, v1 = float(s.bottom) / srcH;
  GLC(glDisableClientState)(GL_COLOR_ARRAY);
  GLC(glDisableClientState)(GL_NORMAL_ARRAY);
  GLC(glDisableClientState)(GL_SECONDARY_COLOR_ARRAY);
  GLC(glDisableClientState)(GL_VERTEX_ARRAY);
  GLC(glDisableClientState)(GL_TEXTURE_COORD_ARRAY);
  GLC(glColor4f)(1, 1, 1, 1);
  GLD(glBegin)(GL_TRIANGLE_FAN);
  GLC(glTexCoord2f)(u0, v0);
  GLC(glVertex2f)(float(d.left), float(d.top));
  GLC(glTexCoord2f)(u1, v0);
  GLC(glVertex2f)(float(d.right), float(d.top));
  GLC(glTexCoord2f)(u1, v1);
  GLC(glVertex2f)(float(d.right), float(d.bottom));
  GLC(glTexCoord2f)(u0, v1);
  GLC(glVertex2f)(float(d.left), float(d.bottom));
  GLC(glEnd)();
  MarkAllDirty();
}

void GlDisplayDevice::Impl::Present(GlSurface* front, GlSurface* back, bool vsync,
                                    bool windowed) {
  if (back->InWindow()) {
    if (windowed && CanDrawIntoWindow(front, back)) {
      // The frame is in the window already: the front buffer is its picture now.
      frontInWindow = true;
      windowFront = front;
      windowWritten = false;
      Swap(vsync);
      return;
    }
    // The back buffer is in the window, but this present cannot use that, because it is not
    // windowed or the surfaces no longer fit. The frame is moved to its own framebuffer, from
    // where the copy below reads it.
    LeaveWindow();
  }
  Rect all{0, 0, front->Width(), front->Height()};
  Rect ball{0, 0, back->Width(), back->Height()};
  if (all == ball) {
    // Same size: a plain framebuffer-to-texture copy.
    BindFbo(back->Fbo());
    BindTexture(front->Texture());
    // Copies from the framebuffer just bound, the back buffer's, into the texture just bound, the
    // front's. Both keep the top row first, so nothing is turned over.
    GLD(glCopyTexSubImage2D)(GL_TEXTURE_2D, 0, 0, 0, 0, 0, all.right, all.bottom);
    dirtyStage = true;
  } else {
    CopyQuad(front->Fbo(), front->Width(), front->Height(), all, back->Texture(), back->Width(),
             back->Height(), ball, false, false);
    back->ForgetSampler();
  }
  front->GpuWritten();
  ShowFront(front, true, vsync);
  // The window now shows the frame the back buffer holds: the next frames may be drawn there.
  if (windowed && CanDrawIntoWindow(front, back) && --windowRest <= 0) {
    // The count falls only on presents that pass both other tests. After LeaveWindow has set it to
    // 8, seven qualifying presents bring it to 1 and the eighth arrives here.
    windowRest = 0;
    // ShowFront has just put this very frame in the window, so the back buffer can move there
    // without a copy. The front buffer has its own pixels at this point, and frontInWindow stays
    // false until the next present.
    windowBack = back;
    windowWritten = false;
  }
}

bool GlDisplayDevice::Impl::CanDrawIntoWindow(GlSurface* front, GlSurface* back) {
  // The blit is needed to get pixels out again. A back buffer with depth or alpha cannot live in a
  // window that has neither, and a locked surface is about to be changed in memory. The sizes must
  // match exactly, since a frame in the window is shown unscaled.
  if (!options.drawIntoWindow || !windowKeepsPixels || !shared->f.BlitFramebuffer) return false;
  if (!back->Fbo() || !front->Fbo() || back->DepthAttached() ||
      back->Desc().format.HasAlpha() || back->IsLocked() || front->IsLocked())
    return false;
  if (back->Width() != front->Width() || back->Height() != front->Height()) return false;
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  return dw == front->Width() && dh == front->Height();
}

void GlDisplayDevice::Impl::CopyWindowTo(GlSurface* s) {
  int w = s->Width(), h = s->Height();
  GLC(shared->f.BindFramebuffer)(GL_READ_FRAMEBUFFER, 0);
  GLC(shared->f.BindFramebuffer)(GL_DRAW_FRAMEBUFFER, s->Fbo());
  GLC(glDisable)(GL_SCISSOR_TEST);
  GLD(shared->f.BlitFramebuffer)(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Read and draw had separate framebuffers for the blit. Binding both to one again makes the
  // single value in boundFbo true; without it a later read could still come from the window.
  GLC(shared->f.BindFramebuffer)(GL_FRAMEBUFFER, s->Fbo());
  boundFbo = s->Fbo();
  dirtyMatrices = true;  // scissor
}

void GlDisplayDevice::Impl::SettleFront() {
  if (!frontInWindow) return;
  // Cleared before the flush: a queued draw asks WillWriteWindow, which would otherwise come back
  // into this function.
  frontInWindow = false;
  GlSurface* front = windowFront;
  windowFront = nullptr;
  if (!front) return;
  shared->FlushDraws();
  CopyWindowTo(front);
  front->GpuWritten();
}

// The queue runs while the back buffer still counts as being in the window, so its draws join the
// rest of the frame there. The front buffer is settled next, from the same pixels, and windowBack
// is cleared only once the frame has been copied.
void GlDisplayDevice::Impl::LeaveWindow() {
  if (!windowBack) return;
  shared->FlushDraws();
  SettleFront();
  GlSurface* back = windowBack;
  CopyWindowTo(back);
  windowBack = nullptr;
  windowRest = kWindowRest;
  dirtyRender = dirtyMatrices = true;
}

void GlDisplayDevice::Impl::WillWriteWindow(bool replacesAll) {
  // Inside a scene the next frame is being drawn: the window shows it as it grows (it keeps
  // its pixels), and the front buffer's picture is what the window shows, as it is between
  // frames. Only a write between scenes keeps the presented picture apart.
  if (frontInWindow && !windowWritten && !replacesAll && !inScene) SettleFront();
  // From now on the window no longer shows just the presented frame. ReadPresentedWindow then
  // draws the front buffer again, and further writes in this frame do not try to save it a second
  // time.
  windowWritten = true;
}

void GlDisplayDevice::Impl::Swap(bool vsync) {
  // The frame goes to the renderer now and is waited for: a swap of a surface that is no
  // window (an off-screen one) flushes nothing, and a frame drawn into the window is read back
  // by nothing, so that nothing else waits for it. Frames queued in the renderer hold its
  // memory, and the draws of the frames after them would pile up behind.
  const GlFuncs& f = shared->f;
  if (f.fences) {
    GLsync done = GLC(f.FenceSync)(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The flush bit sends the fence itself to the renderer; without it the wait could last the
    // full time for a command still held back. After kFrameWaitNs, one second, the present goes on
    // whether or not the frame is done.
    GLC(f.ClientWaitSync)(done, GL_SYNC_FLUSH_COMMANDS_BIT, kFrameWaitNs);
    GLC(f.DeleteSync)(done);
  } else {
    GLC(glFinish)();
  }
  if (!options.swapOnPresent) return;
  // A wait for the vertical blank before this present becomes a paced swap: the display's
  // (swap interval 1) while its swaps wait, else the pacer's own wait.
  bool paced = vsync || vblankRequested;
  vblankRequested = false;
  int interval = paced ? pacer.SwapInterval() : 0;
  // The interval is sent on a change alone. swapInterval starts at -1, so the first swap sends one
  // in any case. A refusal still counts as sent, because the pacer then turns to sleeping and the
  // next paced swap asks for 0.
  if (interval != swapInterval) {
    bool taken = SDL_GL_SetSwapInterval(interval) == 0 && SDL_GL_GetSwapInterval() == interval;
    swapInterval = interval;
    if (interval == 1) pacer.IntervalSet(taken);
  }
  if (!paced) {
    SDL_GL_SwapWindow(window);
    return;
  }
  using Clock = std::chrono::steady_clock;
  auto seconds = [] { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); };
  // In display mode the wait is 0 and the swap itself holds the rate. In sleep mode the last slot
  // decides: after one at 10.000 s, a swap ready at 10.005 s gets the slot 10.0167 s and sleeps
  // about 11.7 ms. The time is taken again after the swap, as the pacer measures from end to end.
  double wait = pacer.WaitBeforeSwap(seconds());
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  SDL_GL_SwapWindow(window);
  pacer.Swapped(seconds());
}

PictureFit GlDisplayDevice::Impl::FitFor(const GlSurface* front) const {
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  return PictureFit::Make(front->Width(), front->Height(), ww, wh, dw, dh);
}

void GlDisplayDevice::Impl::ShowFront(GlSurface* front, bool swap, bool vsync) {
  // The front buffer's pixels go into the window: the back buffer cannot stay there.
  front->SettleIfFront();
  LeaveWindow();
  // Scaled to the window with the aspect kept, centred; black bars around.
  PictureFit fit = FitFor(front);
  // With no valid place for the picture nothing is drawn, and the swap is left out too.
  if (!fit.Valid()) return;
  int dw = fit.drawableWidth, dh = fit.drawableHeight;
  Rect d = fit.drawn;
  int w = d.Width(), h = d.Height(), x = d.left, y = d.top;
  BindFbo(0);
  // Only a picture smaller than the window leaves bars to paint. One that fills it overwrites each
  // pixel, so the clear would be wasted.
  if (w != dw || h != dh) {
    GLC(glDisable)(GL_SCISSOR_TEST);
    GLC(glViewport)(0, 0, dw, dh);
    GLC(glClearColor)(0, 0, 0, 1);
    GLD(glClear)(GL_COLOR_BUFFER_BIT);
  }
  bool exact = w == front->Width() && h == front->Height();
  if (exact && shared->f.BlitFramebuffer && front->Fbo()) {
    // Unscaled: a framebuffer blit (rows turned over for the window), cheaper than a quad.
    GLC(shared->f.BindFramebuffer)(GL_READ_FRAMEBUFFER, front->Fbo());
    GLC(shared->f.BindFramebuffer)(GL_DRAW_FRAMEBUFFER, 0);
    GLC(glDisable)(GL_SCISSOR_TEST);
    // The target's y runs downwards, which turns the rows over. In a window 600 high with the
    // picture at y = 60 and 480 rows, it goes from 540 to 60, and the front buffer's top row ends
    // just below 540.
    GLD(shared->f.BlitFramebuffer)(0, 0, w, h, x, dh - y, x + w, dh - y - h, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
    GLC(shared->f.BindFramebuffer)(GL_FRAMEBUFFER, 0);
    boundFbo = 0;
    dirtyMatrices = true;  // scissor
  } else {
    // A picture that changes size is filtered linearly. One drawn at its own size comes here only
    // without the blit, and takes the nearest texel to stay exact.
    CopyQuad(0, dw, dh, d, front->Texture(), front->Width(), front->Height(),
             Rect{0, 0, front->Width(), front->Height()}, !exact, true);
    front->ForgetSampler();
  }
  if (swap) Swap(vsync);
}

// Brings GL in line with the recorded state, sending what has changed. The order matters: the
// framebuffer comes first, the render states reset the lighting and colour sum records tested
// after them, and the program is chosen last because it depends on the stage, the lighting, the
// colour sum and the matrices.
void GlDisplayDevice::Impl::ApplyState(VertexFormat format) {
  auto* rt = static_cast<GlSurface*>(renderTarget.get());
  // The window keeps its rows bottom-up: drawing there turns y over (clip space, viewport,
  // scissor, and so the winding), which puts every fragment where our framebuffers get it.
  bool flip = rt->InWindow();
  // A move between the window and a framebuffer turns the winding and the matrices over though no
  // state was set, so this is what notices it.
  if (flip != windowFlipApplied) {
    windowFlipApplied = flip;
    dirtyRender = dirtyMatrices = true;
  }
  BindFbo(rt->DrawFbo());
  auto R = [&](RenderState s) { return rs[static_cast<int>(s)]; };
  auto T = [&](StageState s) { return ts[static_cast<int>(s)]; };
  if (dirtyRender) {
    dirtyRender = false;
    if (R(RenderState::ZEnable)) GLC(glEnable)(GL_DEPTH_TEST); else GLC(glDisable)(GL_DEPTH_TEST);
    GLC(glDepthFunc)(GL_LEQUAL);
    GLC(glDepthMask)(R(RenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    GLC(glBlendFunc)(BlendFactor(R(RenderState::SrcBlend)), BlendFactor(R(RenderState::DestBlend)));
    if (AlphaTestMatters()) GLC(glEnable)(GL_ALPHA_TEST); else GLC(glDisable)(GL_ALPHA_TEST);
    GLC(glAlphaFunc)(CompareFunc(R(RenderState::AlphaFunc)),
                std::min(255u, R(RenderState::AlphaRef)) / 255.0f);
    // Our framebuffers keep screen rows top-down, so Direct3D's clockwise is GL's
    // counter-clockwise (and clockwise again in the window).
    GLenum front = flip ? GL_CW : GL_CCW;
    // glFrontFace names Direct3D's clockwise triangles as front faces. Culling clockwise ones is
    // then culling the front, and culling the others is culling the back, both in the window and
    // outside it.
    switch (R(RenderState::CullMode)) {
      case kCullCw: GLC(glEnable)(GL_CULL_FACE); GLC(glFrontFace)(front); GLC(glCullFace)(GL_FRONT); break;
      case kCullCcw: GLC(glEnable)(GL_CULL_FACE); GLC(glFrontFace)(front); GLC(glCullFace)(GL_BACK); break;
      default: GLC(glDisable)(GL_CULL_FACE); break;
    }
    GLC(glShadeModel)(R(RenderState::ShadeMode) == kShadeFlat ? GL_FLAT : GL_SMOOTH);
    if (R(RenderState::NormalizeNormals)) GLC(glEnable)(GL_NORMALIZE); else GLC(glDisable)(GL_NORMALIZE);
    float amb[4];
    ArgbToFloats(R(RenderState::Ambient), amb);
    GLC(glLightModelfv)(GL_LIGHT_MODEL_AMBIENT, amb);
    float tf[4];
    ArgbToFloats(R(RenderState::TextureFactor), tf);
    GLC(glTexEnvfv)(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, tf);
    GLC(glColorMask)(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    lighting = colorSum = -1;
  }
  if (dirtyMaterial) {
    dirtyMaterial = false;
    const float d[4] = {material.diffuse.r, material.diffuse.g, material.diffuse.b,
                        material.diffuse.a};
    const float a[4] = {material.ambient.r, material.ambient.g, material.ambient.b,
                        material.ambient.a};
    const float s[4] = {material.specular.r, material.specular.g, material.specular.b,
                        material.specular.a};
    const float e[4] = {material.emissive.r, material.emissive.g, material.emissive.b,
                        material.emissive.a};
    GLC(glMaterialfv)(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
    GLC(glMaterialfv)(GL_FRONT_AND_BACK, GL_AMBIENT, a);
    GLC(glMaterialfv)(GL_FRONT_AND_BACK, GL_SPECULAR, s);
    GLC(glMaterialfv)(GL_FRONT_AND_BACK, GL_EMISSION, e);
    // GL accepts a shininess of 0 to 128 and rejects other values, which would leave the earlier
    // material's in force. The power is therefore brought into that range.
    GLC(glMaterialf)(GL_FRONT_AND_BACK, GL_SHININESS, std::min(128.0f, std::max(0.0f, material.power)));
  }
  // Only unlit vertices carry a normal to light with; the other formats bring finished colours.
  // The format can change between draws without a state change, so this is compared on each call
  // and not under a dirty flag.
  int wantLighting = (R(RenderState::Lighting) && format == VertexFormat::Unlit) ? 1 : 0;
  if (wantLighting != lighting) {
    lighting = wantLighting;
    if (lighting) GLC(glEnable)(GL_LIGHTING); else GLC(glDisable)(GL_LIGHTING);
  }
  // Adds the vertices' specular colour after texturing. Unlit vertices have no such colour, so it
  // stays off for them.
  int wantSum = (R(RenderState::SpecularEnable) && format != VertexFormat::Unlit) ? 1 : 0;
  if (wantSum != colorSum) {
    colorSum = wantSum;
    if (colorSum) GLC(glEnable)(GL_COLOR_SUM); else GLC(glDisable)(GL_COLOR_SUM);
  }
  if (dirtyStage) {
    dirtyStage = false;
    if (textureOn != 1) {
      GLC(glEnable)(GL_TEXTURE_2D);
      textureOn = 1;
    }
    // Texturing stays on even without a texture. The white texel counts as 1 in a product, so the
    // same combiner set-up and shader serve both cases.
    BindTexture(texture ? texture->Texture() : white);
    const uint32_t combine[6] = {T(StageState::ColorOp), T(StageState::ColorArg1),
                                 T(StageState::ColorArg2), T(StageState::AlphaOp),
                                 T(StageState::AlphaArg1), T(StageState::AlphaArg2)};
    // A change of texture or filter also raises dirtyStage. Comparing the six values avoids
    // sending the whole combiner again for those, and stageModulates, worked out from the same
    // six, stays right as well.
    const bool combineChanged =
        !combineKnown || std::memcmp(combine, combineSent, sizeof(combine)) != 0;
    if (combineChanged) {
    combineKnown = true;
    std::memcpy(combineSent, combine, sizeof(combine));
    GLC(glTexEnvi)(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    auto source = [](uint32_t arg) -> GLint {
      switch (arg & 0x0F) {
        case kArgTexture: return GL_TEXTURE;
        case kArgTFactor: return GL_CONSTANT;
        default: return GL_PRIMARY_COLOR;  // diffuse; current and specular on stage 0
      }
    };
    auto rgbOperand = [](uint32_t arg) -> GLint {
      bool comp = arg & kArgComplement, alpha = arg & kArgAlphaReplicate;
      if (alpha) return comp ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
      return comp ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    };
    auto alphaOperand = [](uint32_t arg) -> GLint {
      return (arg & kArgComplement) ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    };
    // Sets up the colour or the alpha half of the combiner. GL_REPLACE reads source 0 alone, so
    // selecting the second argument moves it into the first place, and a disabled stage puts the
    // diffuse colour there. The doubled and quadrupled products are a plain modulate with a scale;
    // unlisted operations become a plain modulate.
    auto setup = [&](bool rgb, uint32_t op, uint32_t a1, uint32_t a2) {
      GLenum combine = rgb ? GL_COMBINE_RGB : GL_COMBINE_ALPHA;
      GLenum src0 = rgb ? GL_SRC0_RGB : GL_SRC0_ALPHA, src1 = rgb ? GL_SRC1_RGB : GL_SRC1_ALPHA;
      GLenum op0 = rgb ? GL_OPERAND0_RGB : GL_OPERAND0_ALPHA;
      GLenum op1 = rgb ? GL_OPERAND1_RGB : GL_OPERAND1_ALPHA;
      GLenum scale = rgb ? GL_RGB_SCALE : GL_ALPHA_SCALE;
      // The unary plus turns each lambda into a function pointer. Without it the two have
      // different types and the conditional expression would not compile.
      auto operand = rgb ? +rgbOperand : +alphaOperand;
      GLint mode = GL_MODULATE;
      float sc = 1.0f;
      switch (op) {
        case kOpDisable: mode = GL_REPLACE; a1 = kArgDiffuse; break;
        case kOpSelectArg1: mode = GL_REPLACE; break;
        case kOpSelectArg2: mode = GL_REPLACE; a1 = a2; break;
        case kOpModulate2x: sc = 2; break;
        case kOpModulate4x: sc = 4; break;
        case kOpAdd: mode = GL_ADD; break;
        case kOpAddSigned: mode = GL_ADD_SIGNED; break;
        case kOpSubtract: mode = GL_SUBTRACT; break;
        default: break;
      }
      GLC(glTexEnvi)(GL_TEXTURE_ENV, combine, mode);
      GLC(glTexEnvi)(GL_TEXTURE_ENV, src0, source(a1));
      GLC(glTexEnvi)(GL_TEXTURE_ENV, op0, operand(a1));
      GLC(glTexEnvi)(GL_TEXTURE_ENV, src1, source(a2));
      GLC(glTexEnvi)(GL_TEXTURE_ENV, op1, operand(a2));
      GLC(glTexEnvf)(GL_TEXTURE_ENV, scale, sc);
    };
    setup(true, T(StageState::ColorOp), T(StageState::ColorArg1), T(StageState::ColorArg2));
    setup(false, T(StageState::AlphaOp), T(StageState::AlphaArg1), T(StageState::AlphaArg2));
    auto textureTimesDiffuse = [](uint32_t op, uint32_t a1, uint32_t a2) {
      auto diffuse = [](uint32_t a) { return a == kArgDiffuse || a == kArgCurrent; };
      return op == kOpModulate &&
             ((a1 == kArgTexture && diffuse(a2)) || (a2 == kArgTexture && diffuse(a1)));
    };
    stageModulates =
        textureTimesDiffuse(T(StageState::ColorOp), T(StageState::ColorArg1),
                            T(StageState::ColorArg2)) &&
        textureTimesDiffuse(T(StageState::AlphaOp), T(StageState::AlphaArg1),
                            T(StageState::AlphaArg2));
    }
    // Filters and wrapping belong to the texture object in GL, but to the stage here. They are
    // therefore passed to whichever texture is now bound, and its own record skips those it
    // already has.
    if (texture) {
      GLint mag = T(StageState::MagFilter) == kFilterLinear ? GL_LINEAR : GL_NEAREST;
      bool minLinear = T(StageState::MinFilter) == kFilterLinear;
      GLint min = minLinear ? GL_LINEAR : GL_NEAREST;
      switch (T(StageState::MipFilter)) {
        case kMipPoint: min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
          break;
        case kMipLinear: min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
          break;
        default: break;
      }
      auto wrap = [](uint32_t a) -> GLint {
        return a == kAddressWrap ? GL_REPEAT : a == kAddressMirror ? GL_MIRRORED_REPEAT
                                                                   : GL_CLAMP_TO_EDGE;
      };
      texture->ApplySampler(mag, min, wrap(T(StageState::AddressU)),
                            wrap(T(StageState::AddressV)));
    }
  }
  int cls = format == VertexFormat::Transformed ? 1 : 0;
  if (dirtyMatrices || cls != matrixClass) {
    dirtyMatrices = false;
    matrixClass = cls;
    int W = rt->Width(), H = rt->Height();
    // In the window the viewport is counted from the bottom: on a target 480 high, one at y = 0
    // with 100 rows starts at 480 - 0 - 100 = 380.
    int vy = flip ? H - viewport.y - viewport.height : viewport.y;
    float ys = flip ? -1.0f : 1.0f;
    if (viewport.x == 0 && viewport.y == 0 && viewport.width == W && viewport.height == H) {
      GLC(glDisable)(GL_SCISSOR_TEST);
    } else {
      GLC(glEnable)(GL_SCISSOR_TEST);
      GLC(glScissor)(viewport.x, vy, viewport.width, viewport.height);
    }
    GLC(glMatrixMode)(GL_PROJECTION);
    if (cls == 1) {
      // Screen coordinates straight to the target, pixel centres at integers.
      GLC(glViewport)(0, 0, W, H);
      GLC(glDepthRange)(0, 1);
      // Stored by columns, as GL reads it. On a target 640 wide, x = 0 becomes -1 + 1 / 640, which
      // the viewport turns into 0.5, the centre of the first pixel. Depth goes from 0..1 to -1..1,
      // and glDepthRange brings it back to 0..1.
      const float m[16] = {2.0f / W, 0, 0, 0,  0, ys * (2.0f / H), 0, 0,  0, 0, 2, 0,
                           -1 + 1.0f / W, ys * (-1 + 1.0f / H), -1, 1};
      GLC(glLoadMatrixf)(m);
      GLC(glMatrixMode)(GL_MODELVIEW);
      GLC(glLoadIdentity)();
    } else {
      GLC(glViewport)(viewport.x, vy, viewport.width, viewport.height);
      GLC(glDepthRange)(viewport.minZ, viewport.maxZ);
      // Direct3D clip space to GL's: y mirrored (rows are stored top-down), z from [0, 1] to
      // [-1, 1], and half a pixel right and down so that pixel centres sit at integers.
      const float f[16] = {1, 0, 0, 0,  0, -ys, 0, 0,  0, 0, 2, 0,
                           1.0f / viewport.width, ys * (1.0f / viewport.height), -1, 1};
      // The shift of 1 / width is half a pixel, since clip space is 2 wide. It stands in the
      // column that multiplies w, so it is still half a pixel after the division by w. The
      // transforms are loaded as they are: row vectors stored by rows have the same layout as GL's
      // column vectors stored by columns.
      GLC(glLoadMatrixf)(f);
      GLC(glMultMatrixf)(transforms[static_cast<int>(TransformType::Projection)].m);
      GLC(glMatrixMode)(GL_MODELVIEW);
      // World comes first and then view, the order for row vectors. GL lights in the space after
      // this matrix, so the projection is kept out of it.
      Matrix wv = Multiply(transforms[static_cast<int>(TransformType::World)],
                           transforms[static_cast<int>(TransformType::View)]);
      GLC(glLoadMatrixf)(wv.m);
    }
    // Screen-space vertices and affine transforms leave w at 1.
    auto affine = [](const Matrix& m) {
      // These four elements make up the resulting w: three factors for x, y and z and one
      // constant. With 0, 0, 0 and 1 any vertex with w = 1 keeps it, and so does a product of such
      // matrices.
      return m.m[3] == 0 && m.m[7] == 0 && m.m[11] == 0 && m.m[15] == 1;
    };
    affineW = cls == 1 || (affine(transforms[static_cast<int>(TransformType::Projection)]) &&
                           affine(transforms[static_cast<int>(TransformType::World)]) &&
                           affine(transforms[static_cast<int>(TransformType::View)]));
  }
  GLint program = 0;
  // The programs do neither lighting nor the specular sum, so a draw that needs either stays on
  // the fixed function. Flat shading takes the general program. If that was not made, its name is
  // 0, which is the fixed function again.
  if (stageModulates && !lighting && !colorSum) {
    bool smooth = rs[static_cast<int>(RenderState::ShadeMode)] != kShadeFlat;
    program = affineW && smooth && affineProgram ? affineProgram : modulateProgram;
  }
  if (program != programOn) {
    if (shared->f.shaders) GLC(shared->f.UseProgram)(program);
    programOn = program;
  }
}

// Checks the draw, then tries the cheapest way to get its pixels: none at all, a clear, the queue,
// and last a draw of its own. The tests of device, target and scene come before the vertices are
// looked at.
Result GlDisplayDevice::Impl::Draw(Primitive type, VertexFormat format, const void* vertices,
                                   uint32_t count, const uint16_t* indices, uint32_t indexCount) {
  if (!shared->OnGlThread()) return Result::WasStillDrawing;
  if (!hasDevice || !renderTarget) return Result::InvalidArg;
  if (!vertices) return Result::InvalidArg;
  if (!inScene) return Result::SceneNotInScene;
  if (renderTarget->IsLost() != Result::Ok) return Result::SurfaceLost;
  if (count == 0) return Result::Ok;
  if (indices) {
    // An index beyond the vertices would make GL, or the copy into the queue, use data past the
    // end of the caller's array. One bad index refuses the whole draw.
    for (uint32_t i = 0; i < indexCount; ++i)
      if (indices[i] >= count) return Result::InvalidArg;
  }
  const auto* p = static_cast<const uint8_t*>(vertices);
  if (LeavesTargetAlone(format, p, count)) return Result::Ok;
  if (options.clearQuads && type == Primitive::TriangleFan && count == 4 && !indices && !texture &&
      format != VertexFormat::Unlit && TryClear(format, p))
    return Result::Ok;
  // A queued draw has not run yet, so what is returned is the error of an earlier batch, handed
  // over once and then cleared.
  if (options.batchDraws && Queue(type, format, p, count, indices, indexCount)) {
    Result r = batchError;
    batchError = Result::Ok;
    return r;
  }
  // This primitive cannot be queued. The triangles before it must reach the target first, or they
  // would cover it instead of lying under it.
  Flush();
  Result queued = batchError;
  batchError = Result::Ok;
  Result r = indices ? DrawArrays(PrimitiveMode(type), format, p, count, GL_UNSIGNED_SHORT,
                                  indices, indexCount)
                     : DrawArrays(PrimitiveMode(type), format, p, count, 0, nullptr, 0);
  return queued != Result::Ok ? queued : r;
}

// Appends a triangle list or fan to the queue, its triangles in the order and with the first
// vertex GL gives them when drawn on their own. False for other primitives.
bool GlDisplayDevice::Impl::Queue(Primitive type, VertexFormat format, const uint8_t* vertices,
                                  uint32_t count, const uint16_t* indices, uint32_t indexCount) {
  if (type != Primitive::TriangleFan && type != Primitive::TriangleList) return false;
  uint32_t n = indices ? indexCount : count;
  // A fan of 4 vertices gives 4 - 2 = 2 triangles. A list of 7 gives 7 / 3 = 2, and the vertex
  // left over is ignored. The test for 3 keeps the unsigned subtraction from wrapping for a short
  // fan.
  uint32_t triangles = type == Primitive::TriangleFan ? (n >= 3 ? n - 2 : 0) : n / 3;
  constexpr uint32_t kMaxVertices = 16384;
  if (count > kMaxVertices) return false;
  if (triangles == 0) return true;  // nothing to draw, as GL would
  // Done when the draw is queued and not just when it runs: a draw between scenes must save the
  // front buffer's picture from the window now, while the queue holds nothing that could overwrite
  // it.
  if (static_cast<GlSurface*>(renderTarget.get())->InWindow()) WillWriteWindow(false);
  // Only the format and the size are compared, because each state setter flushes on a change, so
  // what is queued shares one state. The flush empties the queue, and the base below then starts
  // at 0.
  if (batchCount && (batchFormat != format || batchCount + count > kMaxVertices)) Flush();
  batchFormat = format;
  uint32_t base = batchCount;
  size_t bytes = static_cast<size_t>(count) * kVertexSize;
  size_t at = batchVertices.size();
  batchVertices.resize(at + bytes);
  std::memcpy(batchVertices.data() + at, vertices, bytes);
  batchCount += count;
  // Moves an index to where this draw's vertices lie in the queue. If 4 vertices are queued
  // already, this draw's vertex 2 becomes 6. Without indices the vertices are counted through in
  // order.
  auto index = [&](uint32_t i) { return base + (indices ? indices[i] : i); };
  size_t first = batchIndices.size();
  batchIndices.resize(first + static_cast<size_t>(triangles) * 3);
  uint32_t* out = batchIndices.data() + first;
  if (type == Primitive::TriangleList) {
    for (uint32_t i = 0; i < triangles * 3; ++i) out[i] = index(i);
  } else if (flatFirst) {
    // With the first vertex giving the flat colour, GL colours a fan's triangle from its second
    // corner, so that one goes first. Four vertices give 1, 2, 0 and 2, 3, 0. Turning the corners
    // round keeps the winding, so culling is not affected.
    for (uint32_t t = 0; t < triangles; ++t, out += 3) {
      out[0] = index(t + 1);
      out[1] = index(t + 2);
      out[2] = index(0);
    }
  } else {
    // Here the last corner gives the flat colour, as in GL's own fan: four vertices give 0, 1, 2
    // and 0, 2, 3.
    for (uint32_t t = 0; t < triangles; ++t, out += 3) {
      out[0] = index(0);
      out[1] = index(t + 1);
      out[2] = index(t + 2);
    }
  }
  // The surface is marked although nothing has been drawn yet. A later read flushes first and then
  // finds the flag set; without it, the read would return old memory.
  static_cast<GlSurface*>(renderTarget.get())->GpuWritten();
  return true;
}

// Every vertex with diffuse alpha 0, a stage whose alpha is the diffuse alpha times another
// input, and a blend that scales the source by its alpha and keeps the target (or adds to it):
// each fragment leaves its pixel as it was, and no depth is written. Nothing to draw.
bool GlDisplayDevice::Impl::LeavesTargetAlone(VertexFormat format, const uint8_t* vertices,
                                              uint32_t count) const {
  auto R = [&](RenderState st) { return rs[static_cast<int>(st)]; };
  auto T = [&](StageState st) { return ts[static_cast<int>(st)]; };
  // These vertices have no diffuse colour of their own, as a normal lies there, so their bytes say
  // nothing about alpha.
  if (format == VertexFormat::Unlit) return false;
  if (!R(RenderState::AlphaBlendEnable) || R(RenderState::SrcBlend) != kBlendSrcAlpha) return false;
  if (R(RenderState::DestBlend) != kBlendInvSrcAlpha && R(RenderState::DestBlend) != kBlendOne)
    return false;
  auto* rt = static_cast<GlSurface*>(renderTarget.get());
  // Even an invisible triangle would leave its depth behind and hide later ones, so the shortcut
  // is closed while depth is written to an attached buffer.
  if (R(RenderState::ZWriteEnable) && rt->AttachedZBuffer()) return false;
  auto diffuse = [](uint32_t arg) { return arg == kArgDiffuse || arg == kArgCurrent; };
  uint32_t op = T(StageState::AlphaOp), a1 = T(StageState::AlphaArg1), a2 = T(StageState::AlphaArg2);
  bool scaled = (op == kOpModulate && (diffuse(a1) || diffuse(a2))) ||
                (op == kOpSelectArg1 && diffuse(a1)) || (op == kOpSelectArg2 && diffuse(a2)) ||
                op == kOpDisable;
  if (!scaled) return false;
  // The diffuse colour starts at byte 16 of a vertex, blue first, so byte 19 is its alpha. One
  // vertex above 0 is enough to show something, since the colour is interpolated between the
  // corners.
  for (uint32_t i = 0; i < count; ++i)
    if (vertices[static_cast<size_t>(i) * kVertexSize + 19] != 0) return false;
  return true;
}

// Every fragment with alpha 1 (an opaque texture, vertices of diffuse alpha 1 or such a texture
// factor, as the stage's alpha takes them) under a blend of the source by its alpha and the target
// by one minus it: the blend gives the source, so the draw goes unblended (the software
// renderer's opaque path, which need not read the target).
bool GlDisplayDevice::Impl::BlendKeepsSource(VertexFormat format, const uint8_t* vertices,
                                             uint32_t count) const {
  auto R = [&](RenderState st) { return rs[static_cast<int>(st)]; };
  auto T = [&](StageState st) { return ts[static_cast<int>(st)]; };
  // Does not look at whether blending is on; DrawArrays asks that first. For a queued batch it
  // sees the vertices of the whole batch, so one see-through vertex keeps blending on for all of
  // it.
  if (format == VertexFormat::Unlit) return false;
  if (R(RenderState::SrcBlend) != kBlendSrcAlpha || R(RenderState::DestBlend) != kBlendInvSrcAlpha)
    return false;
  auto diffuseOpaque = [&] {
    // If each corner has alpha 255, so does each fragment between them.
    for (uint32_t i = 0; i < count; ++i)
      if (vertices[static_cast<size_t>(i) * kVertexSize + 19] != 0xFF) return false;
    return true;
  };
  auto opaque = [&](uint32_t arg) {
    switch (arg) {  // modifiers or-ed on: not known
      case kArgDiffuse:
      case kArgCurrent: return diffuseOpaque();
      case kArgTexture: return !texture || texture->Opaque();  // none: the white texel
      case kArgTFactor: return R(RenderState::TextureFactor) >> 24 == 0xFF;
      default: return false;
    }
  };
  const uint32_t a1 = T(StageState::AlphaArg1), a2 = T(StageState::AlphaArg2);
  switch (T(StageState::AlphaOp)) {
    case kOpDisable: return diffuseOpaque();
    case kOpSelectArg1: return opaque(a1);
    case kOpSelectArg2: return opaque(a2);
    // A product is 1 only if both factors are, so both arguments must be opaque. Other operations
    // could add to or scale the alpha and are not worked out here.
    case kOpModulate: return opaque(a1) && opaque(a2);
    default: return false;
  }
}

// An untextured quad of one colour that lands on whole pixels and replaces what is under it
// gives the pixels of a clear of its rectangle: drawn as one.
bool GlDisplayDevice::Impl::TryClear(VertexFormat format, const uint8_t* vertices) {
  auto R = [&](RenderState st) { return rs[static_cast<int>(st)]; };
  auto T = [&](StageState st) { return ts[static_cast<int>(st)]; };
  auto* rt = static_cast<GlSurface*>(renderTarget.get());
  // A clear has no winding. With culling on, the quad might face away and should then draw
  // nothing.
  if (R(RenderState::CullMode) != kCullNone) return false;
  if (rt->AttachedZBuffer() && (R(RenderState::ZEnable) || R(RenderState::ZWriteEnable)))
    return false;
  // The colours are read with memcpy because the caller's bytes need not be aligned for a 32-bit
  // value. Bytes 16 to 19 are the diffuse colour and 20 to 23 the specular one.
  uint32_t diffuse, specular;
  std::memcpy(&diffuse, vertices + 16, 4);
  std::memcpy(&specular, vertices + 20, 4);
  for (int k = 1; k < 4; ++k) {
    uint32_t d, sp;
    std::memcpy(&d, vertices + k * kVertexSize + 16, 4);
    std::memcpy(&sp, vertices + k * kVertexSize + 20, 4);
    if (d != diffuse || sp != specular) return false;
  }
  if (R(RenderState::SpecularEnable) && (specular & 0xFFFFFFu)) return false;
  // Stage 0 over the white texel: each channel must come out exactly one of the inputs.
  auto channel = [&](uint32_t arg, int shift, bool alphaPart, uint32_t* out) {
    if (arg & kArgComplement) return false;
    uint32_t value;
    switch (arg & 0x0F) {
      case kArgTexture: value = 0xFFFFFFFFu; break;
      case kArgTFactor: value = R(RenderState::TextureFactor); break;
      case kArgDiffuse: case kArgCurrent: value = diffuse; break;
      default: return false;
    }
    // Alpha sits in the top 8 bits, and an argument that replicates alpha takes it for each colour
    // channel too. For red, shift is 16, so 0xFF204060 gives 0x20.
    int from = (alphaPart || (arg & kArgAlphaReplicate)) ? 24 : shift;
    *out = (value >> from) & 0xFF;
    return true;
  };
  auto combine = [&](uint32_t op, uint32_t a1, uint32_t a2, int shift, bool alphaPart,
                     uint32_t* out) {
    uint32_t x, y;
    switch (op) {
      case kOpDisable: return channel(kArgDiffuse, shift, alphaPart, out);
      case kOpSelectArg1: return channel(a1, shift, alphaPart, out);
      case kOpSelectArg2: return channel(a2, shift, alphaPart, out);
      case kOpModulate:
        if (!channel(a1, shift, alphaPart, &x) || !channel(a2, shift, alphaPart, &y)) return false;
        // With x = 0xFF the result is exactly y. For two values in between, GL's rounding of the
        // product may differ from a computed one, so such a quad is left to the normal draw.
        if (x != 0xFF && y != 0xFF) return false;  // only a product with 1 is exact
        *out = x == 0xFF ? y : x;
        return true;
      default: return false;
    }
  };
  uint32_t c[4];
  for (int i = 0; i < 3; ++i) {
    if (!combine(T(StageState::ColorOp), T(StageState::ColorArg1), T(StageState::ColorArg2),
                 16 - 8 * i, false, &c[i]))
      return false;
  }
  if (!combine(T(StageState::AlphaOp), T(StageState::AlphaArg1), T(StageState::AlphaArg2), 24,
               true, &c[3]))
    return false;
  // All fragments have the one alpha in c[3], so the test passes or fails for the quad as a whole.
  // A failing quad is left to the normal draw, where GL drops it.
  if (R(RenderState::AlphaTestEnable)) {
    uint32_t ref = std::min(255u, R(RenderState::AlphaRef));
    bool pass = false;
    switch (R(RenderState::AlphaFunc)) {
      case kCmpGreaterEqual: pass = c[3] >= ref; break;
      case kCmpGreater: pass = c[3] > ref; break;
      case kCmpAlways: pass = true; break;
      default: return false;
    }
    if (!pass) return false;
  }
  if (R(RenderState::AlphaBlendEnable)) {
    uint32_t sb = R(RenderState::SrcBlend), db = R(RenderState::DestBlend);
    // The target must not show through: either source times one plus nothing, or a blend by alpha
    // where the alpha is 1. Then alpha keeps the whole source and one minus it removes the target.
    bool replaces = (sb == kBlendOne && db == kBlendZero) ||
                    (c[3] == 0xFF && sb == kBlendSrcAlpha &&
                     (db == kBlendInvSrcAlpha || db == kBlendZero));
    if (!replaces) return false;
  }
  // The corners on the target, half a pixel on (GL puts pixel centres at halves): whole
  // pixels, axis-aligned.
  float xs[4], ys[4];
  Matrix m = Multiply(Multiply(transforms[static_cast<int>(TransformType::World)],
                               transforms[static_cast<int>(TransformType::View)]),
                      transforms[static_cast<int>(TransformType::Projection)]);
  for (int k = 0; k < 4; ++k) {
    float v[3];
    std::memcpy(v, vertices + k * kVertexSize, 12);
    if (format == VertexFormat::Transformed) {
      xs[k] = v[0] + 0.5f;
      ys[k] = v[1] + 0.5f;
      continue;
    }
    float out[4];
    for (int j = 0; j < 4; ++j)
      out[j] = v[0] * m.m[j] + v[1] * m.m[4 + j] + v[2] * m.m[8 + j] + m.m[12 + j];
    // With w exactly 1 no division is needed. A corner outside 0..1 in depth would be clipped away
    // in a draw but not in a clear, so such a quad is not taken.
    if (out[3] != 1.0f || out[2] < 0.0f || out[2] > 1.0f) return false;
    xs[k] = viewport.x + (out[0] + 1.0f) * 0.5f * viewport.width + 0.5f;
    ys[k] = viewport.y + (1.0f - out[1]) * 0.5f * viewport.height + 0.5f;
  }
  int ix[4], iy[4];
  for (int k = 0; k < 4; ++k) {
    ix[k] = static_cast<int>(std::lround(xs[k]));
    iy[k] = static_cast<int>(std::lround(ys[k]));
    // Allows a thousandth of a pixel for rounding in the matrices. A screen-space corner at -0.5
    // becomes 0.0 and passes; one at 0 becomes 0.5, in the middle of a pixel, and is refused.
    if (std::fabs(xs[k] - ix[k]) > 1e-3f || std::fabs(ys[k] - iy[k]) > 1e-3f) return false;
  }
  // A rectangle with its corners in turn: opposite corners differ in both coordinates and
  // neighbours share one.
  for (int k = 0; k < 4; ++k) {
    int n = (k + 1) & 3;
    // Neighbouring corners must share exactly one coordinate. Both equal would be an edge without
    // length, both different a slanted one, and the two comparisons agree in either case.
    if ((ix[k] == ix[n]) == (iy[k] == iy[n])) return false;
  }
  if (ix[0] == ix[2] || iy[0] == iy[2]) return false;
  Rect r{std::min(ix[0], ix[2]), std::min(iy[0], iy[2]), std::max(ix[0], ix[2]),
         std::max(iy[0], iy[2])};
  Rect vr{viewport.x, viewport.y, viewport.x + viewport.width, viewport.y + viewport.height};
  Rect cut{std::max(r.left, vr.left), std::max(r.top, vr.top), std::min(r.right, vr.right),
           std::min(r.bottom, vr.bottom)};
  if (format == VertexFormat::Transformed) {
    Rect all{0, 0, rt->Width(), rt->Height()};
    cut = Rect{std::max(r.left, all.left), std::max(r.top, all.top),
               std::min(r.right, all.right), std::min(r.bottom, all.bottom)};
    if (!(vr == all)) {
      cut = Rect{std::max(cut.left, vr.left), std::max(cut.top, vr.top),
                 std::min(cut.right, vr.right), std::min(cut.bottom, vr.bottom)};
    }
  }
  // Nothing of the quad lies on the target, so it is done without a GL call.
  if (cut.Empty()) return true;
  bool whole = cut == Rect{0, 0, rt->Width(), rt->Height()};
  bool window = rt->InWindow();
  if (window) WillWriteWindow(whole && inScene);
  // Earlier triangles have to be drawn before the clear covers them. This comes ahead of binding
  // the framebuffer, as the flush may bind another.
  Flush();
  BindFbo(rt->DrawFbo());
  if (whole) {
    GLC(glDisable)(GL_SCISSOR_TEST);
  } else {
    GLC(glEnable)(GL_SCISSOR_TEST);
    GLC(glScissor)(cut.left, window ? rt->Height() - cut.bottom : cut.top, cut.Width(), cut.Height());
  }
  GLC(glColorMask)(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  GLC(glClearColor)(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
  GLD(glClear)(GL_COLOR_BUFFER_BIT);
  dirtyMatrices = true;  // scissor
  rt->GpuWritten();
  return true;
}

void GlDisplayDevice::Impl::Flush() {
  if (!batchCount) return;
  uint32_t count = batchCount;
  // Set to 0 before drawing: DrawArrays may have to attach depth or leave the window, and those
  // flush the queue themselves, which would draw this batch again. The vertex and index arrays are
  // emptied after the draw, since GL reads from them.
  batchCount = 0;
  Result r = DrawArrays(GL_TRIANGLES, batchFormat, batchVertices.data(), count, GL_UNSIGNED_INT,
                        batchIndices.data(), static_cast<uint32_t>(batchIndices.size()));
  if (r != Result::Ok) batchError = r;
  batchVertices.clear();
  batchIndices.clear();
}

// Sends one draw, with indices or without. Attaching depth may move the frame out of the window
// and saving the front buffer binds other framebuffers, so both come before ApplyState binds the
// target. The blend is settled afterwards, from the vertices themselves.
Result GlDisplayDevice::Impl::DrawArrays(GLenum mode, VertexFormat format, const uint8_t* p,
                                         uint32_t count, GLenum indexType, const void* indices,
                                         uint32_t indexCount) {
  auto* rt = static_cast<GlSurface*>(renderTarget.get());
  if (rs[static_cast<int>(RenderState::ZEnable)] || rs[static_cast<int>(RenderState::ZWriteEnable)])
    rt->EnsureDepth();
  if (rt->InWindow()) WillWriteWindow(false);
  ApplyState(format);
  SetBlending(rs[static_cast<int>(RenderState::AlphaBlendEnable)] && !BlendKeepsSource(format, p, count));
  ArrayEnabled(kVertexArray, true);
  if (PointerChanged(kVertexArray, p)) GLC(glVertexPointer)(3, GL_FLOAT, kVertexSize, p);
  ArrayEnabled(kTexCoordArray, true);
  if (PointerChanged(kTexCoordArray, p + 24))
    GLC(glTexCoordPointer)(2, GL_FLOAT, kVertexSize, p + 24);
  const GlFuncs& f = shared->f;
  if (format == VertexFormat::Unlit) {
    ArrayEnabled(kNormalArray, true);
    if (PointerChanged(kNormalArray, p + 12)) GLC(glNormalPointer)(GL_FLOAT, kVertexSize, p + 12);
    ArrayEnabled(kColorArray, false);
    ArrayEnabled(kSecondaryArray, false);
    // With the colour array off, the current colour is used, and GL leaves that undefined after a
    // draw that had the array on. It is therefore set each time.
    GLC(glColor4f)(1, 1, 1, 1);
  } else {
    ArrayEnabled(kNormalArray, false);
    ArrayEnabled(kColorArray, true);
    if (f.bgraArrays) {
      if (PointerChanged(kColorArray, p + 16))
        GLC(glColorPointer)(GL_BGRA, GL_UNSIGNED_BYTE, kVertexSize, p + 16);
      // ApplyState has just set this flag for the format, so it tells whether the specular colours
      // are needed. Otherwise the array is switched off, and GL does not read it.
      if (colorSum) {
        ArrayEnabled(kSecondaryArray, true);
        if (PointerChanged(kSecondaryArray, p + 20))
          GLC(f.SecondaryColorPointer)(GL_BGRA, GL_UNSIGNED_BYTE, kVertexSize, p + 20);
      } else {
        ArrayEnabled(kSecondaryArray, false);
      }
    } else {
      // The copies' layout differs from the vertices': their pointers are sent each time.
      arrayPointer[kColorArray] = arrayPointer[kSecondaryArray] = nullptr;
      // RGBA copies of the diffuse and specular colours.
      colorScratch.resize(static_cast<size_t>(count) * 8);
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* v = p + static_cast<size_t>(i) * kVertexSize;
        for (int c = 0; c < 2; ++c) {
          const uint8_t* s = v + 16 + 4 * c;
          uint8_t* d = colorScratch.data() + i * 8 + 4 * c;
          // Swaps blue and red: the bytes B, G, R, A become R, G, B, A. Each vertex takes 8 bytes
          // here, diffuse first and specular 4 bytes on, which is the stride given below.
          d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = s[3];
        }
      }
      GLC(glColorPointer)(4, GL_UNSIGNED_BYTE, 8, colorScratch.data());
      if (colorSum) {
        ArrayEnabled(kSecondaryArray, true);
        GLC(f.SecondaryColorPointer)(3, GL_UNSIGNED_BYTE, 8, colorScratch.data() + 4);
      } else {
        ArrayEnabled(kSecondaryArray, false);
      }
    }
  }
  if (indices)
    GLD(glDrawElements)(mode, static_cast<GLsizei>(indexCount), indexType, indices);
  else
    GLD(glDrawArrays)(mode, 0, static_cast<GLsizei>(count));
  rt->GpuWritten();
  GLenum err = GLC(glGetError)();
  // Lack of memory is the one GL error passed on. For a queued draw it goes to batchError and
  // reaches the program with a later draw or at the scene's end.
  if (err == GL_OUT_OF_MEMORY) return Result::OutOfVideoMemory;
  return Result::Ok;
}

// ---------------------------------------------------------------------------------------------

void SetGlWindowAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
}

// Makes the context current and prepares all that draws rely on. Each failure returns null with
// the reason in error, if given, and deletes a context already made.
std::unique_ptr<GlDisplayDevice> CreateGlDisplayDevice(SDL_Window* window,
                                                       const GlDeviceOptions& options,
                                                       std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<GlDisplayDevice>();
  };
  if (!window) return fail("no window");
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return fail("window has no OpenGL");
  SetGlWindowAttributes();
  SDL_GLContext ctx = SDL_GL_CreateContext(window);
  if (!ctx) return fail(std::string("SDL_GL_CreateContext: ") + SDL_GetError());
  if (SDL_GL_MakeCurrent(window, ctx) != 0) {
    SDL_GL_DeleteContext(ctx);
    return fail(std::string("SDL_GL_MakeCurrent: ") + SDL_GetError());
  }
  auto impl = std::make_unique<GlDisplayDevice::Impl>();
  impl->window = window;
  impl->context = ctx;
  impl->options = options;
  impl->shared = std::make_shared<GlShared>();
  if (!LoadFuncs(&impl->shared->f)) {
    SDL_GL_DeleteContext(ctx);
    return fail("framebuffer objects are not available");
  }
  const char* r = reinterpret_cast<const char*>(GLC(glGetString)(GL_RENDERER));
  impl->renderer = r ? r : "";
  GLC(glGetIntegerv)(GL_MAX_TEXTURE_SIZE, &impl->maxTexture);
  // Flat shading takes the first vertex's colour, as Direct3D does.
  if (impl->shared->f.ProvokingVertex) {
    GLC(impl->shared->f.ProvokingVertex)(GL_FIRST_VERTEX_CONVENTION);
    impl->flatFirst = true;
  }
  // Caps the size offered to programs at 8192 even where GL allows more; surfaces and display
  // modes are checked against the same figure.
  impl->maxTexture = std::min<GLint>(impl->maxTexture, 8192);
  GLC(glGenTextures)(1, &impl->white);
  GLC(glBindTexture)(GL_TEXTURE_2D, impl->white);
  const uint32_t px = 0xFFFFFFFFu;
  GLC(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  GLC(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  GLC(glTexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &px);
  if (options.modulateShader) {
    // The affine program is tried only if the general one works, since ApplyState needs the
    // general one to fall back on for flat shading or perspective.
    impl->modulateProgram = MakeProgram(impl->shared->f, kModulateVertex, kModulateFragment);
    if (impl->modulateProgram)
      impl->affineProgram = MakeProgram(impl->shared->f, kAffineVertex, kAffineFragment);
  }
  {
    GLint doubled = 1, r = 0, g = 0, b = 0, a = 0, samples = 0;
    GLC(glGetIntegerv)(GL_DOUBLEBUFFER, &doubled);
    GLC(glGetIntegerv)(GL_RED_BITS, &r);
    GLC(glGetIntegerv)(GL_GREEN_BITS, &g);
    GLC(glGetIntegerv)(GL_BLUE_BITS, &b);
    GLC(glGetIntegerv)(GL_ALPHA_BITS, &a);
    GLC(glGetIntegerv)(GL_SAMPLE_BUFFERS, &samples);
    // One buffer keeps its pixels over a swap; the back buffers' GL copies are 8-bit RGB.
    impl->windowKeepsPixels = !doubled && r == 8 && g == 8 && b == 8 && a == 0 && !samples;
    while (GLC(glGetError)() != GL_NO_ERROR) {
    }
  }
  for (int i = 0; i < static_cast<int>(RenderState::Count_); ++i)
    impl->rs[i] = DefaultRenderState(static_cast<RenderState>(i));
  for (int i = 0; i < static_cast<int>(StageState::Count_); ++i)
    impl->ts[i] = DefaultStageState(static_cast<StageState>(i));
  // Connected last, when the state is complete. Until then, GlShared's functions take the device
  // as absent and leave it alone.
  impl->shared->impl = impl.get();
  return std::unique_ptr<GlDisplayDevice>(new GlDisplayDevice(std::move(impl)));
}

GlDisplayDevice::GlDisplayDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GlDisplayDevice::~GlDisplayDevice() {
  // Comes first, while the context is still current: it runs the queue, lets go of the render
  // target and moves pictures out of the window, all of which need GL.
  Close();
  if (impl_->white) GLC(glDeleteTextures)(1, &impl_->white);
  if (impl_->shared->f.shaders) {
    GLC(impl_->shared->f.UseProgram)(0);
    if (impl_->modulateProgram) GLC(impl_->shared->f.DeleteProgram)(impl_->modulateProgram);
    if (impl_->affineProgram) GLC(impl_->shared->f.DeleteProgram)(impl_->affineProgram);
  }
  // Surfaces still held elsewhere keep their memory copies but no longer touch GL.
  impl_->shared->alive = false;
  impl_->shared->impl = nullptr;
  SDL_GL_MakeCurrent(impl_->window, nullptr);
  SDL_GL_DeleteContext(impl_->context);
}

// For use after other code has called GL on this context. It forgets the recorded state, the
// framebuffer binding and each living surface's sampler values, so that the next draw sends them
// again.
void GlDisplayDevice::InvalidateGlState() {
  impl_->shared->FlushDraws();
  impl_->MarkAllDirty();
  impl_->boundFbo = ~0u;
  for (auto& w : impl_->shared->surfaces)
    if (auto s = w.lock()) static_cast<GlSurface*>(s.get())->ForgetSampler();
}

bool GlDisplayDevice::DrawsIntoWindow() const { return impl_->windowBack != nullptr; }
const std::string& GlDisplayDevice::RendererName() const { return impl_->renderer; }
FramePacer::Mode GlDisplayDevice::PacingMode() const { return impl_->pacer.GetMode(); }
SDL_Window* GlDisplayDevice::Window() const { return impl_->window; }

PictureFit GlDisplayDevice::GetPictureFit() {
  auto front = impl_->primary.lock();
  if (!front) return PictureFit();
  return impl_->FitFor(static_cast<GlSurface*>(front.get()));
}

// Returns the picture in the window, top row first, in 32-bit pixels. The size is reported even
// when there is no front buffer or no area, in which case the result is empty.
std::vector<uint32_t> GlDisplayDevice::ReadPresentedWindow(int* width, int* height) {
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(impl_->window, &dw, &dh);
  if (width) *width = dw;
  if (height) *height = dh;
  std::vector<uint32_t> out;
  impl_->shared->FlushDraws();
  auto front = impl_->primary.lock();
  if (!front || dw <= 0 || dh <= 0) return out;
  // Still showing the frame drawn straight into it, the window needs nothing drawn again.
  bool shown = impl_->frontInWindow && impl_->windowFront == front.get() &&
               !impl_->windowWritten;
  // After a swap the contents of the window's buffer may be undefined, so the picture is drawn
  // once more, without a swap that would put it out of reach again.
  if (!shown) impl_->ShowFront(front.get(), false);
  impl_->BindFbo(0);
  std::vector<uint32_t> tmp(static_cast<size_t>(dw) * dh);
  GLC(glPixelStorei)(GL_PACK_ALIGNMENT, 4);
  GLC(glReadPixels)(0, 0, dw, dh, GL_BGRA, GL_UNSIGNED_BYTE, tmp.data());
  out.resize(tmp.size());
  for (int y = 0; y < dh; ++y)
    std::memcpy(&out[static_cast<size_t>(y) * dw], &tmp[static_cast<size_t>(dh - 1 - y) * dw],
                static_cast<size_t>(dw) * 4);
  return out;
}

DesktopInfo GlDisplayDevice::GetDesktop() { return ReadDesktop(); }

GlCallCounts GlCalls() { return g_glCounts; }

DesktopInfo ReadDesktop() {
  DesktopInfo d;
  SDL_DisplayMode m;
  if (SDL_GetDesktopDisplayMode(0, &m) == 0) {
    d.width = m.w;
    d.height = m.h;
    int bytes = SDL_BYTESPERPIXEL(m.format);
    // A desktop of 3 or 4 bytes a pixel is reported as 32 bits. The number of colours is given for
    // palettes only, 1 << 8 = 256 at 8 bits, and is -1 above that. If SDL cannot tell the mode,
    // the structure's defaults stay.
    d.bitsPerPixel = bytes >= 3 ? 32 : SDL_BITSPERPIXEL(m.format);
    d.colours = d.bitsPerPixel > 8 ? -1 : (1 << d.bitsPerPixel);
    d.refreshRate = m.refresh_rate > 0 ? m.refresh_rate : 60;
  }
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(0, &r) == 0)
    d.workArea = Rect{r.x, r.y, r.x + r.w, r.y + r.h};
  else
    d.workArea = Rect{0, 0, d.width, d.height};
  return d;
}

std::vector<AdapterInfo> GlDisplayDevice::EnumerateAdapters() {
  std::vector<AdapterInfo> out;
  // Lists at least one adapter, even when SDL finds no display or fails with a negative count. The
  // first has hasGuid false; the others are told apart by their index in the GUID.
  int n = std::max(1, SDL_GetNumVideoDisplays());
  for (int i = 0; i < n; ++i) {
    AdapterInfo a;
    a.hasGuid = i > 0;
    a.guid = Guid{{static_cast<uint32_t>(i), 0x47474c31, 0, 0}};
    const char* name = SDL_GetDisplayName(i);
    a.description = name ? name : "Display";
    a.driverName = "display";
    out.push_back(a);
  }
  return out;
}

// The adapter is not looked at. Opening an open device closes it first, which marks the surfaces
// made so far as lost.
Result GlDisplayDevice::Open(const AdapterInfo*) {
  if (impl_->open) Close();
  impl_->open = true;
  impl_->level = CooperativeLevel::Normal;
  return Result::Ok;
}

// The device is released before the surfaces are marked lost, so that the last draws still reach a
// usable target. The GL context stays, and Open can be called again.
void GlDisplayDevice::Close() {
  impl_->shared->FlushDraws();
  ReleaseDevice();
  for (auto& w : impl_->shared->surfaces)
    if (auto s = w.lock()) s->SetLost(true);
  if (impl_->modeSet) RestoreDisplayMode();
  impl_->open = false;
  impl_->level = CooperativeLevel::Normal;
}

bool GlDisplayDevice::IsOpen() const { return impl_->open; }

Result GlDisplayDevice::SetCooperativeLevel(CooperativeLevel level, bool) {
  if (!impl_->open) return Result::NotFound;
  impl_->level = level;
  return Result::Ok;
}

Result GlDisplayDevice::TestCooperativeLevel() {
  return impl_->open ? Result::Ok : Result::NotFound;
}

// The budget comes from the options and not from GL. What counts as used is the sum charged in
// CreateSurface, and the free part stops at 0.
Result GlDisplayDevice::GetAvailableVideoMemory(uint32_t* total, uint32_t* free) {
  uint32_t t = impl_->options.videoMemoryBytes;
  if (total) *total = t;
  uint32_t used = impl_->shared->VideoUsed();
  if (free) *free = t > used ? t - used : 0;
  return Result::Ok;
}

std::vector<DisplayMode> GlDisplayDevice::EnumDisplayModes() {
  std::vector<DisplayMode> out;
  // Adds a size in 16 and 32 bits unless it is listed already, as a display often gives one size
  // several times with different refresh rates.
  auto add = [&](int w, int h) {
    for (int bpp : {16, 32}) {
      bool dup = std::any_of(out.begin(), out.end(), [&](const DisplayMode& m) {
        return m.width == w && m.height == h && m.bitsPerPixel == bpp;
      });
      if (!dup) out.push_back(DisplayMode{w, h, bpp, 60, {}});
    }
  };
  // Any size is shown scaled in the window; list the usual ones and the display's own.
  for (auto wh : {std::pair<int, int>{640, 480}, {800, 600}, {1024, 768}}) add(wh.first, wh.second);
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) == 0) add(m.w, m.h);
  }
  return out;
}

// The display's own mode is not changed: the window covers the desktop, and the size asked for is
// that of the picture, which is scaled to fit. It is therefore bound by the texture limit and not
// by what the monitor can show.
Result GlDisplayDevice::SetDisplayMode(int w, int h, int bpp) {
  if (!impl_->open) return Result::NotFound;
  if (impl_->level != CooperativeLevel::ExclusiveFullScreen) return Result::NoExclusiveMode;
  if (w <= 0 || h <= 0 || w > impl_->maxTexture || h > impl_->maxTexture ||
      (bpp != 16 && bpp != 24 && bpp != 32))
    return Result::InvalidMode;
  SDL_Window* window = impl_->window;
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) && !platform::WindowManagerRuns(window)) {
    // Without a window manager nobody sizes a full-screen window: it covers the desktop first.
    SDL_Rect b;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &b) == 0) {
      SDL_SetWindowPosition(window, b.x, b.y);
      SDL_SetWindowSize(window, b.w, b.h);
    }
  }
  SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  // Full screen may bring a different display or driver path, so what the pacer learned from
  // earlier swaps no longer applies.
  impl_->pacer.Reset();
  impl_->modeSet = true;
  impl_->mode = DisplayMode{w, h, bpp, GetDesktop().refreshRate, {}};
  return Result::Ok;
}

Result GlDisplayDevice::RestoreDisplayMode() {
  if (impl_->modeSet) {
    SDL_SetWindowFullscreen(impl_->window, 0);
    impl_->pacer.Reset();
  }
  impl_->modeSet = false;
  return Result::Ok;
}

Result GlDisplayDevice::GetDisplayMode(DisplayMode* out) {
  if (!out) return Result::InvalidArg;
  if (impl_->modeSet) {
    *out = impl_->mode;
  } else {
    DesktopInfo d = GetDesktop();
    *out = DisplayMode{d.width, d.height, d.bitsPerPixel, d.refreshRate, {}};
  }
  out->format = impl_->DisplayFormat();
  return Result::Ok;
}

Result GlDisplayDevice::CreateSurface(const SurfaceDesc& in, SurfacePtr* out) {
  if (!impl_->shared->OnGlThread()) return Result::WasStillDrawing;
  // Deletes what other threads released before anything is allocated, so that the new surface can
  // have that memory.
  impl_->shared->FlushDeletes();
  if (!out) return Result::InvalidArg;
  if (!impl_->open) return Result::NotFound;
  SurfaceDesc d = in;
  bool primary = (d.caps & kCapsPrimary) != 0;
  if (primary) {
    // A front buffer takes the size of the mode or of the window and the display's format,
    // whatever the caller asked for.
    if (impl_->modeSet) {
      d.width = impl_->mode.width;
      d.height = impl_->mode.height;
    } else {
      SDL_GetWindowSize(impl_->window, &d.width, &d.height);
    }
    d.format = impl_->DisplayFormat();
    if ((d.caps & kCapsFlip) && impl_->level != CooperativeLevel::ExclusiveFullScreen)
      return Result::NoExclusiveMode;
  } else if (!(d.caps & kCapsZBuffer)) {
    // No bits means no format was given, and the display's is used. A depth surface skips these
    // checks, as its format is not one of colours.
    if (d.format.bits == 0) d.format = impl_->DisplayFormat();
    if (d.format.bits != 16 && d.format.bits != 24 && d.format.bits != 32)
      return Result::InvalidPixelFormat;
  }
  if (d.width <= 0 || d.height <= 0) return Result::InvalidArg;
  if (d.width > impl_->maxTexture || d.height > impl_->maxTexture) return Result::InvalidArg;
  bool flipChain = primary && (d.caps & kCapsFlip);
  uint32_t bytes = 0;
  if (!(d.caps & kCapsSystemMemory) && !(d.caps & kCapsZBuffer)) {
    // Charged at 4 bytes a pixel whatever the format, because the GL copy is that large. 640 by
    // 480 comes to 1,228,800 bytes, and twice that with a back buffer. Surfaces in system memory
    // and depth buffers are not charged.
    bytes = static_cast<uint32_t>(d.width) * d.height * 4 * (flipChain ? 2 : 1);
    uint32_t total = impl_->options.videoMemoryBytes;
    if (impl_->shared->VideoUsed() + bytes > total) return Result::OutOfVideoMemory;
  }
  auto s = std::make_shared<GlSurface>(d, impl_->shared, bytes);
  // Charged before the GL objects are made. If that fails, s goes out of scope and its destructor
  // gives the amount back, so the error path needs no code of its own.
  impl_->shared->AddVideo(bytes);
  if (!s->CreateObjects()) return Result::OutOfVideoMemory;
  impl_->shared->surfaces.push_back(s);
  if (flipChain) {
    SurfaceDesc bd = d;
    bd.caps = kCapsBackBuffer | kCaps3dDevice | kCapsVideoMemory;
    // Charged 0 bytes, as the front buffer's figure already includes it. Its format and size are
    // copied from the front buffer, which lets a present use the plain copy.
    auto back = std::make_shared<GlSurface>(bd, impl_->shared, 0u);
    if (!back->CreateObjects()) return Result::OutOfVideoMemory;
    impl_->shared->surfaces.push_back(back);
    s->SetBackBuffer(back);
  }
  if (primary) impl_->primary = s;
  // Drop the records of surfaces that are gone.
  auto& list = impl_->shared->surfaces;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const std::weak_ptr<MemorySurface>& w) { return w.expired(); }),
             list.end());
  *out = s;
  return Result::Ok;
}

Result GlDisplayDevice::RestoreAllSurfaces() {
  if (!impl_->open) return Result::NotFound;
  impl_->shared->FlushDraws();
  for (auto& w : impl_->shared->surfaces)
    if (auto s = w.lock()) s->Restore();
  return Result::Ok;
}

Result GlDisplayDevice::FlipToGdiSurface() { return Result::Ok; }
// Returns at once; the wait itself is made by the next swap.
Result GlDisplayDevice::WaitForVerticalBlank() {
  impl_->vblankRequested = true;
  return Result::Ok;
}
Result GlDisplayDevice::EvictManagedTextures() { return Result::Ok; }

Result GlDisplayDevice::GetDeviceIdentifier(DeviceIdentifier* out) {
  if (!out) return Result::InvalidArg;
  *out = DeviceIdentifier{};
  out->driver = "libGL.so.1";
  out->description = impl_->renderer;
  const char* v = reinterpret_cast<const char*>(GLC(glGetString)(GL_VERSION));
  int major = 0, minor = 0;
  if (v) sscanf(v, "%d.%d", &major, &minor);
  out->driverVersionHigh = static_cast<uint32_t>(major);
  out->driverVersionLow = static_cast<uint32_t>(minor);
  return Result::Ok;
}

std::vector<DeviceDesc> GlDisplayDevice::EnumDevices() { return {impl_->Caps()}; }

std::vector<ZBufferFormat> GlDisplayDevice::EnumZBufferFormats() {
  return {ZBufferFormat{16, 0}, ZBufferFormat{24, 0}, ZBufferFormat{24, 8}};
}

std::vector<PixelFormat> GlDisplayDevice::EnumTextureFormats() {
  return {formats::kA8R8G8B8, formats::kX8R8G8B8, formats::kR5G6B5,
          formats::kA4R4G4B4, formats::kA1R5G5B5, formats::kX1R5G5B5};
}

// The target must have a framebuffer, or there would be nothing to draw to. The viewport starts as
// the whole of it, and all state is marked for sending.
Result GlDisplayDevice::CreateDevice(const Guid& type, SurfacePtr target) {
  if (!impl_->open || !target) return Result::InvalidArg;
  if (!(type == impl_->Caps().guid)) return Result::InvalidArg;
  auto* gs = dynamic_cast<GlSurface*>(target.get());
  if (!gs || !gs->Fbo()) return Result::InvalidArg;
  impl_->shared->FlushDraws();
  impl_->LeaveWindow();
  impl_->hasDevice = true;
  impl_->renderTarget = std::move(target);
  impl_->viewport = Viewport{0, 0, gs->Width(), gs->Height(), 0, 1};
  impl_->MarkAllDirty();
  return Result::Ok;
}

void GlDisplayDevice::ReleaseDevice() {
  impl_->shared->FlushDraws();
  impl_->LeaveWindow();
  // LeaveWindow returns early when no back buffer is in the window, so a front buffer whose
  // picture is still only there needs this call of its own.
  impl_->SettleFront();
  impl_->hasDevice = false;
  impl_->renderTarget.reset();
  impl_->texture = nullptr;
  impl_->inScene = false;
  impl_->MarkAllDirty();
}

bool GlDisplayDevice::HasDevice() const { return impl_->hasDevice; }
DeviceDesc GlDisplayDevice::GetCaps() { return impl_->Caps(); }

Result GlDisplayDevice::BeginScene() {
  if (!impl_->hasDevice) return Result::InvalidArg;
  if (impl_->inScene) return Result::SceneInScene;
  // Between scenes is a good moment to delete what other threads released. The call also runs any
  // draws still queued.
  impl_->shared->FlushDeletes();
  if (impl_->renderTarget->IsLost() != Result::Ok) return Result::SurfaceLost;
  impl_->inScene = true;
  return Result::Ok;
}

Result GlDisplayDevice::EndScene() {
  if (!impl_->hasDevice) return Result::InvalidArg;
  if (!impl_->inScene) return Result::SceneNotInScene;
  // Done while inScene is still true. These draws belong to the scene, and WillWriteWindow would
  // otherwise take them for a write between scenes and copy the front buffer's picture out.
  impl_->shared->FlushDraws();
  impl_->inScene = false;
  Result r = impl_->batchError;
  impl_->batchError = Result::Ok;
  // An error left from the last batch is reported here, as no later draw of this scene can do it.
  // Lack of video memory is the exception and gives Ok.
  return r == Result::OutOfVideoMemory ? Result::Ok : r;
}

// Clears the parts of the given rectangles, or of the viewport without any, that lie in the
// viewport. Queued draws run first, since the clear must cover them.
Result GlDisplayDevice::Clear(const std::vector<Rect>* rects, uint32_t flags, uint32_t argb,
                              float z) {
  Impl& s = *impl_;
  if (!s.shared->OnGlThread()) return Result::WasStillDrawing;
  if (!s.hasDevice) return Result::InvalidArg;
  auto* rt = static_cast<GlSurface*>(s.renderTarget.get());
  if (rt->IsLost() != Result::Ok) return Result::SurfaceLost;
  s.shared->FlushDraws();
  GLbitfield mask = 0;
  if (flags & kClearTarget) mask |= GL_COLOR_BUFFER_BIT;
  Rect whole{0, 0, rt->Width(), rt->Height()};
  Rect vr{s.viewport.x, s.viewport.y, s.viewport.x + s.viewport.width,
          s.viewport.y + s.viewport.height};
  bool all = vr == whole && (!rects || (rects->size() == 1 && (*rects)[0].left <= 0 &&
                                        (*rects)[0].top <= 0 &&
                                        (*rects)[0].right >= whole.right &&
                                        (*rects)[0].bottom >= whole.bottom));
  if ((flags & kClearZBuffer) && rt->AttachedZBuffer() && rt->HasDepth()) {
    // A whole clear before depth is in use is just remembered, so frames that need no depth do not
    // pay for it. A partial one cannot be kept as a single value, so the buffer is attached and
    // cleared at once.
    if (!rt->DepthAttached() && all) {
      rt->DeferDepthClear(z);
    } else {
      rt->EnsureDepth();
      mask |= GL_DEPTH_BUFFER_BIT;
    }
  }
  // Nothing is left for GL, for instance when the only request was a depth clear that has been put
  // off.
  if (!mask) return Result::Ok;
  bool window = rt->InWindow();
  if (window && (flags & kClearTarget)) s.WillWriteWindow(all && s.inScene);
  s.BindFbo(rt->DrawFbo());
  float c[4];
  ArgbToFloats(argb, c);
  GLC(glClearColor)(c[0], c[1], c[2], c[3]);
  GLC(glClearDepth)(z);
  GLC(glColorMask)(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // GL's clear obeys the depth mask. With writes left off by the last draw, the depth buffer would
  // keep its old values.
  GLC(glDepthMask)(GL_TRUE);
  GLC(glEnable)(GL_SCISSOR_TEST);
  auto clearRect = [&](const Rect& r) {
    Rect c2{std::max(r.left, vr.left), std::max(r.top, vr.top), std::min(r.right, vr.right),
            std::min(r.bottom, vr.bottom)};
    if (c2.Empty()) return;
    // A whole-target clear without the scissor takes the renderer's fast path.
    if (c2 == Rect{0, 0, rt->Width(), rt->Height()}) {
      GLC(glDisable)(GL_SCISSOR_TEST);
    } else {
      GLC(glEnable)(GL_SCISSOR_TEST);
      GLC(glScissor)(c2.left, window ? rt->Height() - c2.bottom : c2.top, c2.Width(), c2.Height());
    }
    GLD(glClear)(mask);
  };
  if (rects) {
    for (const Rect& r : *rects) clearRect(r);
  } else {
    clearRect(vr);
  }
  s.dirtyRender = true;  // depth mask
  s.dirtyMatrices = true;  // scissor
  if (flags & kClearTarget) rt->GpuWritten();
  return Result::Ok;
}

Result GlDisplayDevice::SetRenderState(RenderState st, uint32_t v) {
  int i = static_cast<int>(st);
  if (i < 0 || i >= static_cast<int>(RenderState::Count_)) return Result::InvalidArg;
  // Setting the value already held changes nothing and, above all, does not end the batch. When it
  // does change, the flush must come before the store, or queued triangles would be drawn with the
  // new value.
  if (impl_->rs[i] != v) {
    impl_->shared->FlushDraws();
    impl_->rs[i] = v;
    impl_->dirtyRender = true;
  }
  return Result::Ok;
}

uint32_t GlDisplayDevice::GetRenderState(RenderState st) {
  int i = static_cast<int>(st);
  return i >= 0 && i < static_cast<int>(RenderState::Count_) ? impl_->rs[i] : 0;
}

Result GlDisplayDevice::SetTextureStageState(StageState st, uint32_t v) {
  int i = static_cast<int>(st);
  if (i < 0 || i >= static_cast<int>(StageState::Count_)) return Result::InvalidArg;
  if (impl_->ts[i] != v) {
    impl_->shared->FlushDraws();
    impl_->ts[i] = v;
    impl_->dirtyStage = true;
  }
  return Result::Ok;
}

uint32_t GlDisplayDevice::GetTextureStageState(StageState st) {
  int i = static_cast<int>(st);
  return i >= 0 && i < static_cast<int>(StageState::Count_) ? impl_->ts[i] : 0;
}

Result GlDisplayDevice::SetTexture(IDeviceSurface* t) {
  GlSurface* gs = nullptr;
  if (t) {
    gs = dynamic_cast<GlSurface*>(t);
    if (!gs || !gs->Texture()) return Result::InvalidArg;
    // Sampled: its texture must hold its pixels.
    gs->SettleIfFront();
    if (gs->InWindow()) impl_->LeaveWindow();
  }
  if (gs != impl_->texture) {
    impl_->shared->FlushDraws();
    impl_->texture = gs;
    impl_->dirtyStage = true;
  }
  return Result::Ok;
}

Result GlDisplayDevice::SetTransform(TransformType type, const Matrix& m) {
  Matrix& held = impl_->transforms[static_cast<int>(type)];
  // A bitwise comparison, so a matrix set again for each object does not break up the batch.
  if (std::memcmp(held.m, m.m, sizeof(m.m)) == 0) return Result::Ok;
  impl_->shared->FlushDraws();
  held = m;
  impl_->dirtyMatrices = true;
  return Result::Ok;
}

Matrix GlDisplayDevice::GetTransform(TransformType type) {
  return impl_->transforms[static_cast<int>(type)];
}

Result GlDisplayDevice::SetViewport(const Viewport& vp) {
  if (!impl_->hasDevice) return Result::InvalidArg;
  const SurfacePtr& rt = impl_->renderTarget;
  // The viewport must lie wholly within the target, and a width or height of 0 is refused. The
  // matrices divide by both, and the window's flipped y relies on it fitting.
  if (vp.x < 0 || vp.y < 0 || vp.width <= 0 || vp.height <= 0 ||
      vp.x + vp.width > rt->Width() || vp.y + vp.height > rt->Height())
    return Result::InvalidArg;
  const Viewport& held = impl_->viewport;
  if (held.x == vp.x && held.y == vp.y && held.width == vp.width && held.height == vp.height &&
      held.minZ == vp.minZ && held.maxZ == vp.maxZ)
    return Result::Ok;
  impl_->shared->FlushDraws();
  impl_->viewport = vp;
  impl_->dirtyMatrices = true;
  return Result::Ok;
}

Viewport GlDisplayDevice::GetViewport() { return impl_->viewport; }

Result GlDisplayDevice::SetMaterial(const Material& m) {
  // Flushes without comparing, unlike the other setters: setting the same material again still
  // ends the batch.
  impl_->shared->FlushDraws();
  impl_->material = m;
  impl_->dirtyMaterial = true;
  return Result::Ok;
}

// The viewport goes back to the whole new target, as the old one might not fit it. The matrices
// are marked because they are built from the target's size; a change between window and
// framebuffer is noticed by ApplyState.
Result GlDisplayDevice::SetRenderTarget(SurfacePtr target) {
  if (!impl_->hasDevice || !target) return Result::InvalidArg;
  auto* gs = dynamic_cast<GlSurface*>(target.get());
  if (!gs || !gs->Fbo()) return Result::InvalidArg;
  if (gs->IsLost() != Result::Ok) return Result::SurfaceLost;
  impl_->shared->FlushDraws();
  impl_->renderTarget = std::move(target);
  impl_->viewport = Viewport{0, 0, gs->Width(), gs->Height(), 0, 1};
  impl_->dirtyMatrices = true;
  return Result::Ok;
}

SurfacePtr GlDisplayDevice::GetRenderTarget() { return impl_->renderTarget; }

Result GlDisplayDevice::DrawPrimitive(Primitive type, VertexFormat format, const void* v,
                                      uint32_t count) {
  return impl_->Draw(type, format, v, count, nullptr, 0);
}

Result GlDisplayDevice::DrawIndexedPrimitive(Primitive type, VertexFormat format, const void* v,
                                             uint32_t count, const uint16_t* indices,
                                             uint32_t indexCount) {
  // Draw takes null indices as a draw without any, so a null here has to be caught first or the
  // vertices would be drawn in their stored order.
  if (!indices) return Result::InvalidArg;
  return impl_->Draw(type, format, v, count, indices, indexCount);
}

}  // namespace gfx
