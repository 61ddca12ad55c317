# The program's icon, made from its one source picture app/tabrivant-setup.svg at build time:
#   ${TABRIVANT_ICON_DIR}/tabrivant-setup-N.png   N = each of TABRIVANT_ICON_SIZES: the hicolor
#                                                 theme's icons in the .deb, and the icon built
#                                                 into tabrivant-setup (Qt resources)
#   ${TABRIVANT_ICON_DIR}/tabrivant-setup.ico     the Windows programs' icon resource (the 256
#                                                 size stored as PNG, as Windows expects)
# The target tabrivant_icons makes them; a target that uses them depends on it.
# rsvg-convert (librsvg2-bin) and icotool (icoutils) come from scripts/install-deps.sh.
find_program(TABRIVANT_RSVG_CONVERT rsvg-convert REQUIRED)
set(TABRIVANT_ICON_SVG ${PROJECT_SOURCE_DIR}/app/tabrivant-setup.svg)
set(TABRIVANT_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(TABRIVANT_ICON_SIZES 16 24 32 48 64 128 256)

set(TABRIVANT_ICON_PNGS)
foreach(size IN LISTS TABRIVANT_ICON_SIZES)
  set(png ${TABRIVANT_ICON_DIR}/tabrivant-setup-${size}.png)
  add_custom_command(OUTPUT ${png}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${TABRIVANT_ICON_DIR}
                     COMMAND ${TABRIVANT_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
                             ${TABRIVANT_ICON_SVG}
                     DEPENDS ${TABRIVANT_ICON_SVG} VERBATIM)
  list(APPEND TABRIVANT_ICON_PNGS ${png})
endforeach()
set(icon_outputs ${TABRIVANT_ICON_PNGS})

if(WIN32)
  find_program(TABRIVANT_ICOTOOL icotool REQUIRED)
  set(TABRIVANT_ICON_ICO ${TABRIVANT_ICON_DIR}/tabrivant-setup.ico)
  set(ico_parts)
  foreach(size 16 24 32 48 64)
    list(APPEND ico_parts ${TABRIVANT_ICON_DIR}/tabrivant-setup-${size}.png)
  endforeach()
  add_custom_command(OUTPUT ${TABRIVANT_ICON_ICO}
                     COMMAND ${TABRIVANT_ICOTOOL} -c -o ${TABRIVANT_ICON_ICO} ${ico_parts}
                             -r ${TABRIVANT_ICON_DIR}/tabrivant-setup-256.png
                     DEPENDS ${TABRIVANT_ICON_PNGS} VERBATIM)
  list(APPEND icon_outputs ${TABRIVANT_ICON_ICO})
endif()
add_custom_target(tabrivant_icons ALL DEPENDS ${icon_outputs})

# A command-line tool's Windows side: "/?" and "/HELP" mean --help there (app/command_line.h),
# and the resource script `rc` gives the program the icon as its first icon resource.
function(tabrivant_tool_windows_traits target rc)
  target_link_libraries(${target} PRIVATE tabrivant_command_line)
  target_compile_definitions(${target} PRIVATE TABRIVANT_SLASH_HELP=$<BOOL:${WIN32}>)
  if(WIN32)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${TABRIVANT_ICON_ICO})
    target_include_directories(${target} PRIVATE ${TABRIVANT_ICON_DIR})
    add_dependencies(${target} tabrivant_icons)
  endif()
endfunction()
