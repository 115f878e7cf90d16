#!/usr/bin/env bash
# Fresh machine to a result: installs the packages, builds, and runs the engine
# unattended in the staged work directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh
cd build/work
./Morvek < /dev/null
