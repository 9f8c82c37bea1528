#!/usr/bin/env bash
# Installs the dependencies, builds, installs Murnavel into ~/.local and starts it from there:
# the desktop entry and the murnavel:// links then name a program that stays, wherever this
# checkout sits.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${MURNAVEL_SKIP_DEPS:-0}" != 1 ]; then
  bash scripts/install-deps.sh
fi
prefix="$HOME/.local"
bash scripts/build.sh -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --install build >/dev/null
exec "$prefix/bin/murnavel" "$@"
