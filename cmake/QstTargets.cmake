# Shared settings of every target of the project.

set(QST_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)

function(qst_target_defaults target)
  target_compile_options(${target} PRIVATE ${QST_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(QST_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(QST_FUZZ)
    # Coverage for libFuzzer everywhere; any undefined behaviour stops the run as a fault.
    target_compile_options(${target} PUBLIC -fsanitize=fuzzer-no-link -fno-sanitize-recover=all)
  endif()
endfunction()

# qst_add_library(<name> SOURCES ... [DEPS ...])
# One static library per source folder; position independent so the plug-ins can link it.
function(qst_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  qst_target_defaults(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# qst_add_test_suite(<name> LABEL <label> SOURCES ... [DEPS ...])
# One GoogleTest program per subsystem; every test case runs as its own CTest test. The
# shared test main fixes the time zone and the locale and gives each test a private home;
# the discovered tests' properties cannot carry a list, so the environment is not set here.
function(qst_add_test_suite name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  qst_target_defaults(${name})
  target_link_libraries(${name} PRIVATE qst_test_support ${ARG_DEPS})
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL}
    DISCOVERY_TIMEOUT 60)
endfunction()

# qst_link_static(<target>)
# Links a short-lived command-line program whole (static-pie, which keeps address
# randomisation): a program that the clients start for every merge spends much of a small
# one loading shared libraries and binding their symbols otherwise. Where that cannot be
# done, the C++ runtime alone is linked in. Not for a program that links a shared toolkit
# library, which brings the shared runtime with it; nor in sanitizer builds.
include(CheckLinkerFlag)
check_linker_flag(CXX -static-pie QST_HAVE_STATIC_PIE)
function(qst_link_static target)
  if(QST_SANITIZE)
    return()
  endif()
  if(QST_HAVE_STATIC_PIE AND QST_ZLIB_STATIC)
    set_target_properties(${target} PROPERTIES QST_LINK_STATIC ON)
    target_link_options(${target} PRIVATE -static-pie)
  else()
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# zlib as the libraries link it (qst_zlib): its static archive for a program linked whole,
# the shared library for every other.
function(qst_define_zlib)
  find_library(QST_ZLIB_STATIC NAMES libz.a)
  add_library(qst_zlib INTERFACE)
  if(QST_ZLIB_STATIC)
    target_link_libraries(qst_zlib INTERFACE
      "$<IF:$<BOOL:$<TARGET_PROPERTY:QST_LINK_STATIC>>,${QST_ZLIB_STATIC},ZLIB::ZLIB>")
  else()
    target_link_libraries(qst_zlib INTERFACE ZLIB::ZLIB)
  endif()
endfunction()

# qst_add_wx_library(<name> SOURCES ... [DEPS ...])
# The window half of a folder: a static library over wxWidgets, beside the folder's
# wx-free rules library.
function(qst_add_wx_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  qst_add_library(${name} SOURCES ${ARG_SOURCES} DEPS qst_wx ${ARG_DEPS})
endfunction()
