/*
 * Loads animated textures from an XML or binary description and draws one frame of their sheet
 * image at a time. Get looks in the asset cache first; for a new texture it runs LoadDescription,
 * which picks a parser by file name and fills seq_, and then LoadImage, which depends on the
 * directory and image names set there. ParseAnm and EncodeAnm must keep the same field order,
 * because the binary form has no field names to find the place again. Drawing and the size and
 * rectangle queries go through GetFrame, which turns a bad index into null.
 */
#include "core/gfx/animtexture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/assets/assetmanager.h"
#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/gfx/renderfront.h"
#include "core/files/xml.h"

namespace {

// Little-endian reads that fail once the bytes run out.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The subtraction cannot wrap: pos_ moves forward only after a check against Left, so it never
  // passes size_.
  size_t Left() const { return size_ - pos_; }
  bool Int(int* out) {
    if (Left() < 4) return false;
    // Building the value from single bytes works for any host byte order and alignment. The casts
    // come before the shifts so that a high top byte is not shifted into the sign of an int.
    uint32_t v = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
                 static_cast<uint32_t>(data_[pos_ + 2]) << 16 |
                 static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    *out = static_cast<int>(v);
    return true;
  }
  bool Float(float* out) {
    int v;
    if (!Int(&v)) return false;
    // The bits are copied, not converted: 00 00 80 3F reads as 1.0.
    std::memcpy(out, &v, 4);
    return true;
  }
  // A string is a length followed by that many bytes, with no terminator. A length of zero or less
  // gives an empty string and uses up only the length field. Because of that test, the cast below
  // cannot turn a negative length into a huge one.
  bool String(str* out) {
    int n;
    if (!Int(&n)) return false;
    if (n <= 0) {
      *out = str();
      return true;
    }
    if (static_cast<size_t>(n) > Left()) return false;
    *out = str(reinterpret_cast<const char*>(data_ + pos_), static_cast<unsigned>(n));
    pos_ += static_cast<size_t>(n);
    return true;
  }
  // True when the next four bytes are the tag (consumed); false leaves the position.
  bool Tag(const char* tag) {
    if (Left() < 4 || std::memcmp(data_ + pos_, tag, 4) != 0) return false;
    pos_ += 4;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A missing attribute reads as an empty string, which atoi turns into 0. Callers that must tell
// "missing" from 0 test IsEmpty first.
int AttrInt(const TXmlNode* node, const char* name) {
  return std::atoi(node->GetAttribute(name).CStr());
}
float AttrFloat(const TXmlNode* node, const char* name) {
  return static_cast<float>(std::atof(node->GetAttribute(name).CStr()));
}

}  // namespace

// Fields go into seq as they are read, so a false return can leave it half filled. LoadDescription
// clears the frames in that case.
bool ParseAnm(const uint8_t* data, size_t size, TAnimSequence* seq) {
  Reader r(data, size);
  int unused = 0, version = 0;
  if (!r.Tag("ANIM") || !r.Int(&unused) || !r.Int(&version) || !r.String(&seq->name) ||
      !r.String(&seq->source))
    return false;
  if (!r.Tag("IMGN") || !r.Int(&seq->regX) || !r.Int(&seq->regY) || !r.Int(&seq->sheetWidth) ||
      !r.Int(&seq->sheetHeight))
    return false;
  if (version == 1) {
    float skip;
    for (int i = 0; i < 4; ++i)
      if (!r.Float(&skip)) return false;
  }
  if (!r.String(&seq->imageName) || !r.String(&seq->maskName)) return false;
  int count = 0;
  if (!r.Tag("FRMS") || !r.Int(&count) || count < 0) return false;
  // The smallest frame: six ints, alpha, six floats, an empty name and no anchors.
  const size_t minFrame = 6 * 4 + (version > 1 ? 4 : 0) + 6 * 4 + 4 + 4;
  // Checked before the allocation, so a damaged count cannot ask for more frames than the bytes
  // could hold. Dividing avoids an overflow in count * minFrame. In version 2 minFrame is 60, so
  // 600 bytes left allow at most 10 frames.
  if (static_cast<size_t>(count) > r.Left() / minFrame) return false;
  // Assigning fresh frames drops earlier ones and gives each an alpha of 1, which version 1 frames
  // keep.
  seq->frames.assign(static_cast<size_t>(count), TAnimFrame());
  seq->maxFrameWidth = seq->maxFrameHeight = 0;
  for (TAnimFrame& f : seq->frames) {
    if (!r.Int(&f.regX) || !r.Int(&f.regY) || !r.Int(&f.x) || !r.Int(&f.y) || !r.Int(&f.w) ||
        !r.Int(&f.h))
      return false;
    if (version > 1 && !r.Float(&f.alpha)) return false;
    for (float& v : f.xform)
      if (!r.Float(&v)) return false;
    int anchors = 0;
    if (!r.String(&f.name) || !r.Int(&anchors) || anchors < 0) return false;
    // The smallest anchor takes 12 bytes: two ints and the length of an empty name.
    if (static_cast<size_t>(anchors) > r.Left() / 12) return false;
    f.anchors.resize(static_cast<size_t>(anchors));
    for (TAnimAnchor& a : f.anchors)
      if (!r.Int(&a.x) || !r.Int(&a.y) || !r.String(&a.name)) return false;
    seq->maxFrameWidth = std::max(seq->maxFrameWidth, f.w);
    seq->maxFrameHeight = std::max(seq->maxFrameHeight, f.h);
  }
  // The script chunk is optional.
  seq->script = str();
  // Another tag, no more bytes or a script cut short all leave the script empty, and the parse
  // still succeeds because the frames are complete.
  if (r.Tag("SCRP")) {
    str script;
    if (r.String(&script)) seq->script = script;
  }
  return true;
}

namespace {

void PutInt(std::vector<uint8_t>* out, int v) {
  uint32_t u = static_cast<uint32_t>(v);
  // Lowest byte first, as Reader::Int expects: 300 is written as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(u >> (8 * i)));
}
void PutFloat(std::vector<uint8_t>* out, float f) {
  int v;
  std::memcpy(&v, &f, 4);
  PutInt(out, v);
}
void PutString(std::vector<uint8_t>* out, const str& s) {
  PutInt(out, s.Length());
  out->insert(out->end(), s.CStr(), s.CStr() + s.Length());
}
void PutTag(std::vector<uint8_t>* out, const char* tag) {
  out->insert(out->end(), tag, tag + 4);
}

}  // namespace

std::vector<uint8_t> EncodeAnm(const TAnimSequence& seq, int version, bool withScript) {
  std::vector<uint8_t> out;
  PutTag(&out, "ANIM");
  // ParseAnm reads this field and ignores its value, but it must be there to keep the version in
  // place.
  PutInt(&out, 0);
  PutInt(&out, version);
  PutString(&out, seq.name);
  PutString(&out, seq.source);
  PutTag(&out, "IMGN");
  PutInt(&out, seq.regX);
  PutInt(&out, seq.regY);
  PutInt(&out, seq.sheetWidth);
  PutInt(&out, seq.sheetHeight);
  // ParseAnm skips four floats here in version 1; without them it would take the image name's
  // length from the wrong bytes.
  if (version == 1)
    for (int i = 0; i < 4; ++i) PutFloat(&out, 0.0f);
  PutString(&out, seq.imageName);
  PutString(&out, seq.maskName);
  PutTag(&out, "FRMS");
  PutInt(&out, seq.FrameCount());
  for (const TAnimFrame& f : seq.frames) {
    for (int v : {f.regX, f.regY, f.x, f.y, f.w, f.h}) PutInt(&out, v);
    if (version > 1) PutFloat(&out, f.alpha);
    for (float v : f.xform) PutFloat(&out, v);
    PutString(&out, f.name);
    PutInt(&out, static_cast<int>(f.anchors.size()));
    for (const TAnimAnchor& a : f.anchors) {
      PutInt(&out, a.x);
      PutInt(&out, a.y);
      PutString(&out, a.name);
    }
  }
  if (withScript) {
    PutTag(&out, "SCRP");
    PutString(&out, seq.script);
  }
  return out;
}

// A missing img node is logged and parsing goes on, so later faults are logged too, but the result
// is false. A missing sequence, framelist or frame ends the parse at once.
bool ParseAnimXml(const char* text, size_t size, const str& fileName, TAnimSequence* seq) {
  TXmlNode doc;
  doc.LoadFromBuffer(text, size);
  TXmlNode* sequence = doc.FindChild("sequence");
  if (!sequence) {
    LogPrintf("Animation %s does not contain a sequence node", fileName.CStr());
    return false;
  }
  bool ok = true;
  seq->name = sequence->GetAttribute("name");
  seq->source = sequence->GetAttribute("source");
  if (TXmlNode* img = sequence->FindChild("img")) {
    // The presence of regx decides for both coordinates; a regy alone is ignored.
    if (!img->GetAttribute("regx").IsEmpty()) {
      seq->regX = AttrInt(img, "regx");
      seq->regY = AttrInt(img, "regy");
    }
    seq->sheetWidth = AttrInt(img, "w");
    seq->sheetHeight = AttrInt(img, "h");
    seq->imageName = img->GetAttribute("name");
    seq->maskName = img->GetAttribute("mask");
  } else {
    LogPrintf("Animation %s does not contain an img node", fileName.CStr());
    ok = false;
  }
  TXmlNode* list = sequence->FindChild("framelist");
  if (!list) {
    LogPrintf("Animation %s does not contain a framelist node", fileName.CStr());
    return false;
  }
  // Other children are filtered out first, so that index i - 1 below is the previous frame. The
  // pointers belong to doc and last as long as it does.
  std::vector<TXmlNode*> frames;
  for (size_t i = 0; i < list->ChildCount(); ++i)
    if (list->Child(i)->GetName() == "frame") frames.push_back(list->Child(i));
  if (frames.empty()) {
    LogPrintf("Animation %s does not contain any frames!", fileName.CStr());
    return false;
  }
  seq->frames.assign(frames.size(), TAnimFrame());
  seq->maxFrameWidth = seq->maxFrameHeight = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const TXmlNode* n = frames[i];
    TAnimFrame& f = seq->frames[i];
    f.x = AttrInt(n, "x");
    f.y = AttrInt(n, "y");
    f.w = AttrInt(n, "w");
    f.h = AttrInt(n, "h");
    f.name = n->GetAttribute("name");
    // Without the test a frame that gives no alpha would read as 0 and be invisible.
    f.alpha = n->GetAttribute("alpha").IsEmpty() ? 1.0f : AttrFloat(n, "alpha");
    // A frame without regx repeats the frame before it, so a value carries on until another frame
    // sets one. The first frame has none before it and stays at 0, 0; the sheet's own regx is not
    // used.
    if (!n->GetAttribute("regx").IsEmpty()) {
      f.regX = AttrInt(n, "regx");
      f.regY = AttrInt(n, "regy");
    } else if (i > 0) {
      f.regX = seq->frames[i - 1].regX;
      f.regY = seq->frames[i - 1].regY;
    }
    str xform = n->GetAttribute("xform");
    if (!xform.IsEmpty()) {
      const char* p = xform.CStr();
      // atof stops at the space after a number, and strchr then moves p past that space, so
      // numbers must be parted by exactly one. If fewer than six are given, the rest stay 0.
      for (int k = 0; k < 6 && p; ++k) {
        f.xform[k] = static_cast<float>(std::atof(p));
        p = std::strchr(p, ' ');
        if (p) ++p;
      }
    } else if (i > 0) {
      // This also copies the kNoTransform mark, so frames ahead of the first xform stay without a
      // transform.
      std::copy(seq->frames[i - 1].xform, seq->frames[i - 1].xform + 6, f.xform);
    }
    for (size_t k = 0; k < n->ChildCount(); ++k) {
      const TXmlNode* a = n->Child(k);
      if (a->GetName() != "anchor") continue;
      TAnimAnchor anchor;
      anchor.name = a->GetAttribute("name");
      anchor.x = AttrInt(a, "x");
      anchor.y = AttrInt(a, "y");
      f.anchors.push_back(anchor);
    }
    seq->maxFrameWidth = std::max(seq->maxFrameWidth, f.w);
    seq->maxFrameHeight = std::max(seq->maxFrameHeight, f.h);
  }
  // The luascript attribute wins; the element's text is used when it is absent or empty.
  if (TXmlNode* script = sequence->FindChild("script")) {
    seq->script = script->GetAttribute("luascript");
    if (seq->script.IsEmpty()) seq->script = script->GetText();
  }
  return ok;
}

