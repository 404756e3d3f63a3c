# cmake -DCMARK=... -DIN=manual.md -DOUT=manual.html -P K3Manual.cmake
# The manual as one HTML page: cmark's body in a page with a title and a readable width.
execute_process(COMMAND ${CMARK} --to html ${IN} OUTPUT_VARIABLE body RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmark failed on ${IN}")
endif()
file(WRITE ${OUT} "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>Kelvane3 manual</title>
<style>
body { max-width: 52em; margin: 2em auto; padding: 0 1em; font-family: sans-serif; line-height: 1.45; }
img { max-width: 100%; }
code { font-size: 0.95em; }
</style>
</head>
<body>
${body}</body>
</html>
")
