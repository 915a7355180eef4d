# Writes the bash completion of a command-line program from the program's own --help, so that the
# completion offers exactly the options the program has.
#   cmake -DPROGRAM=kavrin-upgrade-cli -DTEMPLATE=kavrin-upgrade-cli.bash.in -DOUTPUT=... -P WriteBashCompletion.cmake
# An option line of the help begins with blanks and the option, optionally after a short form:
# "  --port NAME   the receiver's ...", "  -p,--port TEXT  ...". A word in capitals right after the
# option (NAME, FILE, TEXT:FILE, <x>) means it takes a value. A value that is a file (FILE in the
# word or "file" in the option's name) completes file names; the port completes the names that
# the program's own --list-ports prints; other values complete nothing.
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with status ${status}")
endif()
string(REPLACE "\r" "" help "${help}")
string(REPLACE ";" "," help "${help}")  # lines become a CMake list below
string(REPLACE "\n" ";" lines "${help}")

set(options "")
set(files "")   # options whose value is a file
set(ports "")   # ... a serial port
set(values "")  # ... anything else
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[ \t]+(-[A-Za-z0-9], *)?(--[A-Za-z0-9][A-Za-z0-9-]*)([ =]([A-Z][A-Z0-9_:]*|<[^>]+>)([ [=]|$))?")
    continue()
  endif()
  set(option "${CMAKE_MATCH_2}")
  set(value "${CMAKE_MATCH_4}")
  string(REGEX REPLACE "[, ]" "" short "${CMAKE_MATCH_1}")
  list(APPEND options ${option})  # offered as words: the long forms only
  set(forms ${short} ${option})   # recognised before a value: both
  if(value STREQUAL "")
    continue()
  elseif(value MATCHES "FILE" OR option MATCHES "file")
    list(APPEND files ${forms})
  elseif(option STREQUAL "--port")
    list(APPEND ports ${forms})
  else()
    list(APPEND values ${forms})
  endif()
endforeach()
list(REMOVE_DUPLICATES options)
if(NOT options)
  message(FATAL_ERROR "${PROGRAM} --help lists no options")
endif()

# One case branch per kind of value, left out when no option has that kind.
set(CASES "")
foreach(kind files ports values)
  if(${kind})
    list(JOIN ${kind} "|" pattern)
    string(APPEND CASES "        ${pattern})\n            _kavrin_upgrade_cli_${kind}\n            return ;;\n")
  endif()
endforeach()
list(JOIN options " " OPTIONS)
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
