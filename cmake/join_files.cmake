# Joins page sources into one served file, in the order given.
# -DOUTPUT=<file to write> -DINPUTS=<;-separated list of sources>
# Scripts (OUTPUT ending in .js) get a comment line before each part naming
# it, so a line in the served file leads back to its source. With
# -DFUNCTION_SCOPE=ON the joined script runs inside one function of its own.
# Each source is followed by a newline so that a file without a final one
# cannot run into the next.
set(joined "")
set(is_script FALSE)
if(OUTPUT MATCHES "\\.js$")
  set(is_script TRUE)
endif()
if(is_script AND FUNCTION_SCOPE)
  string(APPEND joined "(function () {\n\"use strict\";\n")
endif()
foreach(input IN LISTS INPUTS)
  file(READ ${input} text)
  if(is_script)
    get_filename_component(part ${input} NAME)
    get_filename_component(folder ${input} DIRECTORY)
    get_filename_component(folder ${folder} NAME)
    string(APPEND joined "// ---- ${folder}/${part} ----\n")
  endif()
  string(APPEND joined "${text}")
  if(NOT text MATCHES "\n$")
    string(APPEND joined "\n")
  endif()
endforeach()
if(is_script AND FUNCTION_SCOPE)
  string(APPEND joined "})();\n")
endif()
# Written under a temporary name first so a failed join leaves no half file.
file(WRITE ${OUTPUT}.part "${joined}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
