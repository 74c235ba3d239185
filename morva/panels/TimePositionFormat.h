// The three ways the go-to and range panels write and read a time position: seconds ("23.500"),
// a clock time ("00:00:23.500", any number of hours) and a sample count at the document's rate
// ("1036350"). Every text written in one of them reads back as the same seconds, to the
// millisecond. Pure functions; any thread.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The mode numbers the panels keep per field.
inline constexpr int32_t kTimePositionSeconds = 0;
inline constexpr int32_t kTimePositionSamples = 1;
inline constexpr int32_t kTimePositionClockTime = 2;

inline const QString kClockTimeMessage = QStringLiteral("Enter a time as HH:MM:SS.mmm.");
// For any character but digits, colons and points (a minus sign included: no time is negative).
inline const QString kTimeCharactersMessage = QStringLiteral("Enter a time of digits, colons and points.");
// For a sample count beyond the largest position a document has.
inline const QString kSampleCountMessage = QStringLiteral("Enter at most 9223372036854775807 samples.");
// For an empty field of a panel that needs every field.
inline const QString kEmptyTimeMessage = QStringLiteral("Enter a time in every field.");

// The format pop-up's items are seconds, clock time, samples; any other item counts samples.
int32_t timePositionModeForItem(int64_t item);
// The text for seconds in the mode; none for a mode that is not one of the three.
std::optional<QString> textForSeconds(double seconds, int32_t mode, double sampleRate);
std::optional<QString> placeholderForMode(int32_t mode);
// Seconds and samples read the number the text starts with ("1:30" reads as 1); a clock time
// must be whole. Empty or unreadable text, or another mode, gives 0.
double secondsForString(const QString& text, int32_t mode, double sampleRate);
// Whether the sample count the text starts with is one a document position can hold (at most
// 2^63 - 1).
bool fitsSampleCount(const QString& text);
// "H+:MM:SS.mmm": hours of any length, minutes and seconds below 60, the fraction optional.
std::optional<double> secondsFromClockTime(const QString& text);
// Only digits, colons and points: no letters, signs or spaces.
bool hasOnlyTimePositionCharacters(const QString& text);
