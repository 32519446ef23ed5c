#pragma once
// Visual-object tests on the fake display device: the fixture descriptions in xml/ and the
// sprite sheets in anim/ of the working folder, the factory reading them through "::" paths,
// and a recording draw front.
#include <gtest/gtest.h>

#include <string>

#include "core/gfx/texture_test_fixture.h"
#include "src/gv/gvdrawfront.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"

class GVTest : public TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    OpenDevice();
    for (const char* dir : {"xml", "anim"}) {
      std::string cmd = std::string("cp -r ") + TB_GV_TEST_DATA + "/" + dir + " " + root_ + "/";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    GVFactory& f = GVFactory::Instance();
    f.descriptionPrefix = "::xml/";
    f.texturePrefix = "::anim/";
    f.currentManager = &manager;
    GVDrawFront::Install(&front);
  }
  void TearDown() override {
    GVFactory& f = GVFactory::Instance();
    f.ClearCache();
    f.currentManager = nullptr;
    GVDrawFront::Install(nullptr);
    TextureTest::TearDown();
  }
  // A description written into xml/ of the working folder.
  void PutXml(const std::string& name, const std::string& text) { Put("xml/" + name + ".xml", text); }

  GVManager manager;
  GVRecordingFront front;
};
