#!/usr/bin/env bash
# Builds the Windows x64 VST3 bundles KorvaldaX2.vst3 and Korvalda.vst3 on
# Debian 12 with mingw-w64, and one zip per bundle:
#
#   build-windows/bundles/KorvaldaX2.vst3/Contents/x86_64-win/KorvaldaX2.vst3
#   build-windows/bundles/KorvaldaX2-windows-x64.zip   (and the same for Korvalda)
#
# Steps:
#   1. Installs the Debian packages it needs when one is missing (apt-get,
#      with sudo when not root).
#   2. Fetches the Debian source packages of libpng1.6, libjpeg-turbo and
#      expat (apt-get source, through a deb-src list of its own) and builds
#      them as static mingw-w64 libraries into build-windows/thirdparty/prefix.
#      A prefix that is complete already is reused.
#   3. Configures and builds the plug-ins with cmake/mingw-w64-x86_64.cmake
#      (Debian's native juceaide serves the cross build).
#   4. Checks each plug-in DLL (exports, imports, no aligned 256-bit stack
#      moves: tools/check-windows-binary.sh), lays out the bundles with the
#      DLL stripped of debug sections (and checks that copy again), and zips
#      them.
#
# Options:
#   --tests   also builds the Windows test programs (engine_tests,
#             engine_render_dump, load_plugin, sdkhost_tests, ...;
#             tools/test-windows.sh runs them)
#
# Environment: KORVALDA_WINDOWS_BUILD_DIR (default build-windows),
# KORVALDA_JOBS (default: the number of processors), CMAKE_BUILD_TYPE
# (default Release).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVALDA_WINDOWS_BUILD_DIR:-$root/build-windows}"
jobs="${KORVALDA_JOBS:-$(nproc)}"
build_type="${CMAKE_BUILD_TYPE:-Release}"
with_tests=OFF
for argument in "$@"; do
    case "$argument" in
        --tests) with_tests=ON ;;
        *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
    esac
done

triplet=x86_64-w64-mingw32
thirdparty="$build/thirdparty"
prefix="$thirdparty/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# --- 1. Debian packages ------------------------------------------------------
packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev
    cmake ninja-build make patch patchutils pkg-config dpkg-dev xz-utils zip
    juce-modules-source juce-tools
    googletest wine64
)
missing=()
for package in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)"
    [ "$status" = "installed" ] || missing+=("$package")
done
apt_updated=0
if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing missing Debian packages: ${missing[*]}"
    $SUDO apt-get update
    apt_updated=1
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# --- 2. Static libpng, libjpeg and Expat for mingw-w64 -------------------------
# Each library is built from Debian's source package, whatever version the
# source index offers (no version is pinned: the source index can lag the
# binary one, and a pinned version can disappear).
sources_file=/etc/apt/sources.list.d/korvalda-windows-deb-src.sources
write_sources() {
    # shellcheck disable=SC1091
    . /etc/os-release
    cat <<EOF
# Written by Korvalda's tools/build-windows.sh: Debian's source packages of the
# libraries it builds for Windows.
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${VERSION_CODENAME} ${VERSION_CODENAME}-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: ${VERSION_CODENAME}-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
}

# The source index, read once per run before the first fetch (in this shell,
# not in a command substitution, so that the next fetch knows).
ensure_source_index() {
    if ! cmp -s <(write_sources) "$sources_file" 2>/dev/null || [ "$apt_updated" -eq 0 ]; then
        write_sources | $SUDO tee "$sources_file" >/dev/null
        $SUDO apt-get update >&2
        apt_updated=1
    fi
}

