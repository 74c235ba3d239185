// The format of a new empty document as the user defaults store it, and the rule it must meet.
// A stored value that breaks the rule would refuse every new document, the one opened at start
// included, so at launch it is set aside and the registered value answers again. Plain functions;
// the defaults are thread-safe.
#pragma once

#include "platform/foundation/UserDefaults.h"
#include "vesk/foundation/Types.h"

#include <string>
#include <vector>

// The documentFormat values as a format: the rate, the channel count and the bit depth / 8.
vesk::AudioFormat storedDocumentFormat(const foundation::UserDefaults& defaults);

// A rate in (0, 384000], 1 to 6 channels and 1 to 4 bytes per sample.
bool isValidDocumentFormat(const vesk::AudioFormat& format);

// Removes each stored documentFormat value that breaks the rule (with the registered values for
// the others), so the registered one answers again. Answers "key = value" for each removed value.
std::vector<std::string> setAsideInvalidDocumentFormat(foundation::UserDefaults& defaults);
