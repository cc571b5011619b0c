# Prints what changed from the previous tables (quorvane.old) to the new ones
# (quorvane.inc) with opforge-diff; the first build has no previous tables.
# Run as: cmake -DOPFORGE_DIFF=... -DISA_DIR=... -P show_changes.cmake
if(EXISTS ${ISA_DIR}/quorvane.old)
  execute_process(COMMAND ${OPFORGE_DIFF} quorvane.old quorvane.inc WORKING_DIRECTORY ${ISA_DIR}
    RESULT_VARIABLE status)
  # Like diff: 0 nothing changed, 1 something did, 2 trouble.
  if(NOT status EQUAL 0 AND NOT status EQUAL 1)
    message(FATAL_ERROR "opforge-diff failed (${status})")
  endif()
endif()