# Debian versions, newest first (dpkg's order, not sort's).
newest_first() {
    local versions=() version i j
    while read -r version; do
        [ -n "$version" ] || continue
        for i in "${versions[@]}"; do [ "$i" = "$version" ] && continue 2; done
        versions+=("$version")
    done
    for ((i = 1; i < ${#versions[@]}; ++i)); do
        version="${versions[i]}"
        for ((j = i - 1; j >= 0; --j)); do
            dpkg --compare-versions "${versions[j]}" lt "$version" || break
            versions[j + 1]="${versions[j]}"
        done
        versions[j + 1]="$version"
    done
    printf '%s\n' "${versions[@]}"
}

# fetch_newest_served PACKAGE FOLDER [APT-GET SOURCE OPTIONS...]: fetches the
# newest version of a Debian source package that the mirror serves into
# FOLDER and prints that version. The source index can list a version whose
# files the mirror does not serve (a 404: the security mirror lists source
# versions it has no files for); then the next older one is taken, with a
# message. Any other failure stops the build: never an older version for a
# network fault.
fetch_newest_served() {
    local package="$1" folder="$2"
    shift 2
    local version newest="" log
    log="$(mktemp)"
    while read -r version; do
        [ -n "$newest" ] || newest="$version"
        rm -rf "${folder:?}"/*
        if (cd "$folder" && apt-get source "$@" "$package=$version") >"$log" 2>&1; then
            cat "$log" >&2
            rm -f "$log"
            if [ "$version" != "$newest" ]; then
                echo "NOTE: $package $newest is listed by the source index but the mirror does not serve it" \
                     "(404); built from $version, the newest version it serves." >&2
            fi
            echo "$version"
            return 0
        fi
        cat "$log" >&2
        if ! grep -q ' 404 ' "$log"; then
            rm -f "$log"
            echo "fetching the source of $package $version failed (not a missing file): stopping" >&2
            exit 1
        fi
        echo "$package $version: the mirror does not serve it (404); trying the next older version" >&2
    done < <(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | newest_first)
    rm -f "$log"
    echo "no source of $package could be fetched" >&2
    exit 1
}

# Prints the unpacked source folder of a Debian source package (fetched once).
fetch_source() {
    local package="$1" folder
    folder="$(find "$thirdparty/src/$package" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | sort | tail -n 1)"
    if [ -z "$folder" ]; then
        mkdir -p "$thirdparty/src/$package"
        fetch_newest_served "$package" "$thirdparty/src/$package" >/dev/null
        folder="$(find "$thirdparty/src/$package" -mindepth 1 -maxdepth 1 -type d | sort | tail -n 1)"
    fi
    [ -n "$folder" ] || { echo "apt-get source $package left no source folder" >&2; exit 1; }
    echo "$folder"
}

# cmake_library NAME SOURCE-FOLDER [CMAKE OPTIONS...]: configure, build and
# install one static library into the prefix.
cmake_library() {
    local name="$1" source="$2"
    shift 2
    cmake -S "$source" -B "$thirdparty/build/$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        "$@"
    CCACHE_DISABLE="${CCACHE_DISABLE:-}" cmake --build "$thirdparty/build/$name" --parallel "$jobs"
    cmake --install "$thirdparty/build/$name"
}

stamp="$prefix/korvalda-libraries.stamp"
if [ ! -f "$stamp" ]; then
    rm -rf "$prefix" "$thirdparty/build" "$thirdparty/src"
    mkdir -p "$thirdparty/src" "$prefix"
    ensure_source_index
    zlib_library="/usr/$triplet/lib/libz.a"
    zlib_include="/usr/$triplet/include"

    # zlib: the static archive of libz-mingw-w64-dev (not its DLL import library).
    png_source="$(fetch_source libpng1.6)"
    cmake_library libpng "$png_source" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF \
        -DZLIB_LIBRARY="$zlib_library" -DZLIB_INCLUDE_DIR="$zlib_include" -DSKIP_INSTALL_PROGRAMS=ON

    # No SIMD: it needs NASM, and the plug-ins decode no JPEG on any hot path.
    jpeg_source="$(fetch_source libjpeg-turbo)"
    cmake_library libjpeg "$jpeg_source" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
    # JUCE's loader includes the library's internal header too (JPEG_INTERNALS),
    # which Debian's libjpeg62-turbo-dev installs as well.
    cp "$jpeg_source/jpegint.h" "$prefix/include/"

    # Debian's Expat carries a security fix that tests `XML_DTD == 1`, while
    # the upstream configuration template defines XML_DTD empty: defined as 1.
    expat_source="$(fetch_source expat)"
    expat_cmake="$expat_source"
    [ -f "$expat_cmake/expat/CMakeLists.txt" ] && expat_cmake="$expat_cmake/expat"
    sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$expat_cmake/expat_config.h.cmake"
    cmake_library expat "$expat_cmake" \
        -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
        -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_DTD=ON

    # GoogleTest for the cross-built tests, from Debian's googletest source.
    cmake_library googletest /usr/src/googletest -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF -DINSTALL_GTEST=ON

    for file in lib/libpng16.a lib/libjpeg.a include/jpegint.h lib/libexpat.a lib/libgtest.a; do
        [ -f "$prefix/$file" ] || { echo "missing $prefix/$file after the library build" >&2; exit 1; }
    done
    date -u +%FT%TZ >"$stamp"
fi

# --- 2b. glibc's float functions for the Windows engine -----------------------
# The engines render with the float functions of the Linux C library
# (engine/lanes/LibmFloat.h); the Windows engine compiles glibc's own code for them.
# No file of glibc is kept in the repository: they come from Debian's glibc
# source package (the newest version the mirror serves; only the upstream
# tarball and Debian's patches are downloaded, not unpacked as a whole): the
# files below are extracted and the parts of Debian's patches that change
# them applied, in the order of its patch series.
glibc_libm="$thirdparty/glibc-libm"
glibc_files=(e_expf.c e_exp2f_data.c e_powf.c e_powf_log2_data.c s_sinf.c s_cosf.c s_sincosf.h
    s_sincosf_data.c sincosf_poly.h s_tanf.c k_tanf.c math_config.h)
glibc_stamp="$glibc_libm/korvalda-glibc.stamp"
if [ ! -f "$glibc_stamp" ]; then
    glibc_download="$thirdparty/glibc-src"
    rm -rf "$glibc_libm" "$glibc_download"
    mkdir -p "$glibc_download"
    ensure_source_index
    glibc_version="$(fetch_newest_served glibc "$glibc_download" --download-only)"
    glibc_stage="$glibc_download/stage"
    mkdir -p "$glibc_stage/src"
    members=()
    includes=()
    for file in "${glibc_files[@]}"; do
        members+=("*/sysdeps/ieee754/flt-32/$file")
        includes+=(-i "sysdeps/ieee754/flt-32/$file")
    done
    tar -xf "$(ls "$glibc_download"/glibc_*.orig.tar.*)" -C "$glibc_stage/src" --strip-components=1 \
        --wildcards "${members[@]}"
    tar -xf "$(ls "$glibc_download"/glibc_*.debian.tar.*)" -C "$glibc_stage" debian/patches
    while read -r patch_name options; do
        case "$patch_name" in ''|'#'*) continue ;; esac
        strip=1
        case "$options" in -p*) strip="${options#-p}" ;; esac
        filterdiff -p"$strip" "${includes[@]}" "$glibc_stage/debian/patches/$patch_name" >"$glibc_stage/part.diff"
        if [ -s "$glibc_stage/part.diff" ]; then
            echo "glibc: applying the part of debian/patches/$patch_name that changes these files"
            patch -d "$glibc_stage/src" -p"$strip" --batch --forward <"$glibc_stage/part.diff"
        fi
    done <"$glibc_stage/debian/patches/series"
    mkdir -p "$glibc_libm"
    for file in "${glibc_files[@]}"; do
        cp "$glibc_stage/src/sysdeps/ieee754/flt-32/$file" "$glibc_libm/"
    done
    rm -rf "$glibc_download"
    echo "glibc $glibc_version" >"$glibc_stamp"
fi
echo "glibc's float functions for the Windows engine: $(cat "$glibc_stamp")"

# --- 3. The plug-ins -------------------------------------------------------------
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKORVALDA_WINDOWS_PREFIX="$prefix" \
    -DKORVALDA_GLIBC_LIBM_DIR="$glibc_libm" \
    -DCMAKE_BUILD_TYPE="$build_type" \
    -DKORVALDA_BUILD_TESTS="$with_tests"
targets=(KorvaldaX2_VST3 Korvalda_VST3)
if [ "$with_tests" = ON ]; then targets+=(engine_tests engine_render_dump load_plugin unit_tests unit_tests_single
    korvalda_render korvalda_editor_host preset_exchange_x2 preset_exchange_single sdkhost_tests sdkhost_window_tests); fi
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

# --- 4. Checks, bundles and zips ---------------------------------------------------
bundles="$build/bundles"
rm -rf "$bundles"
mkdir -p "$bundles"
for plugin in KorvaldaX2 Korvalda; do
    built="$build/${plugin}_artefacts/$build_type/VST3/$plugin.vst3"
    dll="$built/Contents/x86_64-win/$plugin.vst3"
    [ -f "$dll" ] || { echo "missing $dll" >&2; exit 1; }
    "$root/tools/check-windows-binary.sh" --plugin "$dll"
    # Only the DLL in its place (a build leaves nothing else a host needs),
    # without the debug sections the static runtime libraries bring along;
    # the stripped copy is checked again.
    packaged="$bundles/$plugin.vst3/Contents/x86_64-win/$plugin.vst3"
    mkdir -p "$(dirname "$packaged")"
    "$triplet-strip" --strip-all -o "$packaged" "$dll"
    "$root/tools/check-windows-binary.sh" --plugin "$packaged"
    (cd "$bundles" && rm -f "$plugin-windows-x64.zip" && zip -q -r -X "$plugin-windows-x64.zip" "$plugin.vst3")
    echo "Built $bundles/$plugin.vst3 and $bundles/$plugin-windows-x64.zip"
done
if [ "$with_tests" = ON ]; then
    for program in tests/windows/engine_tests.exe tests/windows/engine_render_dump.exe; do
        "$root/tools/check-windows-binary.sh" "$build/$program"
    done
fi
