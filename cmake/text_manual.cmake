# A man page as a plain text file for Windows: rendered by groff as ASCII with
# no overstriking, lines ending in CR LF as Windows editors expect. No word is
# hyphenated (a sysop searches the text for `quovalen`, and a file name cut in
# two is no name), and the body is indented by 4 rather than 7 columns, so
# that the examples' command lines fit the 79 columns of a console. The
# register QW tells the page it is the Windows text: its examples are typed at
# a command prompt, and what only Linux has (errno names, signals) is left out.
# cmake -DGROFF=... -DPAGE=... -DOUTPUT=... -P text_manual.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -rHY=0 -rIN=4n -rQW=1 -P-c -P-b -P-u -P-o ${PAGE}
                OUTPUT_VARIABLE text RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "groff cannot render ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
