# Copies the text file INPUT to OUTPUT with CR LF line ends, whatever ends INPUT has.
#   cmake -DINPUT=README.md -DOUTPUT=README.txt -P WriteCrlfText.cmake
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
