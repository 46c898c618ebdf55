# ccache when present; the sloppiness settings let it cache precompiled-header builds, and the
# base directory lets checkouts in other folders (clean clones, worktrees) share one cache.
# Without NOHASHDIR the build folder of each checkout enters the hash of every -g compile, so
# worktrees never shared an object; the price is debug info naming the folder that filled the cache.
# The sanitizer, optimised and fuzz trees of a few checkouts need more than the default 5 GB.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(_launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=1
      CCACHE_MAXSIZE=12G
      ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
endif()
