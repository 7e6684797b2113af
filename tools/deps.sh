#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build and test Korvalda.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build ccache pkg-config \
    juce-modules-source juce-tools \
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev \
    libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libgl-dev \
    libpng-dev libjpeg-dev zlib1g-dev \
    libgtest-dev libgmock-dev googletest libbenchmark-dev \
    xvfb xauth
