# The Windows ZIP as a sysop unpacks it: the programs, the read-mes and
# the manuals, the example drive ready to run, and programs that need no
# DLL outside Windows itself. With WINE and HOST_QUOVALEN, the example is also
# run as README.TXT says, from the unpacked folder, and its bulletins compared
# byte for byte with those the host's build writes for the same drive; with
# HOST_QVLTOOL as well, the sysop's day README.TXT gives (a drive made, edited
# and checked with qvltool.exe, then run) is done from the unpacked folder and
# the same day by the host's build: the drive files and bulletins are the same;
# with HOST_QVLDOOR, the ZIP's door takes a caller's pledge on the example drive
# as the host's build does.
# cmake -DZIP=... -DOBJDUMP=... [-DWINE=... -DHOST_QUOVALEN=... [-DHOST_QVLTOOL=...] [-DHOST_QVLDOOR=...]]
#       -P zip_test.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${ZIP} cannot be read: run cpack in this build first")
endif()
foreach(entry quovalen.exe QUOVALEN.TXT qvltool.exe QVLTOOL.TXT qvldoor.exe QVLDOOR.TXT README.md README.TXT
              docs/MANUAL.md examples/QVL.CTL examples/QVL.DAT examples/drive.toml examples/BULLETIN/)
  if(NOT listing MATCHES "quovalen-[0-9.]+-win64/${entry}\n")
    message(FATAL_ERROR "the ZIP lacks ${entry}:\n${listing}")
  endif()
endforeach()

set(work ${CMAKE_CURRENT_BINARY_DIR}/zip-test)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${work})
file(GLOB top ${work}/quovalen-*-win64)
# The door speaks to the caller's socket through Winsock (WS2_32.dll, part of
# Windows); the others need only the kernel and the C runtime.
foreach(program quovalen qvltool qvldoor)
  execute_process(COMMAND ${OBJDUMP} -p ${top}/${program}.exe OUTPUT_VARIABLE headers)
  string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${headers}")
  set(allowed "^(KERNEL32|MSVCRT)\\.DLL$")
  if(program STREQUAL "qvldoor")
    set(allowed "^(KERNEL32|MSVCRT|WS2_32)\\.DLL$")
  endif()
  foreach(dll ${dlls})
    string(REPLACE "DLL Name: " "" name "${dll}")
    string(TOUPPER "${name}" name)
    if(NOT name MATCHES "${allowed}")
      message(FATAL_ERROR "${program}.exe needs ${name}, which Windows does not have")
    endif()
  endforeach()
endforeach()

# The read-mes and the manuals are CR LF text throughout: every line feed
# follows a carriage return, and no carriage return stands alone. README.TXT
# and the manuals fit a console of 80 columns (79, so that none wraps), and no
# word of a manual is hyphenated: a line that ends in a part of a word and a
# hyphen, with the rest on the next line, makes a word the text holds elsewhere
# (`quo-` and `valen`), unlike a compound cut at its own hyphen (`case-` and
# `blind`).
foreach(text README.TXT README.md docs/MANUAL.md QUOVALEN.TXT QVLTOOL.TXT QVLDOOR.TXT)
  # The bytes in hexadecimal, each pair followed by a blank: "0d 0a " is a CR LF
  # and "0a " a line feed, never a part of two bytes. (file(READ) as text
  # drops the carriage returns.)
  file(READ ${top}/${text} hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
  string(REPLACE "0d 0a " "" bare "${bytes}")
  string(FIND "${bare}" "0a " lone_lf)
  string(FIND "${bare}" "0d " lone_cr)
  if(NOT lone_lf EQUAL -1)
    message(FATAL_ERROR "${text} has a line feed without a carriage return")
  elseif(NOT lone_cr EQUAL -1)
    message(FATAL_ERROR "${text} has a carriage return without a line feed")
  endif()
  string(REGEX MATCHALL "0d 0a " line_ends "${bytes}")
  list(LENGTH line_ends lines)
  if(NOT bytes MATCHES "0d 0a $" OR lines LESS 20)
    message(FATAL_ERROR "${text} does not end in CR LF or is nearly empty (${lines} lines)")
  endif()
  file(READ ${top}/${text} content)
  if(text MATCHES "\\.md$")
    continue()
  endif()
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE ";" "," content "${content}")  # (a semicolon would split the list of lines)
  # A bracket left open at a line's end would keep CMake from splitting the
  # list there; a column is a column whatever its character.
  string(REPLACE "[" "(" counted "${content}")
  string(REPLACE "]" ")" counted "${counted}")
  string(REPLACE "\n" ";" text_lines "${counted}")
  set(number 0)
  foreach(line IN LISTS text_lines)
    math(EXPR number "${number} + 1")
    string(LENGTH "${line}" columns)
    if(columns GREATER 79)
      message(FATAL_ERROR "${text} line ${number} is ${columns} columns: ${line}")
    endif()
  endforeach()
  if(text MATCHES "^QV|^QUO")
    string(REGEX MATCHALL "[A-Za-z]+-\n +[a-z]+" cuts "${content}")
    foreach(cut IN LISTS cuts)
      string(REGEX REPLACE "-\n +" "" word "${cut}")
      string(REGEX MATCH "[^A-Za-z]${word}[^A-Za-z]" elsewhere "${content}")
      if(elsewhere)
        string(REPLACE "\n" " " cut "${cut}")
        message(FATAL_ERROR "${text} hyphenates ${word}: ${cut}")
      endif()
    endforeach()
  endif()
