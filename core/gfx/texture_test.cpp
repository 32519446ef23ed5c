/*
 * Takes textures from image files to device surfaces and back, on a test device whose colour
 * depth, formats and failures can be set. The tests write small pictures, load them through
 * TTexture and compare single surface pixels with the source pattern, or look at the log and at
 * the display's counters. Device loss is played by marking the display unavailable or releasing
 * the surfaces; restoring through the asset manager must then bring the pictures back. The cache
 * is shared within a test, so a texture still held decides whether a later request loads anything.
 */
#include "core/gfx/texture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/gfx/imagecodec.h"
#include "core/base/settings.h"
#include "core/gfx/texture_test_fixture.h"

namespace {

TEST_F(TextureTest, NameWithoutExtensionSearchesPngJpgJp2AndKeepsOptions) {
  OpenDevice();
  std::vector<uint8_t> rgba = imgtest::PatternRgba(8, 8, true);
  PutPng("pic.png", 8, 8);
  std::vector<uint8_t> bgra = imgtest::ToBgra(rgba);
  // WriteJpeg takes b, g, r, a bytes, hence the converted copy; 32 is the row length in bytes, 8
  // pixels of 4.
  ASSERT_TRUE(WriteJpeg(Engine("pic.jpg"), 0.9f, 8, 8, 32, bgra.data()));
  ASSERT_TRUE(imgtest::WriteJ2kFile(Path("pic.jp2"), 8, 8, 4, rgba, false));
  struct Step {
    const char* remove;  // removed before the load
    const char* found;
  };
  const Step steps[] = {{nullptr, "::pic.png?mipmap"},
                        {"pic.png", "::pic.jpg?mipmap"},
                        {"pic.jpg", "::pic.jp2?mipmap"}};
  for (const Step& s : steps) {
    if (s.remove) {
      ASSERT_EQ(::unlink(Path(s.remove).c_str()), 0);
    }
    // The cache name is the same in all three rounds, so t must end with each round: a texture
    // still alive would be returned without a new search for the file.
    std::shared_ptr<TTexture> t = TTexture::GetWithFlags(Engine("pic?mipmap"), 0);
    ASSERT_NE(t, nullptr) << s.found;
    EXPECT_STREQ(t->GetData()->fileName.CStr(), s.found);
    EXPECT_TRUE(t->GetData()->flags & TTextureData::kMipmap);
  }
  ASSERT_EQ(::unlink(Path("pic.jp2").c_str()), 0);
  // With all three files gone the search has nothing left to find.
  EXPECT_EQ(TTexture::GetWithFlags(Engine("pic"), 0), nullptr);
  // A missing file with an extension is not searched further.
  PutPng("other.png", 4, 4);
  EXPECT_EQ(TTexture::GetWithFlags(Engine("other.jpg"), 0), nullptr);
}

TEST_F(TextureTest, SizesMarginsAndTheLimit) {
  OpenDevice();
  PutPng("a.png", 300, 200);
  std::shared_ptr<TTexture> t = TTexture::GetWithFlags(Engine("a.png"), 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetWidth(), 300);
  EXPECT_EQ(t->GetHeight(), 200);
  // Each side grows to the next power of two, and the margin is half of what was added: (512 -
  // 300) / 2 = 106.
  EXPECT_EQ(t->GetData()->surfaceWidth, 512u);
  EXPECT_EQ(t->GetData()->surfaceHeight, 256u);
  EXPECT_EQ(t->GetData()->marginX, 106u);
  EXPECT_TRUE(t->HasAlpha());
  int sw = 0, sh = 0;
  t->GetSurfaceSize(&sw, &sh);
  EXPECT_EQ(sw, 512);
  EXPECT_EQ(sh, 256);
  // The image's pixels are on the surface.
  std::vector<uint8_t> rgba = imgtest::PatternRgba(300, 200, true);
  // Column 299 is the last of its row, so a wrong width or pitch would show here.
  const uint8_t* p = &rgba[(150 * 300 + 299) * 4];
  // The pattern is stored as r, g, b, a, while the surface word has blue in its lowest byte and
  // alpha in its highest, so p[2] comes first.
  EXPECT_EQ(SurfacePixel(t.get(), 299, 150),
            p[2] | (p[1] << 8) | (p[0] << 16) | (static_cast<uint32_t>(p[3]) << 24));

  // One pixel over the limit of 1024. With "?slow" the same file loads as a simple texture in
  // system memory, its sides rounded up from 1025 to 2048 and from 10 to 16.
  PutPng("wide.png", 1025, 10);
  EXPECT_EQ(TTexture::GetWithFlags(Engine("wide.png"), 0), nullptr);
  std::shared_ptr<TTexture> slow = TTexture::GetWithFlags(Engine("wide.png?slow"), 0);
  ASSERT_NE(slow, nullptr);
  EXPECT_TRUE(slow->IsSimple());
  EXPECT_EQ(slow->GetData()->surfaceWidth, 2048u);
  EXPECT_EQ(slow->GetData()->surfaceHeight, 16u);
  EXPECT_EQ(slow->GetWidth(), 1025);
  EXPECT_TRUE(slow->GetSurface()->Desc().caps & gfx::kCapsSystemMemory);
}

TEST_F(TextureTest, CacheNamesDecideSharing) {
  OpenDevice();
  PutPng("s.png", 16, 16, false);
  std::shared_ptr<TTexture> plain = TTexture::GetWithFlags(Engine("s.png"), 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->HasAlpha());  // the image decides: no alpha channel
  // plain is still held, so the shared cache name gives back that very object.
  EXPECT_EQ(TTexture::GetWithFlags(Engine("s.png"), TTexture::kLoadNoAlpha), plain);
  std::shared_ptr<TTexture> alpha = TTexture::GetWithFlags(Engine("s.png"), TTexture::kLoadAlpha);
  ASSERT_NE(alpha, nullptr);
  EXPECT_NE(alpha, plain);
  // The file has no alpha channel; the flag alone makes this copy an alpha texture.
  EXPECT_TRUE(alpha->HasAlpha());
  std::shared_ptr<TTexture> simple = TTexture::Get(Engine("s.png"));
  ASSERT_NE(simple, nullptr);
  EXPECT_NE(simple, plain);
  EXPECT_TRUE(simple->IsSimple());
  // Neither result is kept in a variable, but both live until the comparison ends, so the later
  // call finds the texture of the earlier one.
  EXPECT_EQ(TTexture::GetWithFlags(Engine("s.png"), TTexture::kLoadMipmap),
            TTexture::GetWithFlags(Engine("s.png"), TTexture::kLoadMipmap));
  EXPECT_NE(manager_.Find(Engine("s.png") + ":s:tex"), nullptr);
  EXPECT_NE(manager_.Find(Engine("s.png") + ":a:tex"), nullptr);
}

TEST_F(TextureTest, SquareOnlyDeviceSquaresTheSurface) {
  for (bool square : {true, false}) {
    SCOPED_TRACE(square ? "square only" : "any shape");
    // The device is closed and opened again because squareness is a property it is opened with.
    device_.Close();
    OpenDevice(32, square);
    PutPng("r.png", 256, 64);
    std::shared_ptr<TTexture> t = TTexture::GetWithFlags(Engine("r.png"), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetData()->surfaceWidth, 256u);
    // On the square-only device the height grows from 64 to 256, which leaves a margin of (256 -
    // 64) / 2 = 96.
    EXPECT_EQ(t->GetData()->surfaceHeight, square ? 256u : 64u);
    EXPECT_EQ(t->GetData()->marginY, square ? 96u : 0u);
    t.reset();
    // Simple textures are never squared.
    std::shared_ptr<TTexture> s = TTexture::Get(Engine("r.png"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetData()->surfaceHeight, 64u);
    device_.ReleaseDevice();
  }
}

TEST_F(TextureTest, SixteenBitDisplayFormatsAndShadowLock) {
  OpenDevice(16);
  PutPng("t.png", 20, 10);
  std::shared_ptr<TTexture> a = TTexture::GetWithFlags(Engine("t.png"), TTexture::kLoadAlpha);
  std::shared_ptr<TTexture> o = TTexture::GetWithFlags(Engine("t.png"), TTexture::kLoadNoAlpha);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(o, nullptr);
  // At 16 bits the alpha request decides the format: four bits for each channel with alpha, 5-6-5
  // without. The ":a" in the cache name lets both versions of the file exist together.
  EXPECT_EQ(a->GetSurface()->Format(), gfx::formats::kA4R4G4B4);
  EXPECT_EQ(o->GetSurface()->Format(), gfx::formats::kR5G6B5);

  auto* data = static_cast<TDxTextureData*>(o->GetData());
  uint32_t* pixels = nullptr;
  int pitch = 0;
  // Lock hands out 32-bit pixels whatever the surface format is. For a 16-bit surface they lie in
  // a temporary copy, with the pitch counted in pixels: 32, the surface width for an image of 20.
  ASSERT_TRUE(o->Lock(&pixels, &pitch));
  EXPECT_TRUE(data->HasShadowCopy());
  EXPECT_EQ(pitch, 32);
  // Read back from 5-6-5: channels shifted up, opaque; outside the image zero.
  std::vector<uint8_t> rgba = imgtest::PatternRgba(20, 10, true);
  const uint8_t* p = &rgba[(5 * 20 + 19) * 4];
  // The masks drop the bits that 5-6-5 cannot hold: 0xFF comes back as 0xF8 in red and blue and as
  // 0xFC in green.
  uint32_t want = (p[2] & 0xF8) | ((p[1] & 0xFC) << 8) | ((p[0] & 0xF8) << 16) | 0xFF000000u;
  EXPECT_EQ(pixels[5 * pitch + 19], want);
  // Column 25 lies past the image's 20 columns but still inside the 32-pixel row.
  EXPECT_EQ(pixels[5 * pitch + 25], 0u);
  pixels[2 * pitch + 3] = 0xFFFF0000u;
  // The red pixel was written to the copy only; Unlock converts it to the surface and then frees
  // the copy.
  o->Unlock();
  EXPECT_FALSE(data->HasShadowCopy());
  EXPECT_EQ(SurfacePixel(o.get(), 3, 2), 0xFFFF0000u);

  // A 32-bit ARGB surface locks directly.
  display_.depth = 32;
  // The new depth is read when a texture is made, so the blank one is 32-bit without opening the
  // device again.
  std::shared_ptr<TTexture> blank = TTexture::CreateBlank(8, 8, TTexture::kAlpha);
  ASSERT_NE(blank, nullptr);
  ASSERT_EQ(blank->GetSurface()->Format(), gfx::formats::kA8R8G8B8);
  ASSERT_TRUE(blank->Lock(&pixels, &pitch));
  EXPECT_FALSE(static_cast<TDxTextureData*>(blank->GetData())->HasShadowCopy());
  blank->Unlock();
}

TEST_F(TextureTest, TextureMadeWhileDeviceLostGetsItsSurfaceAtRestore) {
  OpenDevice();
  PutPng("l.png", 40, 30);
  display_.available = false;
  std::shared_ptr<TTexture> t = TTexture::GetWithFlags(Engine("l.png"), 0);
  // A lost device does not fail the load: the texture comes back with its image size known and its
  // surface missing.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetSurface(), nullptr);
  EXPECT_EQ(t->GetWidth(), 40);
  std::shared_ptr<TTexture> blank = TTexture::CreateBlank(30, 20, 0);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->GetSurface(), nullptr);
  display_.available = true;
  // RestoreAll reaches the textures through the cache, the blank one included, which has no file
  // and is only made anew.
  manager_.RestoreAll();
  ASSERT_NE(t->GetSurface(), nullptr);
  ASSERT_NE(blank->GetSurface(), nullptr);
  EXPECT_EQ(t->GetWidth(), 40);
  std::vector<uint8_t> rgba = imgtest::PatternRgba(40, 30, true);
  // The last pixel of the 40 x 30 image, which proves that the picture itself was loaded again and
  // not just an empty surface.
  const uint8_t* p = &rgba[(29 * 40 + 39) * 4];
  EXPECT_EQ(SurfacePixel(t.get(), 39, 29),
            p[2] | (p[1] << 8) | (p[0] << 16) | (static_cast<uint32_t>(p[3]) << 24));
  // Release and restore again.
  manager_.ReleaseAll();
  EXPECT_EQ(t->GetSurface(), nullptr);
  manager_.RestoreAll();
  EXPECT_NE(t->GetSurface(), nullptr);
  // Losing and restoring the device is normal and must not flag the display as broken.
  EXPECT_EQ(display_.broken, 0);
}

TEST_F(TextureTest, RestoreLogsAndFlagsOnlyWhenFilesRemain) {
  OpenDevice();
  PutPng("gone.png", 8, 8);
  std::shared_ptr<TTexture> t = TTexture::GetWithFlags(Engine("gone.png"), 0);
  ASSERT_NE(t, nullptr);
  // Restoring reads the file again, so removing it after the load is enough to make the restore
  // fail.
  ASSERT_EQ(::unlink(Path("gone.png").c_str()), 0);
  t->ReleaseVideoMemory();
  t->Restore();
  EXPECT_EQ(t->GetSurface(), nullptr);
  EXPECT_NE(LogText().find("TDxTextureData::Restore: Failed to restore from file ::gone.png."),
            std::string::npos);
  // A file that is missing altogether is logged but not held against the display.
  EXPECT_EQ(display_.broken, 0);
  // The file is back but cannot be decoded: the display is flagged.
  Put("gone.png", "broken");
  t->Restore();
  EXPECT_EQ(display_.broken, 1);
}

TEST_F(TextureTest, BlankTexturesLeaveTheCacheWhenDestroyed) {
  OpenDevice();
  // Compared with the count at the start, so entries that were there before do not matter.
  int before = manager_.GetCount();
  std::shared_ptr<TTexture> t = TTexture::CreateBlank(10, 6, TTexture::kAlpha);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetWidth(), 10);
  EXPECT_EQ(t->GetHeight(), 6);
  EXPECT_TRUE(t->GetData()->flags & TTextureData::kBlank);
  EXPECT_EQ(manager_.GetCount(), before + 1);
  // A blank alpha texture starts out fully transparent.
  EXPECT_EQ(SurfacePixel(t.get(), 5, 5), 0u);
  // t is the last owner, so this runs the destructor, which takes the address name out of the
  // cache.
  t.reset();
  EXPECT_EQ(manager_.GetCount(), before);
}

