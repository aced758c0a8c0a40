# Writes a C++ source holding compressed files as byte arrays.
# -DLIST=<file of "key|path" lines> -DOUTPUT=<source to write>
file(STRINGS ${LIST} entries)
set(arrays "")
set(table "")
set(index 0)
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 key)
  list(GET parts 1 path)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char file_${index}[] = {${bytes}};\n")
  string(APPEND table "    {\"${key}\", file_${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated at build time from ui/ and icons/; do not edit.\n"
"#include \"shell/embedded_files.hpp\"\n\n"
"namespace brivet {\nnamespace {\n${arrays}}  // namespace\n\n"
"const std::vector<EmbeddedFile>& embedded_files() {\n"
"    static const std::vector<EmbeddedFile> files = {\n${table}    };\n    return files;\n}\n\n"
"}  // namespace brivet\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
