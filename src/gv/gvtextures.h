#pragma once
// Textures and frames of visual objects: the "images" element lists the textures, the
// "framelist" element the frames, each a rectangle of one texture with a registration point.
// Both lists are read once per description and shared by every copy of the object.
#include <memory>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "src/gv/gvcontainer.h"

class TTexture;
class GVObject;

// Centering modes of textures and frames.
enum GVCentering { kCenterOld = 0, kCenterDeltaLeft = 1, kCenterLeft = 2, kCenterCenter = 3, kCenterNone = 4 };
int GetCenteringByName(const str& name);
str GetCenteringName(int value);

class GVTexture : public GVBase {
 public:
  static constexpr int kUnset = 2147483647;
  explicit GVTexture(const str& path = str()) : GVBase(kGVKindTexture), name(path) {}

  bool Load(TXmlNode* element, GVBase* owner) override;
  bool Save(TXmlNode* element) override;
  // Texture items are never copied.
  GVBase* CopyTo(GVBase* target) override {
    (void)target;
    return nullptr;
  }

  int minRegX = kUnset, minRegY = kUnset;
  int centering = kCenterNone;
  std::shared_ptr<TTexture> texture;
  str name;  // the folder given at construction; after Load the full file name
};

class GVTextures : public GVConteiner<GVTexture, str> {
 public:
  explicit GVTextures(const str& path = str()) : GVConteiner(kGVKindTextures, "img"), path(path) {}

  bool Load(TXmlNode* element, GVBase* owner) override;
  GVTexture* CreateItem(TXmlNode* element) override;
  GVBase* GetParent() override;
  const GVBase* GetParent() const override;
  // The texture at a position, null outside the list.
  TTexture* TextureAt(int position) const;

  str path;
  GVObject* owner = nullptr;

 protected:
  str KeyOf(GVTexture* item) const override { return item->name; }
};

class GVFrame : public GVBase {
 public:
  GVFrame() : GVBase(kGVKindFrame) {}

  bool Load(TXmlNode* element, GVBase* owner) override;
  bool Save(TXmlNode* element) override;
  GVBase* CopyTo(GVBase* target) override;

  // The registration point for the flip bits (mirrored x under a horizontal flip, mirrored y
  // under a vertical one), truncated toward zero.
  TVec2 GetRegPoint(int flip) const;
  void SetRegPoint(int flip, float x, float y);
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  // The source rectangle clipped to a texture of w x h pixels (empty when outside it).
  TRect ClippedSource(int w, int h) const;

  float regX = 0, regY = 0;
  float mirroredX = 0, mirroredY = 0;
  int centering = kCenterNone;
  int left = 0, top = 0, right = 0, bottom = 0;
  int textureIndex = 0;
  int index = 0;
};

class GVFrames : public GVConteiner<GVFrame, int> {
 public:
  GVFrames() : GVConteiner(kGVKindFrames, "frame") {}
  bool Load(TXmlNode* element, GVBase* owner) override;

  int centering = kCenterNone;

 protected:
  int KeyOf(GVFrame* item) const override { return item->index; }
};

// Turns the registration points read with the frames into the points used for drawing,
// unflipped and flipped, by each frame's centering mode.
class GVRegCalc {
 public:
  struct Values {
    float regX, regY, mirroredX, mirroredY;
  };
  using Calculator = Values (*)(const GVRegCalc&, const GVFrame&);

  GVRegCalc(GVFrames& frames, GVBase* owner);
  virtual ~GVRegCalc() = default;

 protected:
  virtual void RegisterCalculators();

 public:
  const GVTextures* textures = nullptr;
  float minRegX = 2147483647.0f, minRegY = 2147483647.0f;
  Calculator calculators[4] = {};
};
