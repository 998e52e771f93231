# The floors of the tree, lowest first. A folder includes and links only the folders
# before it here; the build adds them in this order, and the layering check
# (tools/check-layering, under CTest) fails on an include or a link that climbs.
#   libhmi/ is the shared library hmi, which needs none of the program's folders:
#   at the bottom, it may include and link none of them; hmi/ binds the parameters
#   to it.
#   process/ sits below job/: the lens-profile geometry needs the tools' radii.
#   app/ is the program Zandor: its start-up and the system object that assembles
#   every folder, the only place that may reach them all.
set(ZANDOR_FOLDERS libhmi utils params process job tracer dcs machine cycle hmi pages app)

# zandor_write_folder_links(<file>)
# Every link from a target of one folder to a target of a folder, one line each:
# "<folder> <target> <linked folder> <linked target>", for the layering check.
# Read from the targets' own link lists, so it holds whatever line made the link.
function(zandor_write_folder_links file)
  set(owned)
  foreach(folder IN LISTS ZANDOR_FOLDERS)
    set(dirs ${PROJECT_SOURCE_DIR}/${folder})
    set(folder_targets)
    while(dirs)
      list(POP_FRONT dirs dir)
      if(NOT IS_DIRECTORY ${dir})
        continue()
      endif()
      get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
      get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
      list(APPEND folder_targets ${targets})
      list(APPEND dirs ${subdirs})
    endwhile()
    foreach(target IN LISTS folder_targets)
      set(folder_of_${target} ${folder})
    endforeach()
    list(APPEND owned ${folder_targets})
  endforeach()

  set(lines "")
  foreach(target IN LISTS owned)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(DEFINED folder_of_${link})
        string(APPEND lines "${folder_of_${target}} ${target} ${folder_of_${link}} ${link}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${file} "${lines}")
endfunction()
