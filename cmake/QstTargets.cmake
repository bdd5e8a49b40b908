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

# qst_add_wx_library(<name> SOURCES ... [DEPS ...])
# The window half of a folder: a static library over wxWidgets, beside the folder's
# wx-free rules library.
function(qst_add_wx_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  qst_add_library(${name} SOURCES ${ARG_SOURCES} DEPS qst_wx ${ARG_DEPS})
endfunction()