endforeach()
# Each manual says what a Windows sysop looks for in it: qvltool's edits and
# render's absence, the door's menu entries on Windows and wine's socket, its
# sample drop files line by line and the wrapper for a board that passes the
# node on the command line.
foreach(check "QVLTOOL.TXT|qvltool pledge SLOT AMOUNT" "QVLTOOL.TXT|render says it is not"
              "QVLDOOR.TXT|Janey line 7: alias, shown and recorded"
              "QVLDOOR.TXT|Bobo line 36: alias (52-line form only)"
              "QVLDOOR.TXT|exec qvldoor --drive /bbs/pledge /bbs/node$1/door32.sys"
              "QVLDOOR.TXT|C:\\QVL\\qvldoor.exe --stdio --drive C:\\BBS\\DRIVE"
              "QVLDOOR.TXT|the drop file's handle N is not a socket"
              "QVLDOOR.TXT|Quint line 8: last name"
              "QVLDOOR.TXT|exec qvldoor --stdio --drive /envy/pledge /envy/tmp/$1/door32.sys"
              "QVLDOOR.TXT|DORINFO0.DEF is node 10, as ENiGMA BBS names it"
              "README.TXT|qvldoor.exe --drive C:\\BBS\\DRIVE C:\\BBS\\NODE%N\\DOOR32.SYS"
              "QUOVALEN.TXT|C:\\BBS\\DRIVE>C:\\quovalen-1.0.0-win64\\quovalen.exe BULLETIN\\QVLCOL.ANS created."
              "QUOVALEN.TXT|255 after Ctrl-C or Ctrl-Break"
              "QVLTOOL.TXT|C:\\BBS\\DRIVE>qvltool.exe pledge 2 10 --from \"Bo Real\""
              "QVLTOOL.TXT|C:\\BBS\\DRIVE>notepad drive.toml")
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 text)
  list(GET check 1 said)
  file(READ ${top}/${text} manual)
  string(REGEX REPLACE "[ \r\n]+" " " flat "${manual}")
  string(FIND "${flat}" "${said}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${text} does not say '${said}'")
  endif()
endforeach()
# ENiGMA½ by a name a sysop knows: groff's ASCII for ½ makes "ENiGMA1/2".
file(READ ${top}/QVLDOOR.TXT manual)
string(REGEX MATCH "ENiGMA ?1/2" half "${manual}")
if(half)
  message(FATAL_ERROR "QVLDOOR.TXT writes the board ENiGMA's name as '${half}'")
endif()

