# kavrin-hexcheck, as the build runs it, must fail on a damaged image and name the file and line.
# Run with -DHEXCHECK=<program> -DWORK_DIR=<folder> [-DEMULATOR=<command>].
set(image "${WORK_DIR}/bad_checksum.hex")
file(WRITE "${image}" ":020000040000FA\r\n:0100000000FE\r\n:00000001FF\r\n")
execute_process(COMMAND ${EMULATOR} "${HEXCHECK}" "${image}" RESULT_VARIABLE status ERROR_VARIABLE errors)
if(status EQUAL 0)
  message(FATAL_ERROR "kavrin-hexcheck accepted an image with a bad checksum")
endif()
if(NOT errors MATCHES "bad_checksum\\.hex: line 2: checksum is 0xFE, expected 0xFF")
  message(FATAL_ERROR "kavrin-hexcheck's message does not name the file and line: ${errors}")
endif()
