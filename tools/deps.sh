#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build and test Korvalda
# (the list is tools/debian-packages.txt). With --if-missing, nothing is done
# when every package is installed already.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mapfile -t packages < <(grep -v '^#' "$root/tools/debian-packages.txt" | grep -v '^[[:space:]]*$')

if [ "${1:-}" = "--if-missing" ]; then
    missing=()
    for package in "${packages[@]}"; do
        status="$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)"
        [ "$status" = "installed" ] || missing+=("$package")
    done
    [ "${#missing[@]}" -eq 0 ] && exit 0
    echo "Installing missing Debian packages: ${missing[*]}"
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