TAnimatedTexture::TAnimatedTexture(const str& file) {
  seq_.fileName = file;
}

TAnimatedTexture::~TAnimatedTexture() = default;

std::shared_ptr<TAnimatedTexture> TAnimatedTexture::Get(str file, str imageOverride,
                                                        str maskOverride) {
  // The overrides are part of the key, so one description with two different sheets gives two
  // entries.
  str name = file + ":" + imageOverride + ":" + maskOverride;
  TAssetManager* m = TAssetManager::Instance();
  if (m) {
    if (std::shared_ptr<TAnimatedTexture> hit = AssetCast<TAnimatedTexture>(m->Find(name)))
      return hit;
  }
  std::shared_ptr<TAnimatedTexture> texture(new TAnimatedTexture(file));
  if (m) m->Add(name, texture);
  if (!texture->LoadDescription(imageOverride, maskOverride) || !texture->LoadImage())
    return nullptr;
  return texture;
}

bool TAnimatedTexture::LoadDescription(const str& imageOverride, const str& maskOverride) {
  str found = seq_.fileName;
  // The name is tried as given, then with ".xml", then with ".anm", so XML wins when both forms
  // exist.
  if (!FileExists(found)) {
    found = seq_.fileName + ".xml";
    if (!FileExists(found)) found = seq_.fileName + ".anm";
    if (!FileExists(found)) return false;
  }
  bool ok = false;
  if (found.Find(".xml") >= 0) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(found, bytes)) return false;
    ok = ParseAnimXml(reinterpret_cast<const char*>(bytes.data()), bytes.size(), seq_.fileName,
                      &seq_);
  } else if (found.Find(".anm") >= 0) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(found, bytes)) return false;
    ok = ParseAnm(bytes.data(), bytes.size(), &seq_);
    if (!ok) {
      LogPrintf("TAnimatedTexture: damaged animation file %s", found.CStr());
      // Drops frames read before the damage, so GetFrame finds none.
      seq_.frames.clear();
    }
  }
  if (!ok) return false;
  int cut = -1;
  for (int i = 0; i < seq_.fileName.Length(); ++i)
    if (seq_.fileName.At(i) == '/' || seq_.fileName.At(i) == '\\') cut = i;
  seq_.directory = cut >= 0 ? seq_.fileName.Substr(0, cut + 1) : str();
  // Applied after parsing because the parsers write both names and would replace the overrides.
  if (!imageOverride.IsEmpty()) seq_.imageName = imageOverride;
  if (!maskOverride.IsEmpty()) seq_.maskName = maskOverride;
  return true;
}

