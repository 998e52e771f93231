# Run by CPack after it made the package zandor-app (CPACK_POST_BUILD_SCRIPTS): takes
# the folders /opt and /opt/kervanta out of the package's data, so that dpkg never
# counts them as the package's and never removes them with it. The package's own
# folders and files stay as CPack made them, in the same order; the members of the
# .deb keep their order (debian-binary, control, data).

function(zandor_run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${work} RESULT_VARIABLE status
    OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zandor-app: ${ARGN} failed (${status}): ${error}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "[.]deb$")
    continue()
  endif()
  set(work ${deb}.parts)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  zandor_run(ar t ${deb})
  string(REGEX REPLACE "/?\n" ";" members "${output}")
  list(FILTER members EXCLUDE REGEX "^$")
  zandor_run(ar x ${deb})
  set(data "")
  foreach(member IN LISTS members)
    if(member MATCHES "^data[.]tar[.]gz$")
      set(data ${member})
    endif()
  endforeach()
  if(data STREQUAL "")
    message(FATAL_ERROR "zandor-app: no gzip data member in ${deb}: ${members}")
  endif()
  # Every other entry as CPack wrote it (owner, mode, time, order); GNU tar's
  # --delete loses entries of this archive.
  zandor_run(${CPACK_ZANDOR_PYTHON3} -c "
import gzip, tarfile
with tarfile.open('data.tar.gz', 'r:gz') as old, open('data.new', 'wb') as raw:
    with gzip.GzipFile(filename='', mode='wb', fileobj=raw, mtime=0, compresslevel=9) as packed:
        with tarfile.open(fileobj=packed, mode='w', format=old.format) as new:
            for entry in old.getmembers():
                if entry.name.lstrip('./').rstrip('/') in ('opt', 'opt/kervanta'):
                    continue
                new.addfile(entry, old.extractfile(entry) if entry.isfile() else None)
")
  file(RENAME ${work}/data.new ${work}/data.tar.gz)
  file(REMOVE ${deb})
  zandor_run(ar rcD ${deb} ${members})
  file(REMOVE_RECURSE ${work})
endforeach()
