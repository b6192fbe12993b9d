// The fader taper: positions to Q15 gains (0 silence, 0x8000 unity) whose
// decibel values come out tidy, and the decibel text of a gain.
#pragma once
#include <cstdint>
#include <string>

inline constexpr int32_t kUnityGain = 0x8000;

// The gain of position p of a fader with n steps: 0 at or below 0, unity at
// or above n. Between, the linear gain of p in decibels, rounded to the
// coarsest of 1, 0.5, 0.2 and 0.1 dB that still tells p apart from both
// neighbours (else to 0.02 dB), and never above unity.
int32_t FaderToGain(int32_t position, int32_t steps);

// 40 log10(gain / 0x8000); minus infinity for 0.
double GainToDb(int32_t gain);

// "-inf" at -90 dB and below, "0.0" within 0.1 dB of unity, one decimal
// within 40 dB, whole decibels beyond; always signed otherwise.
std::string GainDbText(int32_t gain);
