# The closing list of skip reasons read from a log of ctest's: a GoogleTest skip with
# a reason of one line, one of two lines and one with a semicolon, a stand-in test of
# a missing tool, and a passed test that stays out of the list.
# Usage: cmake -DSCRIPT=skip_reasons.cmake -DWORK=DIR -P skip_reasons_test.cmake
set(log "${WORK}/skip_reasons_test.log")
file(WRITE "${log}" "1/4 Testing: A.Passes
1/4 Test: A.Passes
Command: \"a\"
Directory: /x
\"A.Passes\" start time: Jan 01 00:00 UTC
Output:
----------------------------------------------------------
[ RUN      ] A.Passes
[       OK ] A.Passes (0 ms)
<end of output>
2/4 Test: B.NeedsRoot
Command: \"b\"
Directory: /x
\"B.NeedsRoot\" start time: Jan 01 00:00 UTC
Output:
----------------------------------------------------------
[ RUN      ] B.NeedsRoot
/src/b_test.cc:12: Skipped
making a device of our own (mknod) needs root
[  SKIPPED ] B.NeedsRoot (0 ms)
<end of output>
3/4 Test: C.TwoLines
Command: \"c\"
Directory: /x
\"C.TwoLines\" start time: Jan 01 00:00 UTC
Output:
----------------------------------------------------------
[ RUN      ] C.TwoLines
/src/c_test.cc:3: Skipped
node is not installed;
run npm ci
[  SKIPPED ] C.TwoLines (0 ms)
<end of output>
4/4 Test: X86.DifferentialCheck
Command: \"cmake\" \"-E\" \"echo\"
Directory: /x
\"X86.DifferentialCheck\" start time: Jan 01 00:00 UTC
Output:
----------------------------------------------------------
skipped: Zydis or Capstone is not installed
<end of output>
")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DLOG=${log}" -P "${SCRIPT}" ERROR_VARIABLE shown RESULT_VARIABLE status)
file(REMOVE "${log}")
set(expected "Why they were skipped:
\tB.NeedsRoot: making a device of our own (mknod) needs root
\tC.TwoLines: node is not installed; run npm ci
\tX86.DifferentialCheck: Zydis or Capstone is not installed

")
if(NOT status EQUAL 0 OR NOT shown STREQUAL expected)
  message(FATAL_ERROR "status ${status}, shown:\n${shown}\nexpected:\n${expected}")
endif()
