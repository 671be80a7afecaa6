# The ZIP of the Windows build (cmake --build build-windows --target package):
#
#   tarsier-0.57-windows-x64/
#       tarsier.exe  msgform.exe  tarsier-pkt.exe  tarsier-toss.exe
#       manuals/tarsier.txt  ...                             the man pages as text, CR LF
#       example/TARSIER.CFG  export-netmail.cmd              a board in C:\RBBS beside binkd
#       sample-board/                                        the sample board, to try it on
#
# The man pages are set as plain UTF-8 text by groff (package groff-base) on
# the build machine.
install(TARGETS tarsier msgform tarsier-pkt tarsier-toss RUNTIME DESTINATION .)

find_program(TARSIER_GROFF groff REQUIRED)
set(manuals)
foreach(page tarsier msgform tarsier-pkt tarsier-toss)
  set(text ${PROJECT_BINARY_DIR}/manuals/${page}.txt)
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/manuals
    COMMAND sh -c "'${TARSIER_GROFF}' -man -Tutf8 -P-c -P-b -P-u '${PROJECT_SOURCE_DIR}/docs/${page}.1' | sed 's/$/\\r/' > '${text}'"
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page}.1
    COMMENT "Setting the manual ${page}.txt"
    VERBATIM)
  list(APPEND manuals ${text})
endforeach()
add_custom_target(manuals ALL DEPENDS ${manuals})
install(FILES ${manuals} DESTINATION manuals)

install(FILES examples/windows/TARSIER.CFG examples/windows/export-netmail.cmd DESTINATION example)
install(DIRECTORY examples/board/ DESTINATION sample-board PATTERN .gitkeep EXCLUDE PATTERN letters EXCLUDE)
# The outbound directories of the sample board, which git keeps only through
# their .gitkeep files.
install(DIRECTORY DESTINATION sample-board/OUT)
install(DIRECTORY DESTINATION sample-board/OUT.002)
install(DIRECTORY DESTINATION sample-board/OUT.02e)

set(CPACK_GENERATOR ZIP)
# The programs without their debugging information.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_NAME tarsier)
set(CPACK_PACKAGE_VENDOR "Tarsier")
set(CPACK_PACKAGE_FILE_NAME "tarsier-${PROJECT_VERSION}-windows-x64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