TEST_F(TextureTest, SaveWritesPngAndJpegAndRefusesOtherNames) {
  OpenDevice();
  PutPng("src.png", 24, 12);
  std::shared_ptr<TTexture> t = TTexture::GetWithFlags(Engine("src.png"), TTexture::kLoadAlpha);
  ASSERT_NE(t, nullptr);
  // A refused name leaves three traces to check: the false result, the log line and no file on
  // disk.
  EXPECT_FALSE(t->Save(Engine("out.bmp"), 1.0f));
  EXPECT_NE(LogText().find("TTexture::Save only supports .jpg and .png files"), std::string::npos);
  EXPECT_FALSE(Exists("out.bmp"));
  // The quality is used for JPEG only; the PNG must come back exact whatever is passed.
  ASSERT_TRUE(t->Save(Engine("out.png"), 0.5f));
  uint8_t* buffer = nullptr;
  int w = 0, h = 0, s = 0;
  bool alpha = false;
  ASSERT_TRUE(ReadPng(Engine("out.png"), &buffer, &w, &h, &s, &alpha));
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 12);
  std::vector<uint8_t> rgba = imgtest::PatternRgba(24, 12, true);
  const uint8_t* p = &rgba[(11 * 24 + 23) * 4];
  EXPECT_EQ(imgtest::PixelAt(buffer, s, 23, 11),
            p[2] | (p[1] << 8) | (p[0] << 16) | (static_cast<uint32_t>(p[3]) << 24));
  // The reader allocates the buffer and the caller frees it, before the next read puts a new
  // pointer in its place.
  FreeImageBuffer(buffer);
  ASSERT_TRUE(t->Save(Engine("out.jpg"), 0.8f));
  ASSERT_TRUE(ReadJpeg(Engine("out.jpg"), &buffer, &w, &h, &s));
  // JPEG loses detail, so the size is compared and not the pixels.
  EXPECT_EQ(w, 24);
  FreeImageBuffer(buffer);
}