# The Windows texts leave out what only Linux has: its shell's prompt, errno
# names and signals. A quoted text stays on one line.
foreach(check "QUOVALEN.TXT|ENOSPC" "QUOVALEN.TXT|SIGXFSZ" "QUOVALEN.TXT|$ cd" "QUOVALEN.TXT|iconv -f"
              "QVLTOOL.TXT|$ qvltool" "QVLTOOL.TXT|editor drive.toml")
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 text)
  list(GET check 1 said)
  file(READ ${top}/${text} manual)
  string(FIND "${manual}" "${said}" at)
  if(at GREATER_EQUAL 0)
    message(FATAL_ERROR "${text}, the Windows manual, says '${said}', which is Linux's")
  endif()
endforeach()
file(READ ${top}/QUOVALEN.TXT manual)
string(FIND "${manual}" "\" created.\"" at)
if(at LESS 0)
  message(FATAL_ERROR "QUOVALEN.TXT splits \" created.\" over two lines")
endif()

if(WINE)
  # QVLTOOL.TXT names all that qvltool.exe's --help and each subcommand's list,
  # as qvltool(1) does on Linux: each subcommand with its own synopsis line
  # holding its options and an entry of its own in the description, and each
  # option in the description.
  file(READ ${top}/QVLTOOL.TXT manual)
  string(REPLACE "\r\n" "\n" manual "${manual}")
  string(FIND "${manual}" "\nDESCRIPTION\n" at)
  string(SUBSTRING "${manual}" 0 ${at} synopsis)
  string(SUBSTRING "${manual}" ${at} -1 description)
  # What a help text lists under HEADING: the first word of each entry, each
  # of an entry's names (-o,--output) on its own.
  function(help_entries words heading help_file)
    file(STRINGS ${help_file} help_lines)
    set(found "")
    set(inside OFF)
    foreach(line IN LISTS help_lines)
      string(REGEX REPLACE "\r$" "" line "${line}")
      if(line MATCHES "^[^ ]")
        set(inside OFF)
        if(line STREQUAL "${heading}")
          set(inside ON)
        endif()
      elseif(inside AND line MATCHES "^  ([-a-z?][-a-z?,]*)")
        string(REPLACE "," ";" names "${CMAKE_MATCH_1}")
        list(APPEND found ${names})
      endif()
    endforeach()
    set(${words} ${found} PARENT_SCOPE)
  endfunction()
  execute_process(COMMAND ${WINE} ${top}/qvltool.exe --help OUTPUT_FILE ${work}/help.txt RESULT_VARIABLE code)
  help_entries(subcommands "Subcommands:" ${work}/help.txt)
  help_entries(options "Options:" ${work}/help.txt)
  list(LENGTH subcommands count)
  if(NOT code STREQUAL "0" OR count LESS 10)
    message(FATAL_ERROR "qvltool.exe --help ended with ${code}, listing the subcommands ${subcommands}")
  endif()
  foreach(option IN LISTS options)
    string(FIND "${description}" "${option}" named)
    string(REPLACE "?" "\\?" pattern "${option}")  # -? as a pattern
    if(NOT synopsis MATCHES "\n +qvltool [^\n]*[[|]${pattern}[]|]" OR named EQUAL -1)
      message(FATAL_ERROR "QVLTOOL.TXT does not give qvltool ${option} in its synopsis and description")
    endif()
  endforeach()
  if(NOT synopsis MATCHES "\n +qvltool SUBCOMMAND -h\\|-\\?\\|--help\n")
    message(FATAL_ERROR "QVLTOOL.TXT does not say that each subcommand takes --help")
  endif()
  foreach(subcommand IN LISTS subcommands)
    string(REGEX MATCH "\n +qvltool ${subcommand}( [^\n]*)?\n" line "${synopsis}")
    if(NOT line)
      message(FATAL_ERROR "QVLTOOL.TXT has no synopsis line for qvltool ${subcommand}")
    endif()
    string(STRIP "${line}" line)
    # A tag on a line of its own, or with its text after it in the tags' column.
    if(NOT description MATCHES "\n    ${subcommand}(,[^\n]*|   *[^ \n][^\n]*)?\n" AND
       NOT description MATCHES "\n    [^\n]*, ${subcommand}\n")
      message(FATAL_ERROR "QVLTOOL.TXT has no entry for ${subcommand}")
    endif()
    execute_process(COMMAND ${WINE} ${top}/qvltool.exe ${subcommand} --help OUTPUT_FILE ${work}/help.txt
                    RESULT_VARIABLE code)
    help_entries(sub_options "Options:" ${work}/help.txt)
    if(NOT code STREQUAL "0" OR NOT sub_options)
      message(FATAL_ERROR "qvltool.exe ${subcommand} --help ended with ${code}")
    endif()
    list(REMOVE_ITEM sub_options -h -? --help)  # given once for every subcommand
    foreach(option IN LISTS sub_options)
      string(FIND "${description}" "${option}" named)
      if(NOT " ${line} " MATCHES "[[| ]${option}[] |]" OR named EQUAL -1)
        message(FATAL_ERROR "QVLTOOL.TXT does not give ${option} of ${subcommand} in its synopsis (${line}) "
                            "and description")
      endif()
    endforeach()
  endforeach()
  message(STATUS "QVLTOOL.TXT names every subcommand and option that qvltool.exe's --help lists")
