# cmake -DKEY=<public key file> -DOUT=<C source> -P embed_key.cmake
# Writes the public key's bytes as the C array jxdata_public_rsa; the source is rewritten only
# when its text changes, so an unchanged key rebuilds nothing.
file(READ "${KEY}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "The public key file ${KEY} is empty or missing")
endif()
math(EXPR bytes "${digits} / 2")
set(body "")
foreach(at RANGE 0 ${digits} 32)
  string(SUBSTRING "${hex}" ${at} 32 row)
  if(NOT row STREQUAL "")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," row "${row}")
    string(APPEND body "    ${row}\n")
  endif()
endforeach()
file(WRITE "${OUT}.tmp"
  "/* Made by the build from ${KEY}: the public key that verifies the application profile. */\n"
  "#include \"jxprofile_key.h\"\n\n"
  "const unsigned char jxdata_public_rsa[] = {\n${body}};\n"
  "const int jxdata_public_rsa_len = ${bytes};\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
