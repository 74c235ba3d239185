#include "morva/panels/EffectInputCheck.h"

#include "morva/project/MorvaProject.h"
#include "vesk/foundation/Utils.h"

bool effectHasItsInput(const vesk::effects::AUEffect& effect) {
    const auto missing = MorvaProject::missingInput(effect);
    if (missing) vesk::utils::os::messageBox(missing->happened, missing->advice);
    return !missing;
}
