/*
 * Runs a live platform object and checks its clipboard, address opening, clock, display set-up,
 * modal focus and plug-in search. Test bodies are lambdas that RunInPlatform calls with a
 * TPlatform started for the given command line. The URL runner, the paused-time source and the
 * library folder are hooks set outside that object, so a test that replaces one also puts it back.
 */
#include "core/app/platform.h"

#include <gtest/gtest.h>

#include "core/ui/modalwindow.h"
#include "core/app/platformdata.h"
#include "core/base/settings.h"
#include "core/app/test_platform.h"
#include "core/ui/windowmanager.h"
#include "platform/platform.h"
#include "platform/url.h"
#include "harness/test_env.h"

namespace {

std::string g_opened;
// Stands in for the real launcher: it starts no program, keeps the command in g_opened and reports
// success, which OpenUrl passes on as a value above 32.
int RecordUrl(const std::string& program, const std::string& url) {
  g_opened = program + " " + url;
  return platform::kOpenUrlStarted;
}

TEST(PlatformTest, ClipboardRoundTrip) {
  tbtest::RunInPlatform("", [](TPlatform* p) {
    EXPECT_STREQ(p->GetClipboardText().CStr(), "");
    EXPECT_TRUE(p->CopyToClipboard("Fish & Chips"));
    EXPECT_STREQ(p->GetClipboardText().CStr(), "Fish & Chips");
  });
}

TEST(PlatformTest, OpenUrlRefusesOtherSchemes) {
  platform::SetOpenUrlRunnerForTesting(&RecordUrl);
  tbtest::RunInPlatform("", [](TPlatform* p) {
    // Cleared first, so that an empty string afterwards proves the runner was not called for the
    // refused address.
    g_opened.clear();
    EXPECT_LE(p->OpenUrl("file:///etc/passwd"), 32);
    EXPECT_TRUE(g_opened.empty());
    EXPECT_GT(p->OpenUrl("https://example.com/"), 32);
    EXPECT_EQ(g_opened, "xdg-open https://example.com/");
  });
  // Embedded ("--axtest"), the "-host=" program opens it.
  tbtest::RunInPlatform("--axtest -host=/opt/host/browser", [](TPlatform* p) {
    // The embedded flag matters here because OpenUrl looks for "-host=" only when it is set.
    EXPECT_TRUE(p->Impl()->embedded);
    EXPECT_GT(p->OpenUrl("http://example.com/"), 32);
    EXPECT_EQ(g_opened, "/opt/host/browser http://example.com/");
  });
  platform::SetOpenUrlRunnerForTesting(nullptr);
}

unsigned HostPaused() { return 100; }

TEST(PlatformTest, TimeStartsAtZeroAndSetDisplayMakesTheRootScreen) {
  tbtest::RunInPlatform("", [](TPlatform* p) {
    unsigned before = p->GetTime();
    EXPECT_LT(before, 5000u);
    // Time the host link held the game is not application time.
    SetHostPausedTimeSource(&HostPaused);
    unsigned during = p->GetTime();
    SetHostPausedTimeSource(nullptr);
    // The paused 100 is added back, leaving just the time between the two calls. With before at 3
    // and 2 elapsed, during wraps to 5 - 100 as unsigned, and adding 100 and taking off 3 gives 2.
    EXPECT_LE(during + 100 - before, 20u);
    TWindowManager* wm = p->GetWindowManager();
    EXPECT_EQ(TWindowManager::GetInstance(), wm);
    EXPECT_EQ(wm->GetRootScreen(), nullptr);
    p->SetDisplay(800, 600, false);
    ASSERT_NE(wm->GetRootScreen(), nullptr);
    EXPECT_STREQ(wm->GetRootScreen()->GetName().CStr(), "_screen_");
    EXPECT_EQ(wm->GetRootScreen()->GetRect().Width(), 800);
    EXPECT_EQ(wm->GetRootScreen()->GetRect().Height(), 600);
    // With no dialog pushed, the root screen itself is the top modal window.
    EXPECT_EQ(wm->GetTopModal(), wm->GetRootScreen());
    int w = 0, h = 0;
    p->Impl()->window.GetClientSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    p->SetWindowTitle("Tansy Brook");
    EXPECT_EQ(p->Impl()->window.Title(), "Tansy Brook");
    // "viewportscale" acts on the horizontal scale only.
    SetSetting("viewportscale", "2");
    EXPECT_FLOAT_EQ(p->Impl()->viewportScaleX, 2.0f);
    EXPECT_FLOAT_EQ(p->Impl()->viewportScaleY, 1.0f);
  });
  // The window manager belongs to the platform record and is deleted with it, so no instance may
  // outlive the run.
  EXPECT_EQ(TWindowManager::GetInstance(), nullptr);
}

// A window that records the focus it received.
class FocusProbe : public TWindow {
 public:
  void OnSetFocus(TWindow* previous) override {
    ++calls;
    from = previous;
  }
  int calls = 0;
  TWindow* from = nullptr;
};

TEST(PlatformTest, ModalFocusPassesToItsRememberedWindow) {
  tbtest::RunInPlatform("", [](TPlatform* p) {
    p->SetDisplay(640, 480, false);
    TWindowManager* wm = p->GetWindowManager();
    TModalWindow* dialog = new TModalWindow();
    FocusProbe* probe = new FocusProbe();
    dialog->AddChild(probe);
    // Set before PushModal, which is what lets the push hand the focus on to the probe.
    dialog->SetFocusWindow(probe);
    wm->PushModal(dialog);
    EXPECT_EQ(wm->GetTopModal(), dialog);
    EXPECT_EQ(wm->GetFocusWindow(), probe);
    EXPECT_EQ(probe->calls, 1);
    // The dialog gets the focus first and passes it on, so the probe sees the dialog as the
    // previous holder.
    EXPECT_EQ(probe->from, dialog);
    delete probe;  // a destroyed focus window is forgotten
    EXPECT_EQ(wm->GetFocusWindow(), nullptr);
    EXPECT_EQ(dialog->GetFocusWindow(), nullptr);
  });
}

}  // namespace

namespace {

TEST(PluginPathsTest, OnlyTheProgramFolderCounts) {
  std::string programFolder = tbtest::MakeTempDir("prog");
  ASSERT_TRUE(tbtest::WriteFile(programFolder + "/b.vnmod.so", "x"));
  ASSERT_TRUE(tbtest::WriteFile(programFolder + "/a.vnmod.so", "x"));
  ASSERT_TRUE(tbtest::WriteFile(programFolder + "/other.so", "x"));
  // Same layout as DataFolderUnder gives without a publisher setting: base, "Vornic", game name.
  // XDG_DATA_HOME must be set, as a std::string cannot be built from null.
  std::string user = std::string(getenv("XDG_DATA_HOME")) + "/Vornic/PluginGame";
  ASSERT_TRUE(tbtest::WriteFile(user + "/evil.vnmod.so", "x"));
  SetSetting("gamename", "PluginGame");
  platform::SetLibraryFolderForTesting(programFolder);
  tbtest::RunInPlatform("", [&](TPlatform*) {
    std::vector<std::string> paths = PluginLibraryPaths();
    // An assertion rather than an expectation, because the next lines index the vector. The files
    // were written b before a, so the checks also fix the sorted order.
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], programFolder + "/a.vnmod.so");
    EXPECT_EQ(paths[1], programFolder + "/b.vnmod.so");
  });
  platform::SetLibraryFolderForTesting("");
}

}  // namespace
