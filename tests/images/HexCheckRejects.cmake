# kavrin-hexcheck, as the build runs it, must fail on a damaged image and on one without data, and
# name the file (and the line, where a line is at fault).
# Run with -DHEXCHECK=<program> -DWORK_DIR=<folder> [-DEMULATOR=<command>].
function(expect_refused name content expected)
  set(image "${WORK_DIR}/${name}.hex")
  file(WRITE "${image}" "${content}")
  execute_process(COMMAND ${EMULATOR} "${HEXCHECK}" "${image}" RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(status EQUAL 0)
    message(FATAL_ERROR "kavrin-hexcheck accepted ${name}.hex")
  endif()
  if(NOT errors MATCHES "${name}\\.hex: ${expected}")
    message(FATAL_ERROR "kavrin-hexcheck's message for ${name}.hex does not say '${expected}': ${errors}")
  endif()
endfunction()

expect_refused(bad_checksum ":020000040000FA\r\n:0100000000FE\r\n:00000001FF\r\n" "line 2: checksum is 0xFE, expected 0xFF")
expect_refused(no_data ":020000040000FA\r\n:00000001FF\r\n" "no data records")
