#pragma once
// The personage commands that the scene classes map to: a walking character's queued work,
// waiting until its target is free. The command manager fills them in.
#include "src/game/levelparts.h"

class GPersonageCommand : public GPersonageCommandBase {
 public:
  static GPersonageCommandBase* Create() { return new GPersonageCommand(); }
};

// A command that only the character itself takes part in.
class GOnlyPersonageCommand : public GPersonageCommand {
 public:
  static GPersonageCommandBase* Create() { return new GOnlyPersonageCommand(); }
};
