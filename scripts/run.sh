#!/usr/bin/env bash
# Installs the dependencies, builds, and starts Murnavel.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${MURNAVEL_SKIP_DEPS:-0}" != 1 ]; then
  bash scripts/install-deps.sh
fi
bash scripts/build.sh
exec build/src/main/murnavel "$@"
