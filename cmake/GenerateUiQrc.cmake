# Writes a Qt resource file listing every file of the built page under the prefix /ui.
# Usage: cmake -DDIST=<dir> -DQRC=<file> -P GenerateUiQrc.cmake
file(GLOB_RECURSE files RELATIVE ${DIST} ${DIST}/*)
list(SORT files)
set(body "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/ui\">\n")
foreach(f IN LISTS files)
  string(APPEND body "  <file alias=\"${f}\">${DIST}/${f}</file>\n")
endforeach()
string(APPEND body "</qresource>\n</RCC>\n")
file(WRITE ${QRC} "${body}")
