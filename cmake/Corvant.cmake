# Build helpers shared by every folder.
#
# corvant_library(<folder> DEPS ... [EXCLUDE_DIRS sub ...])
#   <folder> may be nested ("chart/bars" builds corvant_chart_bars); a parent
#   folder names such nested libraries in EXCLUDE_DIRS.
#   Builds corvant_<folder> from every .cpp under <folder>/, except the
#   sub-folders that hold the Qt parts ("ui", or those named by GUI_SUBDIRS;
#   platform/ uses "qt" because platform/ui is the GUI-free seam), which
#   become their own targets (see corvant_gui_library). Sources are found by
#   glob, so adding a file needs no edit here.
#
# corvant_gui_library(<folder> <subdir> DEPS ...)
#   Builds corvant_<folder>_<subdir> from <folder>/<subdir>/ with Qt.
#
# corvant_test_suite(<folder> [GUI] DEPS ...)
#   One test executable per folder of tests/, from tests/<folder>/*.cpp.
#   GUI suites get a main() that creates a QApplication (offscreen).
#
# corvant_fuzz_targets()
#   Each tests/fuzz/fuzz_<name>.cpp defines a libFuzzer entry point
#   (LLVMFuzzerTestOneInput) over the core libraries. With CORVANT_FUZZ (clang
#   only; scripts/fuzz NAME configures build-fuzz) it builds fuzz_<name> with
#   -fsanitize=fuzzer. Otherwise it builds corvant_fuzz_regress_<name>, a
#   test that runs the entry point over every file of tests/data/fuzz/<name>/
#   and their prefixes, so that no target rots between fuzzing runs.

set(CORVANT_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

if(CORVANT_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(CORVANT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(CORVANT_WERROR)
  add_compile_options(-Werror)
endif()

if(CORVANT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CORVANT_FUZZ needs clang (scripts/fuzz configures it)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(corvant_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

function(corvant_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;GUI_SUBDIRS;EXCLUDE_DIRS" ${ARGN})
  if(NOT ARG_GUI_SUBDIRS)
    set(ARG_GUI_SUBDIRS ui)
  endif()
  list(JOIN ARG_GUI_SUBDIRS "|" gui_dirs)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CORVANT_ROOT}/${folder}/*.cpp ${CORVANT_ROOT}/${folder}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/${folder}/(.*/)?(${gui_dirs})/")
  foreach(sub ${ARG_EXCLUDE_DIRS})
    list(FILTER srcs EXCLUDE REGEX "/${folder}/${sub}/")
  endforeach()
  string(REPLACE "/" "_" name corvant_${folder})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CORVANT_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  corvant_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY CORVANT_CORE_FOLDERS ${folder})
endfunction()

function(corvant_gui_library folder subdir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CORVANT_ROOT}/${folder}/${subdir}/*.cpp ${CORVANT_ROOT}/${folder}/${subdir}/*.h)
  set(name corvant_${folder}_${subdir})
  add_library(${name} STATIC ${srcs})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PUBLIC ${CORVANT_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Qt6::Widgets)
  target_precompile_headers(${name} PRIVATE <QtWidgets/QtWidgets>)
  corvant_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY CORVANT_GUI_FOLDERS ${folder}/${subdir})
endfunction()

function(corvant_test_suite folder)
  cmake_parse_arguments(ARG "GUI" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CORVANT_ROOT}/tests/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" tname ${folder})
  set(name corvant_tests_${tname})
  add_executable(${name} ${srcs})
  # Test files share most of their headers (the standard library, GoogleTest),
  # so compiling them in batches parses and instantiates those once per batch
  # instead of once per file. Names local to a test file (anonymous namespace,
  # static) must therefore be unique within its folder.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A batch includes the test files, so GCC takes their fixtures in the
    # anonymous namespace for a header's and warns about every test of them.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} corvant_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} corvant_test_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    CORVANT_TEST_DATA_DIR="${CORVANT_ROOT}/tests/data"
    CORVANT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  corvant_warnings(${name})
  # Listing a suite's tests starts the program; on a fresh machine the first
  # Qt start builds the font cache, which can take far longer than the
  # default five seconds on a loaded machine.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "TZ=UTC;QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300)
endfunction()

function(corvant_fuzz_targets)
  file(GLOB srcs CONFIGURE_DEPENDS ${CORVANT_ROOT}/tests/fuzz/fuzz_*.cpp)
  get_property(core_folders GLOBAL PROPERTY CORVANT_CORE_FOLDERS)
  set(libs)
  foreach(folder ${core_folders})
    string(REPLACE "/" "_" lib corvant_${folder})
    list(APPEND libs ${lib})
  endforeach()
  foreach(src ${srcs})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "^fuzz_" "" name ${stem})
    if(CORVANT_FUZZ)
      add_executable(${stem} ${src})
      target_link_libraries(${stem} PRIVATE ${libs})
      target_link_options(${stem} PRIVATE -fsanitize=fuzzer)
    else()
      set(target corvant_fuzz_regress_${name})
      add_executable(${target} ${src} ${CORVANT_ROOT}/tests/fuzz/support/fuzz_regression.cpp)
      target_link_libraries(${target} PRIVATE ${libs} corvant_test_main)
      target_compile_definitions(${target} PRIVATE CORVANT_FUZZ_NAME="${name}")
      corvant_warnings(${target})
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_PREFIX "fuzz_${name}."
                           PROPERTIES ENVIRONMENT "TZ=UTC" TIMEOUT 300)
    endif()
  endforeach()
endfunction()

# corvant_qtgui_library(<folder> <subdir> DEPS ...)
#   Builds corvant_<folder>_<subdir> from <folder>/<subdir>/ with Qt Gui
#   only (no widgets): the drawing backend the headless tools may link.
function(corvant_qtgui_library folder subdir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CORVANT_ROOT}/${folder}/${subdir}/*.cpp ${CORVANT_ROOT}/${folder}/${subdir}/*.h)
  string(REPLACE "/" "_" name corvant_${folder}_${subdir})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CORVANT_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Qt6::Gui)
  corvant_warnings(${name})
endfunction()