endif()

if(WINE AND HOST_QUOVALEN)
  # The two commands README.TXT gives for trying the example, with the folder
  # it was unpacked to in place of C:\. (file(READ) drops the carriage returns.)
  file(READ ${top}/README.TXT readme)
  get_filename_component(top_name ${top} NAME)
  string(REGEX MATCH "\n  cd /d C:\\\\${top_name}\\\\examples\n  \\.\\.\\\\quovalen\\.exe\n" commands "${readme}")
  if(NOT commands)
    message(FATAL_ERROR "README.TXT does not say: cd /d C:\\${top_name}\\examples, then ..\\quovalen.exe")
  endif()
  string(REPLACE "/" "\\" windows_work "Z:${work}")
  set(command "cd /d ${windows_work}\\${top_name}\\examples && ..\\quovalen.exe")
  # Output to files, not pipes: a wine process that outlives the run would
  # keep a pipe open.
  execute_process(COMMAND ${WINE} cmd /c "${command}"
                  OUTPUT_FILE ${work}/wine.stdout ERROR_FILE ${work}/wine.stderr RESULT_VARIABLE code)
  if(NOT code STREQUAL "0")
    file(READ ${work}/wine.stdout said)
    message(FATAL_ERROR "wine cmd /c \"${command}\" ended with ${code}: ${said}")
  endif()

  set(host ${work}/host)
  file(MAKE_DIRECTORY ${host}/BULLETIN)
  file(COPY ${top}/examples/QVL.CTL ${top}/examples/QVL.DAT DESTINATION ${host})
  execute_process(COMMAND ${HOST_QUOVALEN} WORKING_DIRECTORY ${host}
                  OUTPUT_FILE ${host}/stdout ERROR_FILE ${host}/stderr RESULT_VARIABLE host_code)
  if(NOT host_code STREQUAL "0")
    message(FATAL_ERROR "${HOST_QUOVALEN} ended with ${host_code} on the ZIP's example drive")
  endif()
  foreach(bulletin QVLCOL.ANS QVLPLAIN.ASC)
    set(made ${top}/examples/BULLETIN/${bulletin})
    file(SIZE ${made} size)
    if(size EQUAL 0)
      message(FATAL_ERROR "the run made no ${bulletin} in examples\\BULLETIN")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${made} ${host}/BULLETIN/${bulletin}
                    RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "${bulletin} differs from what ${HOST_QUOVALEN} writes for the same drive")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${work}/wine.stderr ${host}/stderr RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "the console lines differ from the host build's")
  endif()
  message(STATUS "the example, run as README.TXT says, made both bulletins, byte for byte the host build's")
endif()