TEST_F(TextureTest, MasksSupplyAlphaFromTheirRedChannel) {
  OpenDevice();
  std::vector<uint8_t> bgra = imgtest::ToBgra(imgtest::PatternRgba(16, 16, false));
  ASSERT_TRUE(WriteJpeg(Engine("m.jpg"), 0.95f, 16, 16, 64, bgra.data()));
  std::vector<uint8_t> mask(16 * 16 * 4);
  for (int i = 0; i < 16 * 16; ++i) {
    // Red counts from 0 to 255 over the 256 pixels, so each pixel's alpha tells its place: y * 16
    // + x. The other channels are constant, and alpha taken from one of them would show.
    mask[i * 4] = static_cast<uint8_t>(i);  // red
    mask[i * 4 + 1] = 7;
    mask[i * 4 + 2] = 9;
    mask[i * 4 + 3] = 255;
  }
  ASSERT_TRUE(imgtest::WriteRgbaPng(Path("mm.png"), 16, 16, mask));
  // The mask name has no extension and is searched for like an image name; maskName holds what was
  // found.
  std::shared_ptr<TTexture> t = TTexture::GetMasked(Engine("m.jpg"), Engine("mm"), false);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->HasAlpha());
  EXPECT_STREQ(t->GetData()->maskName.CStr(), "::mm.png");
  // Row 3, column 5: 3 * 16 + 5 = 53.
  EXPECT_EQ(SurfacePixel(t.get(), 5, 3) >> 24, 3u * 16 + 5);
  // A mask of another size is ignored.
  ASSERT_TRUE(imgtest::WriteRgbaPng(Path("small.png"), 4, 4, std::vector<uint8_t>(64, 0)));
  std::shared_ptr<TTexture> u = TTexture::GetMasked(Engine("m.jpg"), Engine("small.png"), false);
  ASSERT_NE(u, nullptr);
  // The picture still loads and stays opaque, as a JPEG brings no alpha of its own.
  EXPECT_EQ(SurfacePixel(u.get(), 5, 3) >> 24, 255u);
  // A missing mask fails the load.
  EXPECT_EQ(TTexture::GetMasked(Engine("m.jpg"), Engine("none.png"), false), nullptr);

  // "automergemask" takes "<name>.mask.png" for a JPEG.
  ASSERT_TRUE(imgtest::WriteRgbaPng(Path("m.mask.png"), 16, 16, mask));
  std::shared_ptr<TTexture> plain = TTexture::GetWithFlags(Engine("m.jpg"), 0);
  // The setting is off, so the mask file lying beside the image is not used.
  EXPECT_FALSE(plain->HasAlpha());
  SetSetting("automergemask", "1");
  // The mipmap flag is there for its cache name: plain is still held, and the same name would
  // return it without looking for the mask.
  std::shared_ptr<TTexture> merged = TTexture::GetWithFlags(Engine("m.jpg"), TTexture::kLoadMipmap);
  // Put back at once, since later loads read the same setting.
  SetSetting("automergemask", "0");
  ASSERT_NE(merged, nullptr);
  EXPECT_TRUE(merged->HasAlpha());
  // Row 1, column 2: 16 + 2 = 18.
  EXPECT_EQ(SurfacePixel(merged.get(), 2, 1) >> 24, 18u);
}

