# The Windows ZIP as a sysop unpacks it: the program, the read-mes, the example
# drive ready to run, and a program that needs no DLL outside Windows itself.
# With WINE and HOST_QUOVALEN, the example is also run as README.TXT says, from
# the unpacked folder, and its bulletins compared byte for byte with those the
# host's build writes for the same drive.
# cmake -DZIP=... -DOBJDUMP=... [-DWINE=... -DHOST_QUOVALEN=...] -P zip_test.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${ZIP} cannot be read: run cpack in this build first")
endif()
foreach(entry quovalen.exe README.md README.TXT examples/QVL.CTL examples/QVL.DAT examples/drive.toml
              examples/BULLETIN/)
  if(NOT listing MATCHES "quovalen-[0-9.]+-win64/${entry}\n")
    message(FATAL_ERROR "the ZIP lacks ${entry}:\n${listing}")
  endif()
endforeach()

set(work ${CMAKE_CURRENT_BINARY_DIR}/zip-test)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${work})
file(GLOB top ${work}/quovalen-*-win64)
set(exe ${top}/quovalen.exe)
execute_process(COMMAND ${OBJDUMP} -p ${exe} OUTPUT_VARIABLE headers)
string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${headers}")
foreach(dll ${dlls})
  string(REPLACE "DLL Name: " "" name "${dll}")
  string(TOUPPER "${name}" name)
  if(NOT name MATCHES "^(KERNEL32|MSVCRT)\\.DLL$")
    message(FATAL_ERROR "quovalen.exe needs ${name}, which Windows does not have")
  endif()
endforeach()

# README.TXT is CR LF text throughout: every line feed follows a carriage
# return, and no carriage return stands alone.
file(READ ${top}/README.TXT readme HEX)
string(REGEX MATCHALL "(..)" readme_bytes "${readme}")
set(previous "")
set(lines 0)
foreach(byte ${readme_bytes})
  if(byte STREQUAL "0a")
    if(NOT previous STREQUAL "0d")
      message(FATAL_ERROR "README.TXT has a line feed without a carriage return after line ${lines}")
    endif()
    math(EXPR lines "${lines} + 1")
  elseif(previous STREQUAL "0d")
    message(FATAL_ERROR "README.TXT has a carriage return without a line feed after line ${lines}")
  endif()
  set(previous ${byte})
endforeach()
if(NOT previous STREQUAL "0a" OR lines LESS 20)
  message(FATAL_ERROR "README.TXT does not end in CR LF or is nearly empty (${lines} lines)")
endif()

if(WINE AND HOST_QUOVALEN)
  # The two commands README.TXT gives for trying the example, with the folder
  # it was unpacked to in place of C:\.
  file(READ ${top}/README.TXT readme)
  get_filename_component(top_name ${top} NAME)
  string(REGEX MATCH "\r\n  cd /d C:\\\\${top_name}\\\\examples\r\n  \\.\\.\\\\quovalen\\.exe\r\n" commands "${readme}")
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
file(REMOVE_RECURSE ${work})
message(STATUS "the ZIP holds the program, the read-mes and the example drive; quovalen.exe needs only: ${dlls}")
