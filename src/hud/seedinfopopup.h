#pragma once
// The level window's product-info popup serves the seed sacs' pointer hints.
class GVProductInfoPopup;

// The sacs show their seed in the popup from now on (none: they show nothing).
void InstallSeedInfoPopup(GVProductInfoPopup* popup);
// Only while the popup is the installed one: the sacs show nothing any more.
void ReleaseSeedInfoPopup(GVProductInfoPopup* popup);
