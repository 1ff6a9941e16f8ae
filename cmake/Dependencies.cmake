# Every third-party library, found once here. Debian package names are in
# scripts/packages.txt.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
find_package(SDL2_image CONFIG REQUIRED)
find_package(SDL2_mixer CONFIG REQUIRED)
find_package(CURL REQUIRED)
# Large server answers are gzip-compressed.
find_package(ZLIB REQUIRED)
find_package(nlohmann_json CONFIG REQUIRED)
find_package(cereal CONFIG REQUIRED)
find_package(simdjson CONFIG REQUIRED)

find_package(OpenSSL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PostgreSQL REQUIRED)
# Boost.Beast and Asio are header-only; the server's HTTP layer stands on them. Its polls on
# PostgreSQL wait for the database in Boost.Context fibers on the I/O loop.
find_package(Boost 1.74 REQUIRED COMPONENTS context)
find_package(GTest CONFIG REQUIRED)
find_package(benchmark CONFIG REQUIRED)

pkg_check_modules(GMPXX REQUIRED IMPORTED_TARGET gmpxx)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# The UI's icons are glyphs of Debian's Material Design icon font, found at run time.
if(NOT EXISTS /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf)
  message(WARNING "fonts-material-design-icons-iconfont is not installed: icons will not draw")
endif()
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# libzip's CMake package names its command-line tools, which Debian ships apart.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# A pasted link's page is read with an HTML5 tokenizer, never run.
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
# Workbook sheets are Office Open XML inside a zip.
find_package(pugixml CONFIG REQUIRED)
