// Starts the game program as real processes: the single-instance rule and a clean close.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "harness/test_env.h"

extern char** environ;

namespace {

std::string ProgramPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  std::string self(buf, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/')) + "/tansybrook";
}

std::string LogPath() {
  return std::string(getenv("XDG_DATA_HOME")) + "/Olma/TansyBrookMeadowEmpress/logfile.txt";
}

// The game's own leveled log.
std::string GameLogPath() {
  return std::string(getenv("XDG_DATA_HOME")) + "/Olma/TansyBrookMeadowEmpress/debug_log.csv";
}

// Starts the program with SDL's signal handling on, so that SIGTERM arrives as a close
// request the way the desktop's close button does; in the folder given, when one is.
pid_t Start(const std::vector<std::string>& args, const std::string& folder = std::string()) {
  unlink(LogPath().c_str());
  std::string program = ProgramPath();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "SDL_NO_SIGNAL_HANDLERS=", 23) != 0) env.push_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : -1;
}

// Waits for the process to end; the exit status, or -1000 when it did not end in time.
int WaitExit(pid_t pid, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 20) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1000;
}

bool IsRunning(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// Waits until a started program has written its version line.
bool WaitReady(int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 50) {
    if (tbtest::ReadFile(LogPath()).find(", version ") != std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void Stop(pid_t pid) {
  if (pid > 0 && IsRunning(pid)) kill(pid, SIGKILL);
  if (pid > 0) waitpid(pid, nullptr, 0);
}

// Ends a started program when the test leaves, also after a failed assertion.
struct StopAtEnd {
  pid_t pid;
  ~StopAtEnd() { Stop(pid); }
};

// Starts the program, waits until it is ready and ends it with a termination request: it must
// exit with 0.
void RunUntilReadyThenTerminate(const std::vector<std::string>& args,
                                const std::string& folder = std::string()) {
  pid_t p = Start(args, folder);
  ASSERT_GT(p, 0);
  StopAtEnd stop{p};
  ASSERT_TRUE(WaitReady(10000)) << tbtest::ReadFile(LogPath());
  kill(p, SIGTERM);
  EXPECT_EQ(WaitExit(p, 10000), 0);
}

// A pack of one file ("VNPK", count, {length, name, offset, size}, bytes).
std::string OneFilePack(const std::string& name, const std::string& bytes) {
  auto u32 = [](uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  uint32_t offset = static_cast<uint32_t>(8 + 1 + name.size() + 8);
  return "VNPK" + u32(1) + std::string(1, static_cast<char>(name.size())) + name + u32(offset) +
         u32(static_cast<uint32_t>(bytes.size())) + bytes;
}

// A folder for "-wd=" whose assets are links to these entries of the program's assets.
std::string ProgramFolderLinking(const std::vector<std::string>& entries) {
  std::string folder = tbtest::MakeTempDir("program");
  std::string assets = ProgramPath().substr(0, ProgramPath().rfind('/')) + "/assets";
  mkdir((folder + "/assets").c_str(), 0755);
  for (const std::string& entry : entries) {
    if (symlink((assets + "/" + entry).c_str(), (folder + "/assets/" + entry).c_str()) != 0) {
      return std::string();
    }
  }
  return folder;
}

// The program's assets without the main loop script, and with the publisher file given (none
// when empty).
std::string ProgramFolderWithout(const std::string& publisher) {
  std::string folder = ProgramFolderLinking({"audio", "fonts", "images", "particles", "sounds",
                                             "settings.xml", "strings.xml"});
  if (!folder.empty() && !publisher.empty()) {
    tbtest::WriteFile(folder + "/assets/publisher.txt", publisher);
  }
  return folder;
}

// Every entry of the program's assets.
std::string WholeProgramFolder() {
  std::string assets = ProgramPath().substr(0, ProgramPath().rfind('/')) + "/assets";
  std::vector<std::string> entries;
  if (DIR* d = opendir(assets.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") entries.push_back(name);
    }
    closedir(d);
  }
  return ProgramFolderLinking(entries);
}

// The files a start-up folder holds for the program are never used: its pack's script does
// not run and its publisher file does not move the per-user folder.
TEST(ProgramTest, TheStartFolderAssetsAreNotUsed) {
  ASSERT_EQ(access(ProgramPath().c_str(), X_OK), 0) << ProgramPath();
  std::string start = tbtest::MakeTempDir("start");
  ASSERT_TRUE(tbtest::WriteFile(
      start + "/assets/data.vnp",
      OneFilePack("scripts/mainloop.lua", "LogLine(\"A script of the start folder ran\")\n")));
  ASSERT_TRUE(tbtest::WriteFile(start + "/assets/publisher.txt", "../../escaped"));
  std::string program = ProgramFolderWithout("");
  ASSERT_FALSE(program.empty());
  ASSERT_NO_FATAL_FAILURE(RunUntilReadyThenTerminate({"-wd=" + program}, start));
  std::string log = tbtest::ReadFile(LogPath());
  EXPECT_EQ(log.find("A script of the start folder ran"), std::string::npos) << log;
  // The program folder has no main script: the game says so and runs on.
  std::string gameLog = tbtest::ReadFile(GameLogPath());
  EXPECT_NE(gameLog.find(";Error;main;The main script scripts/mainloop.lua is missing;"),
            std::string::npos)
      << gameLog;
  EXPECT_EQ(access((tbtest::TestHome() + "/escaped").c_str(), F_OK), -1);
}

// Loose files in the asset folder named like the player's files are not read as them, and the
// player's files are saved in the player's folder, never into the asset folder.
TEST(ProgramTest, AssetsNamedLikeThePlayersFilesAreNotUsed) {
  ASSERT_EQ(access(ProgramPath().c_str(), X_OK), 0) << ProgramPath();
  std::string program = WholeProgramFolder();
  ASSERT_FALSE(program.empty());
  ASSERT_TRUE(tbtest::WriteFile(program + "/assets/user:prefs.dat", "planted prefs"));
  ASSERT_TRUE(tbtest::WriteFile(program + "/assets/user:hiscore.dat", "planted scores"));
  std::string user = std::string(getenv("XDG_DATA_HOME")) + "/Olma/TansyBrookMeadowEmpress";
  unlink((user + "/prefs.dat").c_str());
  ASSERT_NO_FATAL_FAILURE(RunUntilReadyThenTerminate({"-wd=" + program}));
  EXPECT_EQ(tbtest::ReadFile(program + "/assets/user:prefs.dat"), "planted prefs");
  EXPECT_EQ(tbtest::ReadFile(program + "/assets/user:hiscore.dat"), "planted scores");
  std::vector<std::string> left;
  if (DIR* d = opendir((program + "/assets").c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strstr(e->d_name, ".tmp") != nullptr) left.push_back(e->d_name);
    }
    closedir(d);
  }
  EXPECT_EQ(left, std::vector<std::string>());
  EXPECT_EQ(access((user + "/prefs.dat").c_str(), F_OK), 0);
  std::string log = tbtest::ReadFile(LogPath());
  EXPECT_NE(log.find("Asset assets/user:prefs.dat has a folder prefix in its name, not indexed"),
            std::string::npos)
      << log;
}

// What killed saves left in the player's folder goes at the next start.
TEST(ProgramTest, TemporaryFilesOfKilledSavesAreRemovedAtStart) {
  ASSERT_EQ(access(ProgramPath().c_str(), X_OK), 0) << ProgramPath();
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  std::string user = std::string(getenv("XDG_DATA_HOME")) + "/Olma/TansyBrookMeadowEmpress";
  const std::string left = user + "/prefs.dat." + std::to_string(dead) + "-2.tmp";
  const std::string kept = user + "/prefs.dat.old.tmp";
  ASSERT_TRUE(tbtest::WriteFile(left, "a save that was killed"));
  ASSERT_TRUE(tbtest::WriteFile(kept, "not ours"));
  ASSERT_NO_FATAL_FAILURE(RunUntilReadyThenTerminate({}));
  EXPECT_EQ(access(left.c_str(), F_OK), -1);
  EXPECT_EQ(access(kept.c_str(), F_OK), 0);
  EXPECT_NE(tbtest::ReadFile(LogPath()).find(", left by a save that did not finish"), std::string::npos);
}

TEST(ProgramTest, APublisherThatIsNoPlainNameIsRefused) {
  ASSERT_EQ(access(ProgramPath().c_str(), X_OK), 0) << ProgramPath();
  std::string program = ProgramFolderWithout("../../escaped\n");
  ASSERT_FALSE(program.empty());
  // The log stays in the default publisher's folder under XDG_DATA_HOME.
  ASSERT_NO_FATAL_FAILURE(RunUntilReadyThenTerminate({"-wd=" + program}));
  std::string log = tbtest::ReadFile(LogPath());
  EXPECT_NE(log.find("publisher.txt does not hold a plain folder name (\"../../escaped\\x0a\"); "
                     "the publisher Olma is used"),
            std::string::npos)
      << log;
  EXPECT_EQ(access((tbtest::TestHome() + "/escaped").c_str(), F_OK), -1);
}

// The game's main runs its start-up and, on a close request, its shutdown in order.
TEST(ProgramTest, TheGameStartsAndShutsDownInOrder) {
  ASSERT_EQ(access(ProgramPath().c_str(), X_OK), 0) << ProgramPath();
  unlink(GameLogPath().c_str());
  ASSERT_NO_FATAL_FAILURE(RunUntilReadyThenTerminate({}));
  std::string gameLog = tbtest::ReadFile(GameLogPath());
  size_t at = 0;
  for (const char* line : {"Prepare for VeskInit()", "VeskInit()", "Prepare for VeskShutdown()",
                           "VeskShutdown ok.", "Prepare for KOB shutdown", "KOB shutdown ok."}) {
    size_t found = gameLog.find(std::string(";Info;main;") + line + ";", at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << gameLog;
    at = found + 1;
  }
  EXPECT_EQ(gameLog.find(";Error;"), std::string::npos) << gameLog;
}

// "-qel" holds the game until the host lets it go; a termination request still ends it.
TEST(ProgramTest, SigtermEndsAGameTheHostHolds) {
  ASSERT_EQ(access(ProgramPath().c_str(), X_OK), 0) << ProgramPath();
  ASSERT_NO_FATAL_FAILURE(RunUntilReadyThenTerminate({"-qel"}));
}

TEST(ProgramTest, SecondInstanceEndsAndTheFirstKeepsRunning) {
  ASSERT_EQ(access(ProgramPath().c_str(), X_OK), 0) << ProgramPath();
  pid_t first = Start({});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitReady(10000)) << tbtest::ReadFile(LogPath());
  std::string log = tbtest::ReadFile(LogPath());
  EXPECT_NE(log.find("TansyBrookMeadowEmpress, version 1.0.0.0."), std::string::npos) << log;
  pid_t second = Start({});
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, 10000), 0);
  EXPECT_TRUE(IsRunning(first));
  // A close request (the desktop's close) ends the program cleanly.
  kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first, 10000), 0);
  Stop(first);
}

TEST(ProgramTest, WithMultipleBothRun) {
  ASSERT_EQ(access(ProgramPath().c_str(), X_OK), 0) << ProgramPath();
  pid_t first = Start({"--multiple"});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitReady(10000));
  pid_t second = Start({"--multiple"});
  ASSERT_GT(second, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(IsRunning(first));
  EXPECT_TRUE(IsRunning(second));
  kill(first, SIGTERM);
  kill(second, SIGTERM);
  EXPECT_EQ(WaitExit(first, 10000), 0);
  EXPECT_EQ(WaitExit(second, 10000), 0);
  Stop(first);
  Stop(second);
}

TEST(ProgramTest, AHostWindowThatIsNotThereEndsWithMinusOne) {
  ASSERT_EQ(access(ProgramPath().c_str(), X_OK), 0) << ProgramPath();
  pid_t p = Start({"-wnd=1234"});
  ASSERT_GT(p, 0);
  EXPECT_EQ(WaitExit(p, 10000), 255);
  Stop(p);
}

}  // namespace
