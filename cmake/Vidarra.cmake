# Shared rules for the suite's libraries, programs and tests.
#
# Includes are written from the source root ("markup/model/VidarraDoc.h"). Dependencies are
# PRIVATE unless a header of the target includes the dependency's headers, so a model target
# never sees QtWidgets, not even through another target.

option(VIDARRA_WERROR "Treat warnings in our code as errors" OFF)

# Warnings for our own code only (not for generated Qt sources' includes).
function(vidarra_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(VIDARRA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# vidarra_library(<target> [QT] [DEPS <targets...>] [PUBLIC_DEPS <targets...>])
# A static library made of every .cpp file of the calling folder (not its subfolders).
function(vidarra_library target)
  cmake_parse_arguments(ARG "QT" "" "DEPS;PUBLIC_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} STATIC ${sources} ${headers})
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} PUBLIC ${ARG_PUBLIC_DEPS})
  vidarra_warnings(${target})
endfunction()

# vidarra_program(<target> <sources...> DEPS <targets...>)
function(vidarra_program target)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  vidarra_warnings(${target})
endfunction()

# vidarra_tests(<target> [GUI | CORE] [DEPS <targets...>])
# One test executable from tests/*.cpp of the calling folder. GUI tests get a main that
# creates a QApplication on the offscreen platform, CORE tests one with a QCoreApplication.
function(vidarra_tests target)
  cmake_parse_arguments(ARG "GUI;CORE" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources} ${headers})
  set_target_properties(${target} PROPERTIES AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} vidarra_testsupport_gui GTest::gmock)
  elseif(ARG_CORE)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} vidarra_testsupport_core GTest::gmock)
  else()
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} vidarra_testsupport GTest::gtest_main GTest::gmock)
  endif()
  vidarra_warnings(${target})
  # Tests never touch the user's real settings or data folders. The variables are
  # compiled into the executable (a list-valued ENVIRONMENT property does not survive
  # test discovery); a value already in the environment wins.
  set(home ${CMAKE_BINARY_DIR}/test-home/${target})
  set(envsrc ${CMAKE_CURRENT_BINARY_DIR}/${target}_env.cpp)
  file(CONFIGURE OUTPUT ${envsrc} CONTENT [[
#include <cstdlib>
namespace {
struct TestEnvironment {
    TestEnvironment()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("ZENT_HOME", "@home@", 0);
        setenv("ZENT_REGISTRY_ROOT", "@home@/registry", 0);
        setenv("VIDARRA_SCREENSHOT_DIR", "@CMAKE_BINARY_DIR@/screenshots", 0);
        setenv("VIDARRA_SOURCE_DIR", "@CMAKE_SOURCE_DIR@", 0);
        setenv("VIDARRA_BINARY_DIR", "@CMAKE_BINARY_DIR@", 0);
    }
} testEnvironment;
}
]] @ONLY)
  target_sources(${target} PRIVATE ${envsrc})
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# vidarra_bench(<name> DEPS <targets...>): bench/<name>.cpp as a Google Benchmark program.
function(vidarra_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  vidarra_warnings(${name})
endfunction()

# vidarra_fuzz(<name> <source> [READER <reader>] DEPS <targets...>): a fuzz target of fuzz/. Its
# source defines LLVMFuzzerTestOneInput. With VIDARRA_FUZZ it becomes the libFuzzer program
# fuzz-<name>; otherwise fuzz-replay-<name> runs it over files, and the tests replay the seed
# corpus, the crafted files and fuzz/regressions/<name>/ through it. A fast target beside a
# reader's road target names that reader: it shares the reader's seeds, crafted files and
# regression inputs.
function(vidarra_fuzz name source)
  cmake_parse_arguments(ARG "" "READER" "DEPS" ${ARGN})
  set(corpus ${name})
  if(ARG_READER)
    set(corpus ${ARG_READER})
  endif()
  if(VIDARRA_FUZZ)
    set(target fuzz-${name})
    add_executable(${target} ${source})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz-all ${target})
  else()
    set(target fuzz-replay-${name})
    add_executable(${target} ${source} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE vidarra_fuzz_support ${ARG_DEPS})
  vidarra_warnings(${target})
  if(NOT VIDARRA_FUZZ)
    add_test(NAME fuzz_replay_${name}
      COMMAND ${target} ${CMAKE_BINARY_DIR}/fuzz/seeds/${corpus} ${CMAKE_BINARY_DIR}/fuzz/crafted/${corpus}
              ${PROJECT_SOURCE_DIR}/fuzz/regressions/${corpus})
    set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  endif()
endfunction()
