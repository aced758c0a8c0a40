# Joins page sources into one served file, in the order given.
# -DOUTPUT=<file to write> -DINPUTS=<;-separated list of sources>
# Each source is followed by a newline so that a file without a final one
# cannot run into the next.
set(joined "")
foreach(input IN LISTS INPUTS)
  file(READ ${input} text)
  string(APPEND joined "${text}")
  if(NOT text MATCHES "\n$")
    string(APPEND joined "\n")
  endif()
endforeach()
# Written under a temporary name first so a failed join leaves no half file.
file(WRITE ${OUTPUT}.part "${joined}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
