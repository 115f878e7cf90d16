#pragma once
// The run's single random stream: an additive lagged-Fibonacci generator with
// lags 24 and 55 on 14-bit integers, seeded from a fixed constant so that equal
// run conditions always give the same histories.
#include <cstdint>

struct RandomState {
  int32_t lagTable[56];  // entries 1..55, each in 0..16383; entry 0 unused
  int32_t lagIndexJ;     // 1..55, the value 24 draws back
  int32_t lagIndexK;     // 1..55, receives the next value (55 draws back)
};

inline constexpr int32_t kRandomModulus = 16384;
inline constexpr float kRandomDivisor = 16384.1f;  // exactly 16384.099609375

// Fills the table from the fixed seed and performs the 1000 warm-up steps.
void seedGenerator(RandomState& state);

// Advances the table by one value without converting it (the warm-up step).
inline int32_t advanceGenerator(RandomState& state) {
  int32_t& slot = state.lagTable[state.lagIndexK];
  int32_t sum = state.lagTable[state.lagIndexJ] + slot;
  if (sum >= kRandomModulus) sum -= kRandomModulus;
  slot = sum;
  if (--state.lagIndexJ == 0) state.lagIndexJ = 55;
  if (--state.lagIndexK == 0) state.lagIndexK = 55;
  return sum;
}

// One uniform number 0 <= r < 1; the largest possible value is 16383 / 16384.1.
inline float drawUniform(RandomState& state) { return static_cast<float>(advanceGenerator(state)) / kRandomDivisor; }
