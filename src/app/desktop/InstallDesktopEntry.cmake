# Run by cmake --install: writes the desktop entry with the installed program's full path
# (the prefix is known only now), then refreshes the prefix's MIME and desktop databases
# where their tools are present, so that the menu and the file manager find the program
# (a packaged install leaves that to the package manager: DESTDIR set).
#   cmake -DTEMPLATE=<druvik2.desktop.in> -DPREFIX=<prefix> -DBINDIR=<bin> -DDATADIR=<share> -P ...
set(program "${PREFIX}/${BINDIR}/Druvik2")
if(IS_ABSOLUTE "${BINDIR}")
  set(program "${BINDIR}/Druvik2")
endif()
# A path of plain characters goes as it is; any other is quoted, with the characters
# that are special inside quotes escaped, and every backslash doubled once more for the
# entry's own string escapes.
if(program MATCHES "^[A-Za-z0-9/._+-]+$")
  set(DRUVIK_EXEC "${program}")
else()
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(DRUVIK_EXEC "\"${quoted}\"")
endif()
set(data "$ENV{DESTDIR}${PREFIX}/${DATADIR}")
if(IS_ABSOLUTE "${DATADIR}")
  set(data "$ENV{DESTDIR}${DATADIR}")
endif()
configure_file("${TEMPLATE}" "${data}/applications/druvik2.desktop" @ONLY)
message(STATUS "Installing: ${data}/applications/druvik2.desktop")

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(update_mime update-mime-database)
  if(update_mime)
    execute_process(COMMAND "${update_mime}" "${data}/mime" OUTPUT_QUIET ERROR_QUIET)
  endif()
  find_program(update_desktop update-desktop-database)
  if(update_desktop)
    execute_process(COMMAND "${update_desktop}" -q "${data}/applications" OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()
