if(QELVO_SANITIZE)
  # Coroutine lifetimes are where services break: every test build runs under ASan and UBSan.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # Line tables are all a sanitizer report needs; full debug info made the test tree's compiles
  # and links markedly slower.
  add_compile_options(-g1)
  add_link_options(-fsanitize=address,undefined)
  # UBSan's check records fill .data with millions of pointers; as a position-independent
  # executable every one is relocated at start, which cost the service tests 1.3 s per process.
  add_link_options(-no-pie)
endif()
option(QELVO_TSAN "Build with ThreadSanitizer (make tsan)" OFF)
if(QELVO_TSAN)
  if(QELVO_SANITIZE OR QELVO_FUZZ)
    message(FATAL_ERROR "ThreadSanitizer does not mix with the other sanitizers: use a tree of its own")
  endif()
  # The threads that meet: the service thread, the worker pools (PIN hashes, updates) and the
  # desktop program's GUI thread. -O1 keeps the tests' time bearable under TSan's checks.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g1 -O1)
  # Asio orders a handler's memory with a bare fence, which ThreadSanitizer cannot see (it warns
  # at every use); its scheduler's mutex already orders what passes between threads.
  add_compile_definitions(BOOST_ASIO_DISABLE_FENCED_BLOCK)
  add_link_options(-fsanitize=thread)
endif()
if(QELVO_FUZZ)
  # Debian's clang 14 cannot emit UBSan's function-type check for coroutines ("Cannot represent
  # a difference across sections"); the rest of UBSan stays on.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer)
  # The fuzzers compile the whole service in every `make test`: line tables and -O1 are what
  # libFuzzer needs, and build in far less time than full debug info at -O2.
  add_compile_options(-O1 -gline-tables-only)
endif()