TEST_F(TextureTest, BlitCopiesIntoAnotherTextureClampingTheRectangle) {
  OpenDevice();
  PutPng("b.png", 8, 8, false);
  std::shared_ptr<TTexture> src = TTexture::Get(Engine("b.png"));
  std::shared_ptr<TTexture> dst = TTexture::CreateBlank(32, 32, TTexture::kSimple);
  ASSERT_NE(src, nullptr);
  ASSERT_NE(dst, nullptr);
  // Reaches past the image on all four sides and is clamped to (0, 0, 8, 8). The target point does
  // not move with it, so pixel (7, 7) lands on (17, 19) and column 9 stays blank.
  TRect r(-4, -4, 100, 100);
  src->Blit(10, 12, &r, dst.get());
  EXPECT_EQ(SurfacePixel(dst.get(), 10 + 7, 12 + 7) & 0xFFFFFF,
            SurfacePixel(src.get(), 7, 7) & 0xFFFFFF);
  EXPECT_EQ(SurfacePixel(dst.get(), 9, 12) & 0xFFFFFF, 0u);
}

TEST_F(TextureTest, CreationFailuresAreLoggedAndTheLoadStillSucceeds) {
  OpenDevice();
  PutPng("v.png", 16, 16);
  // Only the next call fails, so the RestoreAll at the end can make the surface.
  device_.FailNext("CreateSurface", gfx::Result::OutOfVideoMemory);
  std::shared_ptr<TTexture> t = TTexture::GetWithFlags(Engine("v.png"), 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetSurface(), nullptr);
  EXPECT_GE(display_.outOfMemory, 1);
  EXPECT_NE(LogText().find("DX Error:  (0x8876017c), File .\\dxtexturedata, Line 642"),
            std::string::npos);
  manager_.RestoreAll();
  EXPECT_NE(t->GetSurface(), nullptr);
}

