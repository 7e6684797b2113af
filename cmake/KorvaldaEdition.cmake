# korvalda_add_edition adds one edition's libraries and plug-in:
#   korvalda_processor_<name>  processor, editor and the edition's own files
#                              (on top of korvalda_common and the engine,
#                              korvalda_engine, which both editions share)
#   <PLUGIN>                   the VST3 plug-in (JUCE's wrapper only)
# Every target of an edition is compiled with its one edition setting,
# KORVALDA_EDITION, and with its folder under editions/ on the include path:
# that folder holds what differs (values, parameter tables and order, factory
# presets, the module's mix step, engine numbering, window geometry). Code
# compiled without the setting does not build.
# Included from the top CMakeLists.txt after it has set
# KORVALDA_COMMON_SOURCES and added the korvalda_engine and korvalda_common
# libraries (korvalda_finish_plugin and korvalda_instrument_for_fuzzing come
# from cmake/Sanitizers.cmake).
function(korvalda_add_edition name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "EDITION;FOLDER;PLUGIN;PLUGIN_CODE" "")
    set(folder ${CMAKE_SOURCE_DIR}/editions/${arg_FOLDER})
    if(NOT IS_DIRECTORY ${folder} OR NOT arg_EDITION MATCHES "^[12]$" OR NOT arg_PLUGIN OR NOT arg_PLUGIN_CODE)
        message(FATAL_ERROR "korvalda_add_edition(${name}): EDITION 1|2, FOLDER, PLUGIN and PLUGIN_CODE are required")
    endif()

    set(processor korvalda_processor_${name})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/processor/*.cpp
        ${CMAKE_SOURCE_DIR}/editor/*.cpp
        ${folder}/*.cpp)
    list(REMOVE_ITEM sources ${KORVALDA_COMMON_SOURCES})
    add_library(${processor} STATIC ${sources})
    target_include_directories(${processor} PUBLIC ${folder} ${CMAKE_SOURCE_DIR}/editions)
    target_compile_definitions(${processor} PUBLIC KORVALDA_EDITION=${arg_EDITION})
    target_link_libraries(${processor} PUBLIC korvalda_engine korvalda_common)
    target_compile_options(${processor} PRIVATE -Wall -Wextra -fno-fast-math)
    korvalda_instrument_for_fuzzing(${processor})

    juce_add_plugin(${arg_PLUGIN}
        COMPANY_NAME "BrisvaneDSP"
        PRODUCT_NAME "${arg_PLUGIN}"
        VERSION ${PROJECT_VERSION}
        PLUGIN_MANUFACTURER_CODE BrVn
        PLUGIN_CODE ${arg_PLUGIN_CODE}
        FORMATS VST3
        IS_SYNTH TRUE
        NEEDS_MIDI_INPUT TRUE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        VST3_CATEGORIES Instrument Synth
        COPY_PLUGIN_AFTER_BUILD FALSE)
    target_link_libraries(${arg_PLUGIN} PRIVATE ${processor})
    korvalda_finish_plugin(${arg_PLUGIN})
    # The wrapper reports its coverage too: the host-call fuzz target drives it
    # through the bundle.
    korvalda_instrument_for_fuzzing(${arg_PLUGIN}_VST3)
endfunction()

