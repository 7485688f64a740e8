# Shared settings and helpers of the Kuvix build.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(KUVIX_TARGET_WIN32 ON)
else()
  set(KUVIX_TARGET_WIN32 OFF)
endif()

set(KUVIX_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
if(KUVIX_WERROR)
  list(APPEND KUVIX_WARNINGS -Werror)
endif()
add_compile_options(${KUVIX_WARNINGS})

if(KUVIX_TARGET_WIN32)
  # Doubles round to double at every step (SSE2); long double stays the x87 extended type.
  add_compile_options(-msse2 -mfpmath=sse -march=pentium4 -mtune=generic)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501 KUVIX_WIN32=1)
  add_link_options(-static -static-libgcc -static-libstdc++ -s)
else()
  add_compile_definitions(KUVIX_HOST=1)
  if(KUVIX_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

include_directories(${CMAKE_SOURCE_DIR})

# kuvix_module(<name> <sources...>): a portable static library kuvix_<name>.
function(kuvix_module name)
  add_library(kuvix_${name} STATIC ${ARGN})
endfunction()

# kuvix_host_test(<name> SOURCES ... LIBS ...): a GoogleTest executable, each case its own CTest test.
function(kuvix_host_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60)
endfunction()

# libjpeg-turbo, cross-built for Win32 by scripts/setup.sh from Debian's source package.
if(KUVIX_TARGET_WIN32)
  set(KUVIX_JPEG_ROOT "${CMAKE_SOURCE_DIR}/.deps/libjpeg-win32" CACHE PATH "libjpeg-turbo built for Win32")
  if(NOT EXISTS ${KUVIX_JPEG_ROOT}/lib/libjpeg.a)
    message(FATAL_ERROR "libjpeg-turbo for Win32 not found in ${KUVIX_JPEG_ROOT}: run scripts/setup.sh")
  endif()
  add_library(kuvix_jpeg STATIC IMPORTED GLOBAL)
  set_target_properties(kuvix_jpeg PROPERTIES IMPORTED_LOCATION ${KUVIX_JPEG_ROOT}/lib/libjpeg.a
    INTERFACE_INCLUDE_DIRECTORIES ${KUVIX_JPEG_ROOT}/include)
endif()