TEST_F(TextureTest, SixteenBitTextureOnThirtyTwoBitDisplayAsksToSwitch) {
  // The device offers 16-bit formats only, while the display runs at 32 bits.
  device_.SetTextureFormats({gfx::formats::kR5G6B5, gfx::formats::kA4R4G4B4});
  OpenDevice(32);
  PutPng("h.png", 8, 8);
  std::shared_ptr<TTexture> t = TTexture::GetWithFlags(Engine("h.png"), TTexture::kLoadAlpha);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetSurface()->Format(), gfx::formats::kA4R4G4B4);
  EXPECT_NE(LogText().find("D3DXCreateTexture::CreateSurface: Created a 16 bit texture when "
                           "requesting 32 bits. Switching to 16 bit mode"),
            std::string::npos);
  // The request to switch modes arrives through the same counter as running out of video memory.
  EXPECT_EQ(display_.outOfMemory, 1);
}

TEST_F(TextureTest, SimpleAlphaTextureTakesTheDevicesBestAlphaFormat) {
  OpenDevice(16);
  PutPng("c.png", 8, 8);
  // Get takes no flags, so the alpha request has to travel in the name.
  std::shared_ptr<TTexture> t = TTexture::Get(Engine("c.png?alpha"));
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->IsSimple());
  EXPECT_EQ(t->GetSurface()->Format(), gfx::formats::kA4R4G4B4);
  EXPECT_TRUE(t->GetSurface()->Desc().caps & gfx::kCapsOffscreenPlain);
  EXPECT_FALSE(static_cast<TDxTextureData*>(t->GetData())->MadeByD3dx());
  // The conversion path keeps the top four bits of each channel.
  std::vector<uint8_t> rgba = imgtest::PatternRgba(8, 8, true);
  const uint8_t* p = &rgba[(7 * 8 + 7) * 4];
  // 0xF0 keeps the top four bits: 0xAB becomes 0xA0.
  uint32_t want = (p[2] & 0xF0) | ((p[1] & 0xF0) << 8) | ((p[0] & 0xF0) << 16) |
                  (static_cast<uint32_t>(p[3] & 0xF0) << 24);
  uint32_t got = SurfacePixel(t.get(), 7, 7);
  // The low four bits depend on how the read-back widens a channel, so they are masked out.
  EXPECT_EQ(got & 0xF0F0F0F0u, want);
}