if(WINE AND HOST_QUOVALEN AND HOST_QVLTOOL)
  # The day's commands: the block of indented lines under "A day of a sysop".
  file(STRINGS ${top}/README.TXT readme_lines)
  set(state looking)
  set(day "")
  foreach(line IN LISTS readme_lines)
    string(REGEX REPLACE "\r$" "" line "${line}")
    if(state STREQUAL looking AND line MATCHES "A day of a sysop")
      set(state found)
    elseif(state STREQUAL found AND line MATCHES "^  [^ ]")
      set(state in_steps)
    elseif(state STREQUAL in_steps AND NOT line MATCHES "^  [^ ]")
      break()
    endif()
    if(state STREQUAL in_steps)
      string(STRIP "${line}" line)
      list(APPEND day "${line}")
    endif()
  endforeach()
  list(LENGTH day steps)
  if(steps LESS 6)
    message(FATAL_ERROR "README.TXT gives no sysop's day to follow: ${day}")
  endif()
  # README.md's Windows section gives the same commands.
  file(READ ${top}/README.md markdown)
  string(REPLACE "\r\n" "\n" markdown "${markdown}")
  string(FIND "${markdown}" "\n### Windows\n" at)
  string(SUBSTRING "${markdown}" ${at} -1 markdown)
  string(FIND "${markdown}" "```bat\n" at)
  math(EXPR at "${at} + 7")
  string(SUBSTRING "${markdown}" ${at} -1 markdown)
  string(FIND "${markdown}" "```" end)
  string(SUBSTRING "${markdown}" 0 ${end} md_day)
  list(JOIN day "\n" day_text)
  if(NOT md_day STREQUAL "${day_text}\n")
    message(FATAL_ERROR "README.md's Windows day is not README.TXT's:\n${md_day}\n${day_text}")
  endif()
  # The ZIP unpacked to C:\, the drive at C:\BBS\DRIVE: here the unpacked
  # folder and a drive folder of the test's own.
  string(REPLACE "/" "\\" windows_top "Z:${top}")
  string(REPLACE "/" "\\" windows_drive "Z:${work}/BBS/DRIVE")
  set(windows_day "")
  foreach(step IN LISTS day)
    string(REPLACE "C:\\${top_name}" "${windows_top}" step "${step}")
    string(REPLACE "C:\\BBS\\DRIVE" "${windows_drive}" step "${step}")
    list(APPEND windows_day "${step}")
  endforeach()
  # As a batch file, which takes each line as cmd does when typed (a command
  # line given to wine would have its quotes escaped), stopping at a failure.
  list(JOIN windows_day "\r\nif errorlevel 1 exit /b 1\r\n" command)
  file(WRITE ${work}/DAY.BAT "@echo off\r\n${command}\r\nif errorlevel 1 exit /b 1\r\n")
  string(REPLACE "/" "\\" windows_bat "Z:${work}/DAY.BAT")
  execute_process(COMMAND ${WINE} cmd /c ${windows_bat}
                  OUTPUT_FILE ${work}/day.stdout ERROR_FILE ${work}/day.stderr RESULT_VARIABLE code)
  if(NOT code STREQUAL "0")
    file(READ ${work}/day.stdout said)
    file(READ ${work}/day.stderr told)
    message(FATAL_ERROR "the day of README.TXT under wine ended with ${code}: ${command}\n${said}${told}")
  endif()
  file(READ ${work}/day.stdout said)
  if(NOT said MATCHES "Legend of the Red Dragon +Need Pledges +\\$30 +\\$10 +\\$5" OR
     NOT said MATCHES "quovalen would go through")
    message(FATAL_ERROR "the day under wine did not show the paid row and the check:\n${said}")
  endif()

  # The same day by the host's build, in a folder of its own.
  set(host_drive ${work}/host-day/BBS/DRIVE)
  set(dir ${work})
  foreach(step IN LISTS day)
    separate_arguments(words WINDOWS_COMMAND "${step}")
    list(POP_FRONT words program)
    if(program STREQUAL "cd")
      list(GET words -1 dir)
      continue()
    endif()
    list(TRANSFORM words REPLACE "^C:\\\\BBS\\\\DRIVE$" "${host_drive}")
    if(program MATCHES "qvltool\\.exe$")
      set(program ${HOST_QVLTOOL})
    elseif(program MATCHES "quovalen\\.exe$")
      set(program ${HOST_QUOVALEN})
    else()
      message(FATAL_ERROR "README.TXT's day has a step the host cannot follow: ${step}")
    endif()
    set(in ${work})
    if(dir MATCHES "BBS\\\\DRIVE$")
      set(in ${host_drive})
    endif()
    execute_process(COMMAND ${program} ${words} WORKING_DIRECTORY ${in}
                    OUTPUT_FILE ${work}/host-day.stdout ERROR_FILE ${work}/host-day.stderr RESULT_VARIABLE code)
    if(NOT code STREQUAL "0")
      message(FATAL_ERROR "the host's build ended with ${code} on the day's step: ${step}")
    endif()
  endforeach()
  foreach(file QVL.CTL QVL.DAT QVLCOL.ANS QVLPLAIN.ASC)
    if(NOT EXISTS ${work}/BBS/DRIVE/${file})
      message(FATAL_ERROR "the day under wine made no ${file}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${work}/BBS/DRIVE/${file} ${host_drive}/${file}
                    RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "after the day, ${file} differs from what the host's build made of the same day")
    endif()
  endforeach()
  message(STATUS "the sysop's day of README.TXT, done with the ZIP's programs, made the host build's drive and bulletins")
