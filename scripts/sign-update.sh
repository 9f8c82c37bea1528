#!/usr/bin/env bash
# Signs an update archive for the feed, with an Ed25519 key kept in a PEM file.
#
#   scripts/sign-update.sh --new-key KEY.pem    makes a key (keep it secret) and prints its public
#                                               half for -DMURNAVEL_UPDATE_PUBLIC_KEY=...
#   scripts/sign-update.sh --public-key KEY.pem prints that public half again
#   scripts/sign-update.sh KEY.pem ARCHIVE      prints the feed enclosure's length and
#                                               sparkle:edSignature attributes for ARCHIVE
#
# The archive comes from `cpack -G TGZ` in the build folder (what `cmake --install` writes).
set -euo pipefail

public_key() {
  # The DER form of an Ed25519 public key ends with its 32 raw bytes.
  openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0
  echo
}

case "${1:-}" in
  --new-key)
    [ -n "${2:-}" ] && [ ! -e "$2" ] || { echo "sign-update: give a key file that does not exist yet" >&2; exit 2; }
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
    public_key "$2"
    ;;
  --public-key)
    public_key "${2:?key file}"
    ;;
  "" | -*)
    sed -n '2,11p' "$0" >&2
    exit 2
    ;;
  *)
    key="$1"
    archive="${2:?archive}"
    signature=$(openssl pkeyutl -sign -rawin -inkey "$key" -in "$archive" | base64 -w0)
    echo "length=\"$(stat -c %s "$archive")\" sparkle:edSignature=\"$signature\""
    ;;
esac
