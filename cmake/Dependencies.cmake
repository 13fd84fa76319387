# Every library the build uses, found once here; targets link the imported
# names (Qt6::*, PkgConfig::LIBZIP, PkgConfig::SQLITE3, PkgConfig::HTTPLIB,
# CURL::libcurl, pugixml::pugixml, GIF::GIF, ZLIB::ZLIB, OpenSSL::Crypto, GTest::*, benchmark::*).
# All come from Debian's packages (scripts/install-deps).

# LinguistTools compiles the interface's translations at build time.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Sql Svg Network LinguistTools)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# The favourites connection's time limit is set on Qt SQL's own sqlite3 handle.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# The sandbox's HTTP server, and the tests' fixture server.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(CURL REQUIRED)
find_package(pugixml REQUIRED)
find_package(GIF REQUIRED)
find_package(ZLIB REQUIRED)
# The skin's AES entries are decrypted with OpenSSL's SHA-1 and AES.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)

# Test-only and bench-only packages are looked for only when those are built.
if(MIRELO_BUILD_TESTS OR MIRELO_BENCH)
  find_package(Qt6 REQUIRED COMPONENTS Test)
endif()
if(MIRELO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(MIRELO_BENCH)
  find_package(benchmark REQUIRED)
endif()
