# The project's own VST3 host (tests/sdkhost) as the static library
# korvalda_sdkhost, for the Linux and the Windows test builds: the host code,
# the module loading of the system built for, and the sources of the SDK's
# interface headers it needs.
set(KORVALDA_VST3_INTERFACES ${KORVALDA_JUCE_MODULES_SOURCE}/juce_audio_processors/format_types/VST3_SDK)
if(WIN32)
    set(_korvalda_sdkhost_system ${CMAKE_CURRENT_LIST_DIR}/SdkModuleWindows.cpp)
else()
    set(_korvalda_sdkhost_system ${CMAKE_CURRENT_LIST_DIR}/SdkModuleLinux.cpp ${CMAKE_CURRENT_LIST_DIR}/SdkRunLoopLinux.cpp)
endif()
add_library(korvalda_sdkhost STATIC
    ${CMAKE_CURRENT_LIST_DIR}/SdkHost.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SdkIids.cpp
    ${_korvalda_sdkhost_system}
    ${KORVALDA_VST3_INTERFACES}/pluginterfaces/base/funknown.cpp
    ${KORVALDA_VST3_INTERFACES}/pluginterfaces/base/coreiids.cpp)
target_include_directories(korvalda_sdkhost PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(korvalda_sdkhost SYSTEM PUBLIC ${KORVALDA_VST3_INTERFACES})
if(WIN32)
    # The interfaces' own source makes new IDs with CoCreateGuid.
    target_link_libraries(korvalda_sdkhost PUBLIC ole32)
else()
    target_link_libraries(korvalda_sdkhost PUBLIC ${CMAKE_DL_LIBS})
endif()
