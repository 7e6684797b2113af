# The JUCE modules the project builds from: Debian's JUCE 7.0.5 modules, copied
# into the build folder at configure time with patches/juce-7.0.5.patch applied.
#
# This does what JUCE's own package configuration does (the CMake helpers, the
# juceaide tool, one CMake target per module), except that the module targets
# point at the patched copy. Everything that links juce::juce_* (the shared
# korvalda_juce library, the plug-in wrappers) therefore compiles the copy.
# The installed modules are never modified.
#
# Inputs (cache variables, found on Debian without help):
#   KORVALDA_JUCE_CMAKE_DIR       folder of JUCE's CMake helpers (JUCEModuleSupport.cmake)
#   KORVALDA_JUCE_MODULES_SOURCE  folder holding the installed modules (juce_core, ...)
#   KORVALDA_JUCEAIDE             JUCE's juceaide helper program
# Output:
#   KORVALDA_JUCE_MODULES_DIR     the patched copy the build uses

set(KORVALDA_JUCE_VERSION 7.0.5)
set(KORVALDA_JUCE_PATCH "${CMAKE_CURRENT_LIST_DIR}/../patches/juce-${KORVALDA_JUCE_VERSION}.patch")
get_filename_component(KORVALDA_JUCE_PATCH "${KORVALDA_JUCE_PATCH}" ABSOLUTE)

find_path(KORVALDA_JUCE_CMAKE_DIR JUCEModuleSupport.cmake
    HINTS ${JUCE_DIR}
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake /usr/lib/cmake /usr/local/lib/cmake
    PATH_SUFFIXES JUCE-${KORVALDA_JUCE_VERSION}
    NO_DEFAULT_PATH
    REQUIRED)
find_path(KORVALDA_JUCE_MODULES_SOURCE juce_core/juce_core.h
    PATHS /usr/share/juce/modules /usr/local/share/juce/modules
    NO_DEFAULT_PATH
    REQUIRED)
find_program(KORVALDA_JUCEAIDE juceaide
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/juce /usr/lib/juce /usr/local/lib/juce
    NO_DEFAULT_PATH
    REQUIRED)
find_program(KORVALDA_PATCH_PROGRAM patch REQUIRED)

# The copy lives in a folder named after the patch and the installed modules
# (path and package date): a changed patch or an updated JUCE package gives new
# paths, so every file compiled from the copy is rebuilt, and a copy is never
# half old, half new.
file(SHA256 "${KORVALDA_JUCE_PATCH}" _korvalda_patch_hash)
file(TIMESTAMP "${KORVALDA_JUCE_MODULES_SOURCE}/juce_core/juce_core.h" _korvalda_juce_date "%s" UTC)
string(SHA256 _korvalda_patch_hash "${_korvalda_patch_hash} ${KORVALDA_JUCE_MODULES_SOURCE} ${_korvalda_juce_date}")
string(SUBSTRING "${_korvalda_patch_hash}" 0 16 _korvalda_patch_hash)
set(_korvalda_juce_root "${CMAKE_BINARY_DIR}/juce-${KORVALDA_JUCE_VERSION}-${_korvalda_patch_hash}")
set(KORVALDA_JUCE_MODULES_DIR "${_korvalda_juce_root}/modules")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KORVALDA_JUCE_PATCH}")

if(NOT EXISTS "${_korvalda_juce_root}/patched.stamp")
    file(GLOB _korvalda_old_copies LIST_DIRECTORIES true "${CMAKE_BINARY_DIR}/juce-${KORVALDA_JUCE_VERSION}-*")
    if(_korvalda_old_copies)
        file(REMOVE_RECURSE ${_korvalda_old_copies})
    endif()

    message(STATUS "Copying the JUCE modules to ${KORVALDA_JUCE_MODULES_DIR} and applying ${KORVALDA_JUCE_PATCH}")
    file(MAKE_DIRECTORY "${_korvalda_juce_root}")
    file(COPY "${KORVALDA_JUCE_MODULES_SOURCE}/" DESTINATION "${KORVALDA_JUCE_MODULES_DIR}")
    execute_process(
        COMMAND "${KORVALDA_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                -i "${KORVALDA_JUCE_PATCH}"
        WORKING_DIRECTORY "${KORVALDA_JUCE_MODULES_DIR}"
        RESULT_VARIABLE _korvalda_patch_result
        OUTPUT_VARIABLE _korvalda_patch_output
        ERROR_VARIABLE _korvalda_patch_output)
    if(NOT _korvalda_patch_result EQUAL 0)
        file(REMOVE_RECURSE "${_korvalda_juce_root}")
        message(FATAL_ERROR "The JUCE patch does not apply to ${KORVALDA_JUCE_MODULES_SOURCE}:\n${_korvalda_patch_output}")
    endif()
    file(WRITE "${_korvalda_juce_root}/patched.stamp" "${KORVALDA_JUCE_PATCH}\n")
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
