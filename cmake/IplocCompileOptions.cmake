# Warning and sanitizer settings shared by every target of the project.
add_library(iploc_options INTERFACE)
target_compile_options(iploc_options INTERFACE -Wall -Wextra)
if(IPLOC_WERROR)
    target_compile_options(iploc_options INTERFACE -Werror)
endif()

if(IPLOC_SANITIZE AND IPLOC_TSAN)
    message(FATAL_ERROR "IPLOC_SANITIZE and IPLOC_TSAN cannot be combined")
endif()
if(IPLOC_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(IPLOC_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
# Fuzzing: every library gets libFuzzer's coverage instrumentation plus ASan and UBSan; only
# the fuzz executables link the fuzzer runtime (fuzz/CMakeLists.txt).
if(IPLOC_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "IPLOC_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    if(IPLOC_SANITIZE OR IPLOC_TSAN)
        message(FATAL_ERROR "IPLOC_FUZZ brings its own sanitizers; leave IPLOC_SANITIZE and IPLOC_TSAN off")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# iploc_include_root(<target> <PUBLIC|PRIVATE|INTERFACE>): gives <target> an include root that
# holds only the folder it is declared in, under its path from the top of the tree (for example
# build/include/iploc_store/store -> store/). Headers are still included as "store/result_store.h",
# but a target sees the headers of the modules it links and of no others, so the link line is
# the one place that decides which module may use which.
function(iploc_include_root target scope)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    target_include_directories(${target} ${scope} ${root})
endfunction()

# iploc_module(<name> SOURCES ... DEPS ... PRIVATE_DEPS ...): the library target of the module
# folder it is called from, with that folder as its include root.
function(iploc_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    iploc_include_root(${name} PUBLIC)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE iploc_options ${ARG_PRIVATE_DEPS})
endfunction()
