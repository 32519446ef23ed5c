#pragma once
// Text tests on the synthetic box fonts that mkfont makes at build time (testdata/*.txt):
// "fonts/test.mvec" (ascent 12, descent 4: at size 20 a font unit is 4 quarter pixels) and the
// fallback "fonts/default.mvec" (ascent 28, descent 4: 2 quarter pixels), both memory files,
// plus "fonts/broken.mvec", which does not parse. The log goes to a fresh folder.
#include <gtest/gtest.h>

#include <string>

#include "core/base/debuglog.h"
#include "core/base/settings.h"
#include "core/files/file.h"
#include "core/gfx/fontcache.h"
#include "core/gfx/textsprite.h"
#include "harness/test_env.h"

class TextFontTest : public ::testing::Test {
 protected:
  static constexpr const char* kFont = "fonts/test.mvec";

  void SetUp() override {
    logDir_ = tbtest::MakeTempDir("text");
    ASSERT_FALSE(logDir_.empty());
    LogOpen(logDir_.c_str());
    ClearFontCache();
    ClearAssetIndex();
    ResetLegacyLineWrapForTesting();
    text_ = tbtest::ReadFile(std::string(TB_TEXT_TEST_FONTS) + "/textfont.mvec");
    fallback_ = tbtest::ReadFile(std::string(TB_TEXT_TEST_FONTS) + "/fallbackfont.mvec");
    ASSERT_GT(text_.size(), 12u);
    ASSERT_GT(fallback_.size(), 12u);
    AddMemoryFile("fonts/test.mvec", text_.data(), static_cast<uint32_t>(text_.size()));
    AddMemoryFile("fonts/default.mvec", fallback_.data(), static_cast<uint32_t>(fallback_.size()));
    AddMemoryFile("fonts/broken.mvec", kBroken, sizeof kBroken - 1);
  }
  void TearDown() override {
    for (TTextSprite* s : sprites_) TTextSprite::Delete(s);
    ClearFontCache();
    ClearAssetIndex();
    ResetLegacyLineWrapForTesting();
    LogOpen(nullptr);
  }

  // A sprite in the test font at size 20 (owned by the fixture).
  TTextSprite* Make(const char* text, int width, int height = 100, int flags = 0,
                    const char* font = kFont, int size = 20) {
    TTextSprite* s = TTextSprite::Create(text, width, height, flags, font, size, kWhite);
    sprites_.push_back(s);
    return s;
  }
  std::string LogText() const { return tbtest::ReadFile(logDir_ + "/logfile.txt"); }
  static int Count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
      ++n;
    return n;
  }

  inline static const TColor kWhite{1, 1, 1, 1};
  static constexpr char kBroken[] = "BROKEN FONT";
  std::string logDir_, text_, fallback_;
  std::vector<TTextSprite*> sprites_;
};