bool TAnimatedTexture::LoadImage() {
  TTextureData* data = GetData();
  if (!data) return false;
  data->flags |= TTextureData::kAlpha;
  data->flags &= static_cast<uint8_t>(~TTextureData::kImageAlpha);
  str image = seq_.directory + seq_.imageName;
  if (!seq_.maskName.IsEmpty()) {
    str mask = seq_.directory + seq_.maskName;
    // Image and mask are looked for next to the description first, then under their names as
    // given. Both come from the same place, never one from each.
    return data->Load(image.CStr(), mask.CStr()) ||
           data->Load(seq_.imageName.CStr(), seq_.maskName.CStr());
  }
  return data->Load(image.CStr(), nullptr) || data->Load(seq_.imageName.CStr(), nullptr);
}

const TAnimFrame* TAnimatedTexture::GetFrame(int index) const {
  if (index < 0 || index >= seq_.FrameCount()) return nullptr;
  return &seq_.frames[static_cast<size_t>(index)];
}

int TAnimatedTexture::GetWidth() const {
  const TAnimFrame* f = GetFrame(seq_.currentFrame);
  return f ? f->w : 0;
}

int TAnimatedTexture::GetHeight() const {
  const TAnimFrame* f = GetFrame(seq_.currentFrame);
  return f ? f->h : 0;
}

