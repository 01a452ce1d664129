# Authenticode signing of the Windows build, when a certificate is given:
#
#   cmake --preset windows -DORV_SIGN_PKCS12=C:/path/signing.p12 \
#         -DORV_SIGN_PASSWORD_FILE=/path/password.txt [-DORV_SIGN_TIMESTAMP=<url>]
#   (or -DORV_SIGN_CERT=<pem> -DORV_SIGN_KEY=<pem> instead of the PKCS#12 file)
#
# The three programs are signed as they are linked, the installer's DLL and
# checking agent as they are stripped for the package, and the .msi once it
# is built. Without a certificate nothing is signed. The password stays in
# its file: it is never a cache variable or on a command line.
set(ORV_SIGN_PKCS12 "" CACHE FILEPATH "Authenticode certificate and key (PKCS#12) to sign the programs and .msi with")
set(ORV_SIGN_CERT "" CACHE FILEPATH "Authenticode certificate (PEM), with ORV_SIGN_KEY")
set(ORV_SIGN_KEY "" CACHE FILEPATH "Authenticode private key (PEM), with ORV_SIGN_CERT")
set(ORV_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the signing key's password")
set(ORV_SIGN_TIMESTAMP "" CACHE STRING "RFC 3161 timestamp server for the signatures")

set(ORV_SIGN_ARGS "")
if(ORV_SIGN_PKCS12 OR (ORV_SIGN_CERT AND ORV_SIGN_KEY))
  set(ORV_SIGN_ARGS -DPKCS12=${ORV_SIGN_PKCS12} -DCERT=${ORV_SIGN_CERT} -DKEY=${ORV_SIGN_KEY}
    -DPASSWORD_FILE=${ORV_SIGN_PASSWORD_FILE} -DTIMESTAMP=${ORV_SIGN_TIMESTAMP})
elseif(ORV_SIGN_CERT OR ORV_SIGN_KEY)
  message(FATAL_ERROR "ORV_SIGN_CERT and ORV_SIGN_KEY go together")
endif()

# orv_sign_command(<variable> <file>...): the COMMAND arguments that sign the
# files, or nothing without a certificate.
function(orv_sign_command var)
  set(command "")
  if(ORV_SIGN_ARGS)
    # One command a file: a list in one argument does not survive VERBATIM.
    foreach(file ${ARGN})
      list(APPEND command COMMAND ${CMAKE_COMMAND} ${ORV_SIGN_ARGS} -DFILES=${file}
        -P ${CMAKE_SOURCE_DIR}/cmake/orv_sign.cmake)
    endforeach()
  endif()
  set(${var} ${command} PARENT_SCOPE)
endfunction()

# orv_sign_after_build(<target>...): each program signed as it is linked.
function(orv_sign_after_build)
  if(NOT ORV_SIGN_ARGS)
    return()
  endif()
  foreach(target ${ARGN})
    orv_sign_command(command $<TARGET_FILE:${target}>)
    add_custom_command(TARGET ${target} POST_BUILD ${command} VERBATIM)
  endforeach()
endfunction()