TEST_F(TextureTest, ScreenBlitsPlaceThePictureScaledOrNot) {
  OpenDevice();
  PutPng("b.png", 8, 8, false);
  std::shared_ptr<TTexture> src = TTexture::Get(Engine("b.png"));
  ASSERT_NE(src, nullptr);
  gfx::IDeviceSurface* back = display_.back.get();
  uint32_t corner = SurfacePixel(src.get(), 7, 7) & 0xFFFFFF;
  // A black corner could not be told from the cleared screen, and the checks below would prove
  // nothing.
  ASSERT_NE(corner, 0u);
  src->Blit(20, 30);
  // Pixel 7 of the picture lands on 20 + 7 and 30 + 7; one step further the screen must be
  // untouched.
  EXPECT_EQ(Pixel(back, 27, 37) & 0xFFFFFF, corner);
  EXPECT_EQ(Pixel(back, 28, 38) & 0xFFFFFF, 0u);
  // Scaled by 2: the point and the size are scaled.
  back->ColorFill(nullptr, 0);
  display_.scale = 2.0f;
  src->Blit(20, 30);
  // At scale 2 the point (20, 30) becomes (40, 60) and 8 pixels become 16, so the last one lies at
  // offset 15.
  EXPECT_EQ(Pixel(back, 40 + 15, 60 + 15) & 0xFFFFFF, corner);
  EXPECT_EQ(Pixel(back, 40 + 16, 60 + 16) & 0xFFFFFF, 0u);
  display_.scale = 1.0f;
  // A failing fast copy falls back to the converting copy and is logged once.
  back->ColorFill(nullptr, 0);
  // The failure has to last for both copies below, or the second could not show that the message
  // is not repeated.
  device_.FailAlways("BltFast", gfx::Result::Fail);
  src->Blit(0, 0);
  src->Blit(0, 0);
  device_.ClearFailures();
  EXPECT_EQ(Pixel(back, 7, 7) & 0xFFFFFF, corner);
  std::string log = LogText();
  size_t first = log.find("File .\\dxtexturedata, Line 1172");
  ASSERT_NE(first, std::string::npos);
  // Starting 40 characters on skips the line number inside the first message itself.
  EXPECT_EQ(log.find("Line 1172", first + 40), std::string::npos);
  // No destination: the display is flagged.
  display_.back.reset();
  src->Blit(0, 0);
  EXPECT_EQ(display_.broken, 1);
}

}  // namespace
