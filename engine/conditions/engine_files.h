#pragma once
// The name of the run-conditions file the engine reads from its working
// directory (its layout: joken_format.h).
inline constexpr const char* kJokenFileName = "joken.dat";
