# Shared build helpers.

if(WIN32)
  # Windows modules depend only on DLLs that ship with Windows: the C++ runtime,
  # libgcc and winpthread are linked in statically.
  add_compile_options(-Wall -Wextra -DUNICODE -D_UNICODE -DWINVER=0x0601 -D_WIN32_WINNT=0x0601)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    # SSE2 floating point instead of the x87 stack: every processor that runs a
    # supported Windows has it, and the renderer is several times faster with it.
    # Callers such as Excel guarantee only 4-byte stack alignment: realign where
    # SSE needs more.
    add_compile_options(-msse2 -mfpmath=sse -mstackrealign)
  endif()
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The same sources give the same bytes: no link time in the modules (strip, in
  # scripts/build.sh and the packaging, takes SOURCE_DATE_EPOCH).
  add_link_options(-Wl,--no-insert-timestamp)
else()
  add_compile_options(-Wall -Wextra)
  if(TESSALY_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# The 64-bit Windows configuration (cmake/mingw-x86_64.cmake) builds the same modules
# and runs the Wine suites marked WIN64 again, under 64-bit Wine: those where pointer
# size or calling convention can matter. Its tests are listed with the suffix _x64.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TESSALY_WIN64 ON)
  set(TESSALY_TEST_SUFFIX _x64)
else()
  set(TESSALY_WIN64 OFF)
  set(TESSALY_TEST_SUFFIX "")
endif()

define_property(GLOBAL PROPERTY TESSALY_TESTS
  BRIEF_DOCS "tests run by make test" FULL_DOCS "name|command lines")
set_property(GLOBAL PROPERTY TESSALY_TESTS "")

# tessaly_add_test(NAME n SOURCES s... [LIBS l...] [ARGS a...] [SERIAL] [WIN64])
# Builds a test executable on the testkit framework and lists it for scripts/run-tests.sh.
# In the Windows configurations the executable runs under Wine. SERIAL tests never run
# beside another serial test (all Wine tests are serial: they share one registry).
# WIN64: the suite runs in the 64-bit configuration too; there, the others are not
# built by default and not listed.
function(tessaly_add_test)
  cmake_parse_arguments(T "SERIAL;WIN64" "NAME" "SOURCES;LIBS;ARGS" ${ARGN})
  if(TESSALY_WIN64 AND NOT T_WIN64)
    add_executable(${T_NAME} EXCLUDE_FROM_ALL ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE testkit ${T_LIBS})
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE testkit ${T_LIBS})
  if(WIN32)
    set(kind wine)
  else()
    set(kind native)
  endif()
  if(T_SERIAL OR WIN32)
    set(mode serial)
  else()
    set(mode parallel)
  endif()
  string(REPLACE ";" " " args "${T_ARGS}")
  set_property(GLOBAL APPEND PROPERTY TESSALY_TESTS
    "${T_NAME}${TESSALY_TEST_SUFFIX}|${kind}|${mode}|$<TARGET_FILE:${T_NAME}>|${args}")
endfunction()

# tessaly_add_script_test(NAME n COMMAND c... [SERIAL] [WIN64]): a test that is a
# script; it must print a "N passed, M failed[, K skipped]" line and exit non-zero on
# failure. SERIAL ones (those that run Wine programs in the shared prefix) run one at
# a time with the Wine tests. WIN64 as above.
function(tessaly_add_script_test)
  cmake_parse_arguments(T "SERIAL;WIN64" "NAME" "COMMAND" ${ARGN})
  if(TESSALY_WIN64 AND NOT T_WIN64)
    return()
  endif()
  string(REPLACE ";" " " cmd "${T_COMMAND}")
  set(mode parallel)
  if(T_SERIAL)
    set(mode serial)
  endif()
  set_property(GLOBAL APPEND PROPERTY TESSALY_TESTS "${T_NAME}${TESSALY_TEST_SUFFIX}|script|${mode}|${cmd}|")
endfunction()

function(tessaly_write_test_list)
  get_property(tests GLOBAL PROPERTY TESSALY_TESTS)
  string(REPLACE ";" "\n" text "${tests}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/tests.list CONTENT "${text}\n")
endfunction()
