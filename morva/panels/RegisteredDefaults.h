// The application's registered user defaults: what every key of MorvaDefaultsKeys.h answers until
// the user stores a value of their own.
#pragma once

#include "platform/foundation/PropertyList.h"

// The 31 registered values: reals for float settings, integers, booleans and one string.
foundation::PlistValue::Dictionary morvaRegisteredDefaults();
