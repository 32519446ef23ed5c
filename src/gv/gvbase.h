#pragma once
// The root of the visual-object framework's description classes: every piece that is read
// from or written to an XML description. The kind tag names the concrete class; copies check
// it before they write into a target.
class TXmlNode;

enum GVKind {
  kGVKindPlain = 0,  // hit testers, parameters
  kGVKindData = 1,
  kGVKindFrame = 2,
  kGVKindFrames = 3,
  kGVKindTexture = 4,
  kGVKindTextures = 5,
  kGVKindState = 6,
  kGVKindStates = 7,
  kGVKindEffect = 8,
  kGVKindEffects = 9,
  kGVKindObject = 10,
  kGVKindChilds = 11,
};

class GVBase {
 public:
  explicit GVBase(int kind) : kind_(kind) {}
  virtual ~GVBase() = default;
  GVBase(const GVBase&) = delete;
  GVBase& operator=(const GVBase&) = delete;

  // The framework object that owns this one, or null.
  virtual GVBase* GetParent() { return nullptr; }
  virtual const GVBase* GetParent() const { return nullptr; }
  // Reads this object from an element; owner is the object that loads it.
  virtual bool Load(TXmlNode* element, GVBase* owner) {
    (void)owner;
    return element != nullptr;
  }
  virtual bool Save(TXmlNode* element) = 0;
  // Copies this object's data into target (made by the caller); target, or null on failure.
  virtual GVBase* CopyTo(GVBase* target) { return target; }

  int GetKind() const { return kind_; }

 private:
  int kind_;
};
