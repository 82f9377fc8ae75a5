# Extracts the translatable messages of src/ and lib/ into po/voravaz.pot.
#
#   cmake -DXGETTEXT=path -DSOURCE_DIR=dir -DWORK_DIR=dir -DVERSION=x.y
#         -DBUGS_ADDRESS=address [-DCHECK=ON] -P po/pot.cmake
#
# The tracked template is replaced only when its messages, comments or
# file references changed, never for a new creation date alone, so that a
# refresh leaves an up-to-date checkout untouched.  With CHECK nothing is
# replaced and the script fails when the tracked template is out of date.

if(NOT XGETTEXT)
  message(FATAL_ERROR
    "xgettext is missing: install gettext to extract the message template")
endif()

# Line numbers are left out of the references: moving code is no change
# for a translator.
set(xgettext_options
  --from-code=UTF-8
  --add-location=file --sort-by-file
  --add-comments=TRANSLATORS:
  # _ and N_ mark every message; the quotation-mark messages of the quoting
  # engine reach gettext_quote, which looks its argument up itself.
  --keyword=_ --keyword=N_ --keyword=gettext_quote:1
  # A message that _ or N_ hands to a format function is a format; a
  # message given to error is one even without a directive, so that
  # msgfmt --check rejects a translation that adds one.
  --flag=_:1:pass-c-format --flag=N_:1:pass-c-format
  --flag=error:3:c-format
  --package-name=rivu --package-version=${VERSION}
  "--copyright-holder=the rivu authors"
  --msgid-bugs-address=${BUGS_ADDRESS})

file(GLOB sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/lib/*.cpp ${SOURCE_DIR}/lib/*.h)
list(SORT sources)

set(template ${SOURCE_DIR}/po/voravaz.pot)
set(fresh ${WORK_DIR}/voravaz.pot)
file(REMOVE ${fresh})
execute_process(
  COMMAND ${XGETTEXT} ${xgettext_options} -o ${fresh} ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "xgettext failed")
endif()

# The text of a template without its creation date.
function(read_undated file result)
  set(text "")
  if(EXISTS ${file})
    file(READ ${file} text)
    string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"\n" "" text "${text}")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

read_undated(${template} tracked)
read_undated(${fresh} extracted)
if(tracked STREQUAL extracted)
  message(STATUS "po/voravaz.pot is up to date")
elseif(CHECK)
  message(FATAL_ERROR
    "po/voravaz.pot is out of date: refresh it with the pot target "
    "(cmake --build BUILD-DIR --target pot) and merge it into the "
    "translations (--target update-po)")
else()
  file(COPY_FILE ${fresh} ${template})
  message(STATUS "po/voravaz.pot updated")
endif()
