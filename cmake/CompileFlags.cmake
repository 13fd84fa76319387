# Compile flags shared by every target of the project, in one place.
# Warnings are on everywhere; CI (MIRELO_WERROR=ON) turns them into errors so
# that the build stays free of them, while a developer's build keeps going.
option(MIRELO_WERROR "Treat compiler warnings as errors" OFF)

add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wpedantic;-Wshadow;-Wold-style-cast>")
if(MIRELO_WERROR)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Werror>")
endif()