endif()
if(WINE AND HOST_QVLDOOR)
  # The door from the unpacked folder on the example drive: a DOOR.SYS caller
  # on redirected standard streams pledges $5 to slot 2 and quits. The screens,
  # QVL.DAT and both bulletins are those of the host build's same call.
  set(lines COM0: 38400 8 5 38400 Y Y Y Y "Bo Real" Town 1 1 pw 10 1 01/01/26 3600 60 NG 24 N 1 1 01/01/99 9 Z
            0 0 0 0)
  list(JOIN lines "\r\n" door_sys)
  foreach(side wine host)
    file(MAKE_DIRECTORY ${work}/door-${side}/BULLETIN)
    file(COPY ${top}/examples/QVL.CTL ${top}/examples/QVL.DAT DESTINATION ${work}/door-${side})
    file(WRITE ${work}/door-${side}/DOOR.SYS "${door_sys}\r\n")
    file(WRITE ${work}/door-${side}/KEYS.TXT "p2\r5\ryq")
  endforeach()
  string(REPLACE "/" "\\" windows_door "Z:${work}/door-wine")
  string(REPLACE "/" "\\" windows_top "Z:${top}")
  set(command "cd /d ${windows_door} && ${windows_top}\\qvldoor.exe --stdio DOOR.SYS < KEYS.TXT > SCREEN.TXT")
  execute_process(COMMAND ${WINE} cmd /c "${command}"
                  OUTPUT_FILE ${work}/door.stdout ERROR_FILE ${work}/door.stderr RESULT_VARIABLE code)
  if(NOT code STREQUAL "0")
    file(READ ${work}/door.stderr told)
    message(FATAL_ERROR "wine cmd /c \"${command}\" ended with ${code}: ${told}")
  endif()
  execute_process(COMMAND ${HOST_QVLDOOR} --stdio DOOR.SYS WORKING_DIRECTORY ${work}/door-host
                  INPUT_FILE ${work}/door-host/KEYS.TXT OUTPUT_FILE ${work}/door-host/SCREEN.TXT RESULT_VARIABLE code)
  if(NOT code STREQUAL "0")
    message(FATAL_ERROR "${HOST_QVLDOOR} ended with ${code} on the example drive")
  endif()
  file(READ ${work}/door-wine/SCREEN.TXT screen)
  if(NOT screen MATCHES "Your pledge of \\$5 is recorded")
    message(FATAL_ERROR "the ZIP's qvldoor.exe recorded no pledge:\n${screen}")
  endif()
  foreach(file SCREEN.TXT QVL.DAT BULLETIN/QVLCOL.ANS BULLETIN/QVLPLAIN.ASC)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${work}/door-wine/${file} ${work}/door-host/${file}
                    RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "after the door's call, ${file} differs from the host build's same call")
    endif()
  endforeach()
  message(STATUS "the ZIP's qvldoor.exe took a pledge on the example drive as the host's build does")
endif()
file(REMOVE_RECURSE ${work})
message(STATUS "the ZIP holds the programs, the read-mes, the manuals and the example drive, and the programs need only Windows' own DLLs")
