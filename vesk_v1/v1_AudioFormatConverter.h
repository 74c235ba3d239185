// The older engine's sample-format converter: the engine's converter, except that when no
// converter can be made for the formats it leaves the output as it was given (no empty lists).
#pragma once

#include "vesk/conversion/AudioFormatConverter.h"

namespace v1_vesk {

class AudioFormatConverter : public vesk::AudioFormatConverter {
public:
    AudioFormatConverter() : vesk::AudioFormatConverter(FailureOutput::Untouched) {}
};

} // namespace v1_vesk
