# The engine (engine/) is the bottom layer: what an edition changes reaches it
# from above (engine kinds, a mix step named to the module's render), never by
# an include. korvalda_check_engine_includes fails when a file under engine/
# includes a header of the editions, the processor or the editor: one that
# resolves into editions/, processor/ or editor/, names one of those folders,
# or bears the name of a file there without being an engine header itself.
# The top CMakeLists.txt runs it when it configures and, through
# `cmake -P` with KORVALDA_SOURCE_DIR set, before the engine libraries build.
if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.22)
endif()

function(korvalda_check_engine_includes root)
    set(layers editions processor editor)
    set(names "")
    foreach(layer ${layers})
        file(GLOB_RECURSE files LIST_DIRECTORIES false "${root}/${layer}/*")
        foreach(file ${files})
            get_filename_component(name "${file}" NAME)
            list(APPEND names "${name}")
        endforeach()
    endforeach()

    set(found "")
    file(GLOB_RECURSE sources LIST_DIRECTORIES false "${root}/engine/*")
    foreach(source ${sources})
        file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
        get_filename_component(folder "${source}" DIRECTORY)
        foreach(line ${lines})
            if(NOT line MATCHES "include[ \t]*[<\"]([^>\"]+)[>\"]")
                continue()
            endif()
            set(header "${CMAKE_MATCH_1}")
            get_filename_component(name "${header}" NAME)
            set(layer_header OFF)
            if(header MATCHES "(^|/)(editions|processor|editor)/")
                set(layer_header ON)
            endif()
            if(EXISTS "${folder}/${header}")
                get_filename_component(path "${folder}/${header}" REALPATH)
                foreach(layer ${layers})
                    get_filename_component(layer_path "${root}/${layer}" REALPATH)
                    string(FIND "${path}" "${layer_path}/" at)
                    if(at EQUAL 0)
                        set(layer_header ON)
                    endif()
                endforeach()
            elseif(NOT EXISTS "${root}/engine/${header}" AND name IN_LIST names)
                set(layer_header ON)
            endif()
            if(layer_header)
                file(RELATIVE_PATH shown "${root}" "${source}")
                string(STRIP "${line}" line)
                list(APPEND found "${shown}: ${line}")
            endif()
        endforeach()
    endforeach()

    if(found)
        list(JOIN found "\n  " listed)
        message(FATAL_ERROR "The engine includes headers of the editions, the processor or the editor "
            "(the engine takes engine kinds and a mix step from its callers instead):\n  ${listed}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    korvalda_check_engine_includes("${KORVALDA_SOURCE_DIR}")
endif()
