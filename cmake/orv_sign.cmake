# Signs Windows programs and packages with Authenticode, in place, with
# osslsigncode (Debian package "osslsigncode"); cmake -P script mode.
#
#   -DFILES=<file;...>          the .exe, .dll and .msi files to sign
#   -DPKCS12=<file>             the certificate and key as PKCS#12, or
#   -DCERT=<pem> -DKEY=<pem>    the certificate (chain) and key as PEM
#   -DPASSWORD_FILE=<file>      optional: the key's password, in a file, so
#                               that it is never on a command line or in the
#                               build's cache
#   -DTIMESTAMP=<url>           optional: a timestamp server (RFC 3161), so
#                               that signatures outlive the certificate
#
# Each file is signed into a copy that then replaces it, so that a failed
# signing leaves the file as it was.
foreach(var FILES)
  if(NOT ${var})
    message(FATAL_ERROR "orv_sign.cmake needs -D${var}=...")
  endif()
endforeach()
if(PKCS12)
  set(key_args -pkcs12 "${PKCS12}")
elseif(CERT AND KEY)
  set(key_args -certs "${CERT}" -key "${KEY}")
else()
  message(FATAL_ERROR "orv_sign.cmake needs -DPKCS12=<file> or -DCERT=<pem> -DKEY=<pem>")
endif()
if(PASSWORD_FILE)
  list(APPEND key_args -readpass "${PASSWORD_FILE}")
endif()
if(TIMESTAMP)
  list(APPEND key_args -ts "${TIMESTAMP}")
endif()

find_program(osslsigncode osslsigncode NO_CACHE)
if(NOT osslsigncode)
  message(FATAL_ERROR "cannot sign: \"osslsigncode\" was not found.\n"
    "  install the Debian package \"osslsigncode\" (apt-get install osslsigncode)")
endif()

foreach(file ${FILES})
  set(signed "${file}.signed")
  file(REMOVE "${signed}")
  execute_process(COMMAND ${osslsigncode} sign ${key_args} -h sha256 -n "Orvane Agent"
      -in "${file}" -out "${signed}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    file(REMOVE "${signed}")
    message(FATAL_ERROR "cannot sign ${file}:\n${output}")
  endif()
  file(RENAME "${signed}" "${file}")
  # The signed copy is a new file: programs keep their execute permission.
  if(file MATCHES "\\.(exe|dll)$")
    file(CHMOD "${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
  endif()
  message(STATUS "signed ${file}")
endforeach()
