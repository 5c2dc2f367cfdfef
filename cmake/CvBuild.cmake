# Shared build settings: warnings as errors, sanitizers, the version note of our executables.

set(CV_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(CV_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(CV_VERSION_PATCH ${PROJECT_VERSION_PATCH})
set(CV_VERSION_BUILD ${PROJECT_VERSION_TWEAK})

if(CV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(cv_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  # GCC 12 at -O2/-O3 reports -Wrestrict and -Wmaybe-uninitialized inside libstdc++'s std::string
  # where nothing overlaps and everything is initialised (GCC bug 105651 and its kin), which breaks
  # the release build; those two warnings are turned off for that compiler only.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-maybe-uninitialized)
  endif()
endfunction()

# One static library per layer. Its public include folder holds only a link to the layer's own
# source folder, so a layer sees the headers of the layers it links and no others: an include that
# reaches up the layers is not found, and a call that does fails to link.
function(cv_add_layer target folder)
  add_library(${target} STATIC ${ARGN})
  cv_target_defaults(${target})
  set(stage ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${stage})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${stage}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${stage})
endfunction()

# Every executable of ours carries its four-part file version in an ELF note, which
# GetFileVersionText reads back (the Linux counterpart of a version resource).
configure_file(${CMAKE_SOURCE_DIR}/cmake/cv_version_note.c.in ${CMAKE_BINARY_DIR}/generated/cv_version_note.c @ONLY)
add_library(cv_version_note OBJECT ${CMAKE_BINARY_DIR}/generated/cv_version_note.c)

function(cv_add_executable target)
  add_executable(${target} ${ARGN} $<TARGET_OBJECTS:cv_version_note>)
  cv_target_defaults(${target})
endfunction()

# Registers a GoogleTest executable with CTest under the given label.
function(cv_add_gtest target label)
  add_executable(${target} ${ARGN})
  cv_target_defaults(${target})
  target_link_libraries(${target} PRIVATE cv_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # The bin and source folders reach the tests as the compile definitions CV_BIN_DIR and
  # CV_SOURCE_DIR (cv_test_support); a list-valued ENVIRONMENT would not survive test discovery.
  gtest_discover_tests(${target} PROPERTIES LABELS ${label} ENVIRONMENT QT_QPA_PLATFORM=offscreen
    DISCOVERY_TIMEOUT 60)
endfunction()
