#include "random.h"

void seedGenerator(RandomState& state) {
  state.lagTable[0] = 0;
  state.lagTable[1] = 3783;
  for (int i = 2; i <= 55; ++i) state.lagTable[i] = (2 * state.lagTable[i - 1] + i) % kRandomModulus;
  state.lagIndexJ = 24;
  state.lagIndexK = 55;
  for (int i = 0; i < 1000; ++i) advanceGenerator(state);
}
