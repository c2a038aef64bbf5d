# Fails the build when a front-end library listed in front-libs.json is not in src/lib.
# Called by the build with -DFRONTEND_DIR=<src> -DLIST=<front-libs.json>.
file(READ ${LIST} libs)
string(JSON count LENGTH "${libs}")
math(EXPR last "${count} - 1")
set(missing)
foreach(i RANGE ${last})
  string(JSON file GET "${libs}" ${i} 1)
  if(NOT EXISTS ${FRONTEND_DIR}/lib/${file})
    list(APPEND missing ${file})
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " names)
  message(FATAL_ERROR "src/lib lacks front-end libraries (${names}): run `node scripts/copy-libs.mjs` "
                      "(scripts/build does it) before building")
endif()
