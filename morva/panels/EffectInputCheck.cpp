/*
 * Asks MorvaProject for a refusal and shows its two texts; having no refusal means yes.
 */
#include "morva/panels/EffectInputCheck.h"

#include "morva/project/MorvaProject.h"
#include "vesk/foundation/Utils.h"

bool effectCanBeApplied(const vesk::effects::AUEffect& effect) {
    const auto refusal = MorvaProject::refusalToApply(effect);
    if (refusal) vesk::utils::os::messageBox(refusal->happened, refusal->advice);
    return !refusal;
}
