find_package(Threads REQUIRED)
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_deps.cmake)
else()
  find_package(nlohmann_json 3 REQUIRED)
  # The fuzz tree needs the service's dependencies too (its targets drive the service), but no
  # test or benchmark libraries.
  find_package(Boost 1.81 REQUIRED)
  find_package(spdlog REQUIRED)
  # The one spdlog is built with; the pure console code formats its texts with it too.
  find_package(fmt REQUIRED)
  find_package(OpenSSL REQUIRED)
  find_package(CURL REQUIRED)
  if(QELVO_TESTS AND NOT QELVO_FUZZ)
    find_package(GTest REQUIRED)
  endif()
  if(QELVO_BENCHMARKS AND NOT QELVO_FUZZ)
    find_package(benchmark REQUIRED)
  endif()
endif()

# Asio, Beast and Boost.URL compiled once, in asio_impl.cpp; everything that uses them links this.
add_library(asio_impl STATIC ${CMAKE_CURRENT_LIST_DIR}/asio_impl.cpp)
target_compile_definitions(asio_impl PUBLIC
    BOOST_ASIO_SEPARATE_COMPILATION BOOST_BEAST_SEPARATE_COMPILATION
    BOOST_ASIO_NO_DEPRECATED)
if(WIN32)
  # No OpenSSL on Windows: the tree uses no TLS stream there (HTTPS goes through WinHTTP).
  target_link_libraries(asio_impl PUBLIC Boost::headers Threads::Threads ws2_32 mswsock bcrypt)
else()
  target_link_libraries(asio_impl PUBLIC Boost::headers Threads::Threads OpenSSL::SSL OpenSSL::Crypto)
endif()

# The desktop application: WebKitGTK window, Ayatana tray, cairo for the tray picture. Without
# them the desktop targets are left out and the rest builds as before.
if(NOT QELVO_FUZZ AND NOT WIN32)
  find_package(PkgConfig)
  if(PkgConfig_FOUND)
    pkg_check_modules(QELVO_CAIRO IMPORTED_TARGET cairo)
    pkg_check_modules(QELVO_DESKTOP_GUI IMPORTED_TARGET webkit2gtk-4.1 ayatana-appindicator3-0.1 gtk+-3.0)
  endif()
endif()
