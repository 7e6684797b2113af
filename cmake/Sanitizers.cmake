# Sanitizer and fuzzing builds (tools/run-sanitizers.sh configures them).
#
# KORVALDA_SANITIZE=ON compiles everything with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report ends the process with an error.
# With Clang the same build also makes the libFuzzer targets (tests/fuzz): the
# processor code is compiled with coverage instrumentation for them, so the
# one sanitizer build of the JUCE library serves tests and fuzz targets alike.

option(KORVALDA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(KORVALDA_FUZZ OFF)
if(KORVALDA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(KORVALDA_FUZZ ON)
    endif()
endif()

# Coverage instrumentation for the code the fuzz targets exercise.
function(korvalda_instrument_for_fuzzing target)
    if(KORVALDA_FUZZ)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endfunction()

# Called for every plug-in target after juce_add_plugin. JUCE links plug-in
# modules with --no-undefined; a sanitized module leaves the sanitizer
# runtime's symbols to the host executable that loads it (the test host), so
# that option is dropped in sanitizer builds.
function(korvalda_finish_plugin target)
    if(NOT KORVALDA_SANITIZE)
        return()
    endif()
    get_target_property(formats ${target} JUCE_FORMATS)
    foreach(format IN LISTS formats)
        if(TARGET ${target}_${format})
            get_target_property(options ${target}_${format} LINK_OPTIONS)
            if(options)
                list(REMOVE_ITEM options "-Wl,--no-undefined")
                set_target_properties(${target}_${format} PROPERTIES LINK_OPTIONS "${options}")
            endif()
        endif()
    endforeach()
endfunction()