TRect TAnimatedTexture::GetFrameRect(int index) const {
  const TAnimFrame* f = GetFrame(index);
  return f ? TRect(f->x, f->y, f->x + f->w, f->y + f->h) : TRect();
}

TVec2 TAnimatedTexture::GetFrameRegistration(int index) const {
  const TAnimFrame* f = GetFrame(index);
  return f ? TVec2(static_cast<float>(f->regX), static_cast<float>(f->regY)) : TVec2(0, 0);
}

void TAnimatedTexture::Draw(const TDrawSpec& spec) {
  if (seq_.currentFrame == -1) return;
  const TAnimFrame* f = GetFrame(seq_.currentFrame);
  if (!f) return;
  TDrawSpec d = spec;
  // A pivot set by the caller wins over the registration point. Mirroring flips the point within
  // the frame so that the same spot of the picture stays on the drawing position: with w = 16 and
  // regX = 5 the mirrored pivot is 11.
  if (!(d.mFlags & TDrawSpec::kPivot)) {
    d.mFlags |= TDrawSpec::kPivot;
    d.mPivot = TVec2(static_cast<float>(f->regX), static_cast<float>(f->regY));
    if (d.mFlags & TDrawSpec::kMirrorX) d.mPivot.x = static_cast<float>(f->w) - d.mPivot.x;
    if (d.mFlags & TDrawSpec::kMirrorY) d.mPivot.y = static_cast<float>(f->h) - d.mPivot.y;
  }
  if (f->HasTransform()) {
    TMat3 frame;
    frame.Set(f->xform[0], f->xform[1], 0, f->xform[2], f->xform[3], 0, f->xform[4], f->xform[5],
              1);
    // The caller's matrix is taken from spec because d.mMatrix receives the product.
    d.mMatrix.Multiply(frame, spec.mMatrix);
  }
  if (f->w == 0) return;
  TRect frameRect(f->x, f->y, f->x + f->w, f->y + f->h);
  // A caller's source rectangle is relative to the frame, so it is moved into the sheet and
  // clipped to keep neighbouring frames out. With a frame at x = 16, w = 16, a span of 4 to 20
  // becomes 20 to 36 and is cut to 20 to 32.
  if (d.mFlags & TDrawSpec::kSourceRect) {
    TRect moved(d.mSourceRect.left + f->x, d.mSourceRect.top + f->y, d.mSourceRect.right + f->x,
                d.mSourceRect.bottom + f->y);
    d.mSourceRect.Intersect(moved, frameRect);
  } else {
    d.mSourceRect = frameRect;
    d.mFlags |= TDrawSpec::kSourceRect;
  }
  // The opacities multiply: 0.5 from the caller and 0.5 from the frame draw at 0.25.
  d.mAlpha *= f->alpha;
  DrawQuad(d);
}
