# Dependencies of the MinGW-w64 cross build. Debian ships Boost, nlohmann-json, spdlog and fmt as
# headers only; the build reaches them through a directory that holds just those four, so that
# glibc's headers in /usr/include never mix with MinGW's. spdlog and fmt run header-only.
set(QELVO_DEBIAN_INCLUDE /usr/include CACHE PATH "Where Debian's header-only libraries are installed")
set(third_party_headers ${CMAKE_BINARY_DIR}/third-party-include)
file(MAKE_DIRECTORY ${third_party_headers})
foreach(library boost nlohmann spdlog fmt)
  if(NOT EXISTS ${QELVO_DEBIAN_INCLUDE}/${library})
    message(FATAL_ERROR "${QELVO_DEBIAN_INCLUDE}/${library} is missing (scripts/bootstrap.sh installs it)")
  endif()
  file(CREATE_LINK ${QELVO_DEBIAN_INCLUDE}/${library} ${third_party_headers}/${library} SYMBOLIC)
endforeach()

# Windows 10 is the oldest system the programs are made for.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE
                        # MinGW's localtime_r and gmtime_r, as on POSIX systems
                        _POSIX_THREAD_SAFE_FUNCTIONS)
# Big coroutine and Beast objects exceed the PE/COFF section limit.
add_compile_options(-Wa,-mbig-obj)

add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE ${third_party_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${third_party_headers})
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${third_party_headers})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
add_library(spdlog::spdlog INTERFACE IMPORTED)
target_include_directories(spdlog::spdlog SYSTEM INTERFACE ${third_party_headers})
target_link_libraries(spdlog::spdlog INTERFACE fmt::fmt)

# GoogleTest compiled from Debian's sources (googletest package) with the cross compiler.
if(QELVO_TESTS)
  set(QELVO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QELVO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Its CMake project names the targets GTest::gtest, GTest::gmock and GTest::gtest_main itself.
endif()
