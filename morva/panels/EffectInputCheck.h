// The check before a plug-in effect is applied from a panel.
#pragma once

namespace vesk::effects {
class AUEffect;
}

// Whether the effect can be applied: when it cannot do its work here, or lacks its file or the
// preset that names its file, a message box tells the user why and what to do (the panel stays
// open) and the answer is false. Main thread.
bool effectCanBeApplied(const vesk::effects::AUEffect& effect);
