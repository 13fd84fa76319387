# Fixed secrets of the build. The client and mirelo-pack read them from the
# generated header below; nothing else spells them out.
set(MIRELO_CIPHER_KEY_HEX "4D6972656C6F2D323031312D4B657921" CACHE STRING
    "16-byte key of protected setting values, as 32 hexadecimal digits")
set(MIRELO_SKIN_PASSWORD "Mirelo.Skin#2011!zp" CACHE STRING
    "Password of the skin archive (19 characters)")

string(LENGTH "${MIRELO_CIPHER_KEY_HEX}" _keylen)
if(NOT _keylen EQUAL 32 OR NOT MIRELO_CIPHER_KEY_HEX MATCHES "^[0-9A-Fa-f]+$")
  message(FATAL_ERROR "MIRELO_CIPHER_KEY_HEX must be 32 hexadecimal digits")
endif()
string(LENGTH "${MIRELO_SKIN_PASSWORD}" _pwlen)
if(NOT _pwlen EQUAL 19)
  message(FATAL_ERROR "MIRELO_SKIN_PASSWORD must be 19 characters long")
endif()

# The key as a C initialiser list: 0x4D, 0x69, ...
string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1," MIRELO_CIPHER_KEY_BYTES "${MIRELO_CIPHER_KEY_HEX}")
# The password as single characters, so it is put together in memory one character at a time.
set(MIRELO_SKIN_PASSWORD_CHARS "")
foreach(i RANGE 0 18)
  string(SUBSTRING "${MIRELO_SKIN_PASSWORD}" ${i} 1 _c)
  if(_c STREQUAL "'" OR _c STREQUAL "\\")
    set(_c "\\${_c}")
  endif()
  string(APPEND MIRELO_SKIN_PASSWORD_CHARS "'${_c}',")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
add_library(mirelo_build_settings INTERFACE)
target_include_directories(mirelo_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
