#!/usr/bin/env bash
# Installs the dependencies, builds, installs Murnavel into ~/.local and starts it from there:
# the desktop entry and the murnavel:// links then name a program that stays, wherever this
# checkout sits.
#
# The installation updates itself: the program lives in ~/.local/lib/murnavel/versions/<version>,
# ~/.local/lib/murnavel/current names the version in use, and ~/.local/bin/murnavel leads there.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${MURNAVEL_SKIP_DEPS:-0}" != 1 ]; then
  bash scripts/install-deps.sh
fi
prefix="$HOME/.local"
bash scripts/build.sh -DCMAKE_INSTALL_PREFIX="$prefix"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
root="$prefix/lib/murnavel"
cmake --install build --prefix "$root/versions/$version" >/dev/null
# The switch as the updater makes it: a new link renamed over the old one.
ln -sfn "versions/$version" "$root/current.next"
mv -T "$root/current.next" "$root/current"
mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/icons/hicolor/scalable/apps"
ln -sfn "$root/current/bin/murnavel" "$prefix/bin/murnavel"
# The desktop entry names $prefix/bin/murnavel, so it outlives every update.
cp "$root/current/share/applications/com.murnavel.app.desktop" "$prefix/share/applications/"
cp "$root/current/share/icons/hicolor/scalable/apps/com.murnavel.app.svg" "$prefix/share/icons/hicolor/scalable/apps/"
exec "$prefix/bin/murnavel" "$@"
