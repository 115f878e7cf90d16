#pragma once
// The beam options of the parallel mode (--spectrum, --energy) applied to a
// loaded run.
#include <optional>
#include <string>

#include "run_state.h"

// The beam of the options in place of joken.dat's spectrum: the table at
// `spectrumFile` (as named, relative to the run's `directory`) or the one
// energy `kev`; nothing when neither is given. The table's digest, of the
// bytes that were read, joins the run's inputs. Throws InputError for a
// table that cannot be read or used, or a beam whose filtration weights
// would leave the float range.
void applyBeamOptions(RunState& run, const std::string& directory, const std::string& spectrumFile,
                      const std::optional<double>& kev);
