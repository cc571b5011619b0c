# A manual page as plain text, for systems without man: groff renders PAGE into TEXT
# without overstrikes or escape sequences, so that any text viewer shows it.
# Usage: cmake -DGROFF=groff -DPAGE=NAME.1 -DTEXT=NAME.1.txt -P manual_text.cmake
get_filename_component(directory ${TEXT} DIRECTORY)
file(MAKE_DIRECTORY ${directory})
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${PAGE} OUTPUT_FILE ${TEXT} RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${TEXT})
  message(FATAL_ERROR "groff could not render ${PAGE}")
endif()
