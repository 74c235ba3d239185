// Reading a number the user typed into a panel's field.
#pragma once

#include <QString>

#include <optional>

// The text as a number, with "," taken as the decimal point; nothing when it is no number.
std::optional<double> enteredNumber(const QString& text);
