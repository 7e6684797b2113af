# The JUCE modules the project builds from: Debian's JUCE 7.0.5 modules, copied
# into the build folder at configure time with patches/juce-7.0.5.patch applied
# (and, in MinGW builds for Windows, patches/juce-7.0.5-mingw.patch after it).
#
# This does what JUCE's own package configuration does (the CMake helpers, the
# juceaide tool, one CMake target per module), except that the module targets
# point at the patched copy. Everything that links juce::juce_* (the shared
# korvalda_juce library, the plug-in wrappers) therefore compiles the copy.
# The installed modules are never modified.
#
# In a cross build the helpers, the modules and juceaide are the build
# machine's (Debian's juceaide runs there): they are looked up outside the
# target's find root.
#
# Inputs (cache variables, found on Debian without help):
#   KORVALDA_JUCE_CMAKE_DIR       folder of JUCE's CMake helpers (JUCEModuleSupport.cmake)
#   KORVALDA_JUCE_MODULES_SOURCE  folder holding the installed modules (juce_core, ...)
#   KORVALDA_JUCEAIDE             JUCE's juceaide helper program
# Output:
#   KORVALDA_JUCE_MODULES_DIR     the patched copy the build uses

set(KORVALDA_JUCE_VERSION 7.0.5)
get_filename_component(_korvalda_patches_dir "${CMAKE_CURRENT_LIST_DIR}/../patches" ABSOLUTE)
set(KORVALDA_JUCE_PATCHES "${_korvalda_patches_dir}/juce-${KORVALDA_JUCE_VERSION}.patch")
if(MINGW)
    list(APPEND KORVALDA_JUCE_PATCHES "${_korvalda_patches_dir}/juce-${KORVALDA_JUCE_VERSION}-mingw.patch")
endif()

# The build machine's multiarch folder (CMAKE_LIBRARY_ARCHITECTURE is the
# target's, empty for a MinGW target).
if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
        OUTPUT_VARIABLE KORVALDA_BUILD_MACHINE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT KORVALDA_BUILD_MACHINE_ARCHITECTURE)
        set(KORVALDA_BUILD_MACHINE_ARCHITECTURE x86_64-linux-gnu)
    endif()
else()
    set(KORVALDA_BUILD_MACHINE_ARCHITECTURE ${CMAKE_LIBRARY_ARCHITECTURE})
endif()

find_path(KORVALDA_JUCE_CMAKE_DIR JUCEModuleSupport.cmake
    HINTS ${JUCE_DIR}
    PATHS /usr/lib/${KORVALDA_BUILD_MACHINE_ARCHITECTURE}/cmake /usr/lib/cmake /usr/local/lib/cmake
    PATH_SUFFIXES JUCE-${KORVALDA_JUCE_VERSION}
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    REQUIRED)
find_path(KORVALDA_JUCE_MODULES_SOURCE juce_core/juce_core.h
    PATHS /usr/share/juce/modules /usr/local/share/juce/modules
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    REQUIRED)
find_program(KORVALDA_JUCEAIDE juceaide
    PATHS /usr/lib/${KORVALDA_BUILD_MACHINE_ARCHITECTURE}/juce /usr/lib/juce /usr/local/lib/juce
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    REQUIRED)
find_program(KORVALDA_PATCH_PROGRAM patch REQUIRED)

# The copy lives in a folder named after the patch and the installed modules
# (path and package date): a changed patch or an updated JUCE package gives new
# paths, so every file compiled from the copy is rebuilt, and a copy is never
# half old, half new.
set(_korvalda_patch_hashes "")
foreach(_korvalda_patch IN LISTS KORVALDA_JUCE_PATCHES)
    file(SHA256 "${_korvalda_patch}" _korvalda_one_hash)
    list(APPEND _korvalda_patch_hashes "${_korvalda_one_hash}")
endforeach()
string(JOIN " " _korvalda_patch_hash ${_korvalda_patch_hashes})
file(TIMESTAMP "${KORVALDA_JUCE_MODULES_SOURCE}/juce_core/juce_core.h" _korvalda_juce_date "%s" UTC)
string(SHA256 _korvalda_patch_hash "${_korvalda_patch_hash} ${KORVALDA_JUCE_MODULES_SOURCE} ${_korvalda_juce_date}")
string(SUBSTRING "${_korvalda_patch_hash}" 0 16 _korvalda_patch_hash)
set(_korvalda_juce_root "${CMAKE_BINARY_DIR}/juce-${KORVALDA_JUCE_VERSION}-${_korvalda_patch_hash}")
set(KORVALDA_JUCE_MODULES_DIR "${_korvalda_juce_root}/modules")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KORVALDA_JUCE_PATCHES})

if(NOT EXISTS "${_korvalda_juce_root}/patched.stamp")
    file(GLOB _korvalda_old_copies LIST_DIRECTORIES true "${CMAKE_BINARY_DIR}/juce-${KORVALDA_JUCE_VERSION}-*")
    if(_korvalda_old_copies)
        file(REMOVE_RECURSE ${_korvalda_old_copies})
    endif()

    message(STATUS "Copying the JUCE modules to ${KORVALDA_JUCE_MODULES_DIR} and applying ${KORVALDA_JUCE_PATCHES}")
    file(MAKE_DIRECTORY "${_korvalda_juce_root}")
    file(COPY "${KORVALDA_JUCE_MODULES_SOURCE}/" DESTINATION "${KORVALDA_JUCE_MODULES_DIR}")
    foreach(_korvalda_patch IN LISTS KORVALDA_JUCE_PATCHES)
        execute_process(
            COMMAND "${KORVALDA_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                    -i "${_korvalda_patch}"
            WORKING_DIRECTORY "${KORVALDA_JUCE_MODULES_DIR}"
            RESULT_VARIABLE _korvalda_patch_result
            OUTPUT_VARIABLE _korvalda_patch_output
            ERROR_VARIABLE _korvalda_patch_output)
        if(NOT _korvalda_patch_result EQUAL 0)
            file(REMOVE_RECURSE "${_korvalda_juce_root}")
            message(FATAL_ERROR "The JUCE patch ${_korvalda_patch} does not apply to ${KORVALDA_JUCE_MODULES_SOURCE}:\n${_korvalda_patch_output}")
        endif()
    endforeach()
    string(JOIN "\n" _korvalda_patch_list ${KORVALDA_JUCE_PATCHES})
    file(WRITE "${_korvalda_juce_root}/patched.stamp" "${_korvalda_patch_list}\n")
endif()

# What JUCE's package configuration sets up, with the copy as module source.
if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${KORVALDA_JUCEAIDE}")
endif()
set(JUCE_MODULES_DIR "${KORVALDA_JUCE_MODULES_DIR}" CACHE INTERNAL "The path to JUCE modules")
include("${KORVALDA_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${KORVALDA_JUCE_CMAKE_DIR}/JUCEUtils.cmake")

foreach(_korvalda_module
        juce_analytics juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_plugin_client
        juce_audio_processors juce_audio_utils juce_box2d juce_core juce_cryptography
        juce_data_structures juce_dsp juce_events juce_graphics juce_gui_basics juce_gui_extra
        juce_opengl juce_osc juce_product_unlocking juce_video)
    juce_add_module("${KORVALDA_JUCE_MODULES_DIR}/${_korvalda_module}" ALIAS_NAMESPACE juce)
endforeach()
