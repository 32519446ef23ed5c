// Fuzzes text layout and drawing: the input is a sprite's text with markup (its first byte
// picks the box width and alignment), laid out in the built-in font, queried, and drawn
// through a rasteriser that only checks what it is given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/gfx/fontcache.h"
#include "core/gfx/textraster.h"
#include "core/gfx/textsprite.h"

namespace {

class CheckingRasteriser : public TTextRasteriser {
 public:
  void SetLayerColor(int layer, const TColor&, float) override {
    if (layer < 0 || layer > 255) std::abort();
  }
  void Begin(float, float, const std::shared_ptr<TTexture>&) override {}
  void RenderCached(const uint8_t* shape, size_t size, uint32_t, int, int) override {
    if (!shape || size == 0 || shape[size - 1] != 8) std::abort();
  }
  void Finish() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int width = 20 + (data[0] & 0x3F) * 8;
  const int flags = data[0] >> 6;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TTextSprite* s = TTextSprite::Create(text, width, 200, flags, "", 16, TColor(1, 1, 1, 1));
  TRect bounds;
  s->GetBounds(bounds, 1.0f);
  (void)s->GetMaxFirstLine(1.0f, 2);
  TTextPoint p{width / 2, 10};
  s->SetHoverPoint(&p, 0);
  CheckingRasteriser r;
  SetTextRasteriserForTesting(&r);
  s->Draw(TVec2(0, 0), 400, 1.0f, 2, 1.0f, nullptr);
  SetTextRasteriserForTesting(nullptr);
  TTextSprite::Delete(s);
  return 0;
}
