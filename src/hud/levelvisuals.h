#pragma once
// The level's visuals on the level screen: its ground (the visual its "xml_anim" names, which
// the field objects' visuals join as children) and the tutorial's arrows over the field, both
// made in the playfield's manager so that they scroll with the field.
#include <memory>

#include "core/base/str.h"
#include "src/game/levelparts.h"

class GVObject;

// The ground visual of the reference in the playfield's manager, or null when it does not load.
std::unique_ptr<GLevelVisual> MakeFieldLevelVisual(const str& reference);
// A tutorial arrow over the field ("visuals/tutorial_arrow"), or null.
GVObject* MakeFieldTutorialArrow(int arrowId);
// Installs both into the level.
void InstallLevelVisualMakers();
