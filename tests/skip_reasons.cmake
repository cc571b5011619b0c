# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST): lists each test that skipped
# with its reason, read from the run's log, so that ctest's own closing list of
# tests that did not run says why without -V. A GoogleTest skip writes its reason
# between "FILE:LINE: Skipped" and "[  SKIPPED ] NAME"; the tests that stand in for a
# missing tool write "skipped: REASON". Never fails the run.
# Usage: cmake -DLOG=BUILD/Testing/Temporary/LastTest.log.tmp -P skip_reasons.cmake
# (ctest writes the log of the run under that name until after this script.)
if(NOT EXISTS "${LOG}")
  return()
endif()
file(READ "${LOG}" log)
# A semicolon would split the lists below: it stands as another character meanwhile.
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" log "${log}")
set(reasons "")
string(REGEX MATCHALL ": Skipped\n([^[\n][^\n]*\n)*\\[  SKIPPED \\] [^ \n]+" skips "${log}")
foreach(skip ${skips})
  string(REGEX REPLACE ".*\\[  SKIPPED \\] " "" name "${skip}")
  string(REGEX REPLACE "^: Skipped\n(.*)\n\\[  SKIPPED.*" "\\1" reason "${skip}")
  string(REPLACE "\n" " " reason "${reason}")
  string(APPEND reasons "\t${name}: ${reason}\n")
endforeach()
string(REGEX MATCHALL "[0-9]+/[0-9]+ Test: [^\n]+\n[^\n]*\n[^\n]*\n[^\n]*\nOutput:\n-+\nskipped: [^\n]*" skips "${log}")
foreach(skip ${skips})
  string(REGEX REPLACE "[0-9]+/[0-9]+ Test: ([^\n]+)\n.*\nskipped: ([^\n]*)" "\\1: \\2" reason "${skip}")
  string(APPEND reasons "\t${reason}\n")
endforeach()
if(reasons)
  string(REPLACE "${semicolon}" ";" reasons "${reasons}")
  message("Why they were skipped:\n${reasons}")
endif()
