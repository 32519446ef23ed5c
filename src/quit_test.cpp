#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/test_platform.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_test_util.h"

namespace {
using namespace gamerun;

const RunSetup kRun{"flow", "TB_UPDATE_QUIT_REFERENCES", 60, 10000, nullptr};
class Driver : public gamerun::Driver {
 public:
  Driver() : gamerun::Driver(kRun) {}
};

TEST(QuitTest, Experiment) {
  RunGame<Driver>(ProgramFolder(), [](Driver* d) {
    d->WaitFor("mainmenu_dialog", "LoadingProgressing");
    d->WaitFor("newuser");
    d->Event(kEventClose);
    d->WaitFor("quit_dialog");
    d->End();
    d->Click(305, 361);
    d->Settle(3000);
  });
  std::string log = tbtest::ReadFile(UserFolder() + "/logfile.txt");
  std::cout << log;
}
TEST(QuitTest, EscExperiment) {
  RunGame<Driver>(ProgramFolder(), [](Driver* d) {
    NewPlayerToLevelOnesGoal(d);
    d->Click(400, 364);
    d->WaitFor("game");
    d->Settle(3000);
    d->Check([] { std::cout << "top " << TopModalName() << LevelState() << " started " << Level()->IsPlayStarted() << std::endl; });
    d->Key(27);
    d->Settle(1000);
    d->Check([] { std::cout << "top " << TopModalName() << LevelState() << std::endl; });
    d->Quit();
  });
}
}  // namespace
