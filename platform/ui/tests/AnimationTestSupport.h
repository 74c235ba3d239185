// The animator on its test clock: every animation test starts from a still clock at 0 ms.
#pragma once

#include "platform/ui/Animator.h"

inline uip::Animator& testAnimator() {
    uip::Animator::shared().useTestClock(true);
    return uip::Animator::shared();
}
