# Fails on a quoted include in app/, engine/, server/, common/ or tools/ that does not start
# at one of the repository's top folders.
set(bad "")
foreach(top app engine server common tools)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.hpp
       ${SOURCE_DIR}/${top}/*.cpp)
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(l IN LISTS lines)
      if(NOT l MATCHES "#[ \t]*include[ \t]*\"(app|engine|server|common|tools)/")
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
        string(APPEND bad "  ${rel}: ${l}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "includes not written from the repository root:\n${bad}")
endif()
