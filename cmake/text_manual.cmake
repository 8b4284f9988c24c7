# A man page as a plain text file for Windows: rendered by groff as ASCII with
# no overstriking, lines ending in CR LF as Windows editors expect.
# cmake -DGROFF=... -DPAGE=... -DOUTPUT=... -P text_manual.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u -P-o ${PAGE}
                OUTPUT_VARIABLE text RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "groff cannot render ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
