// The check before a plug-in effect is applied from a panel.
#pragma once

namespace vesk::effects {
class AUEffect;
}

// Whether the effect has what it reads: when it lacks its file, or the preset that names its file,
// a message box tells the user what to choose (the panel stays open for it) and the answer is false.
// Main thread.
bool effectHasItsInput(const vesk::effects::AUEffect& effect);
