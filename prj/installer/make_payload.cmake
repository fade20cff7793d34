# Assembles the installation's payload archive (resource 106 of Install): the folder
# VESTRAL_ACS with the payload's scripts (payload/VESTRAL_ACS), the engine scripts and the base
# schema in Firebird_5_0, the programs with the theme's fonts and pictures in Server and
# Client, the theme's default layout file in Client, Rebaser and UnInstall, the programs
# stripped of their debugging information, and the work folder's Data: the initial database
# made from the base schema by the engine scripts (through an engine root of the build's own,
# which stays out of the archive), the engine's and the backups' folders, the help texts.
#   cmake -DOUT_ZIP=... -DSTAGE=... -DSRC=... -DFB_SCRIPTS=... -DSCHEMA=... -DHELP=... -DASSETS=... -DLAYOUT=...
#         -DSERVER=... -DWARDESK=... -DSHARELET=... -DTIPSCAN=... -DSPL=... -DREBASER=...
#         -DUNINSTALL=... [-DSTRIP=...] -P make_payload.cmake
set(top ${STAGE}/VESTRAL_ACS)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${top}/Server ${top}/Client ${top}/Data/DB/Tmp ${top}/Data/Backup ${top}/Data/Help
     ${top}/Firebird_5_0)
file(COPY ${SRC}/ DESTINATION ${top} USE_SOURCE_PERMISSIONS)
file(GLOB fb_scripts ${FB_SCRIPTS}/*)
file(COPY ${fb_scripts} DESTINATION ${top}/Firebird_5_0 USE_SOURCE_PERMISSIONS)
file(COPY ${SCHEMA} DESTINATION ${top}/Firebird_5_0)
file(COPY ${SERVER} DESTINATION ${top}/Server USE_SOURCE_PERMISSIONS)
file(COPY ${WARDESK} ${SHARELET} ${TIPSCAN} ${SPL} DESTINATION ${top}/Client USE_SOURCE_PERMISSIONS)
file(COPY ${REBASER} ${UNINSTALL} DESTINATION ${top} USE_SOURCE_PERMISSIONS)
file(COPY ${LAYOUT} DESTINATION ${top}/Client)
foreach(folder Server Client)
  file(COPY ${ASSETS}/Fonts ${ASSETS}/Img DESTINATION ${top}/${folder})
endforeach()
if(STRIP)
  get_filename_component(srv ${SERVER} NAME)
  get_filename_component(wd ${WARDESK} NAME)
  get_filename_component(sl ${SHARELET} NAME)
  get_filename_component(ts ${TIPSCAN} NAME)
  get_filename_component(spl ${SPL} NAME)
  get_filename_component(rb ${REBASER} NAME)
  get_filename_component(un ${UNINSTALL} NAME)
  foreach(f Server/${srv} Client/${wd} Client/${sl} Client/${ts} Client/${spl} ${rb} ${un})
    execute_process(COMMAND ${STRIP} --strip-debug ${top}/${f} RESULT_VARIABLE r)
    if(NOT r EQUAL 0)
      message(FATAL_ERROR "strip ${f} failed")
    endif()
  endforeach()
endif()
file(GLOB help_texts ${HELP}/Help*.rtf)
file(COPY ${help_texts} DESTINATION ${top}/Data/Help)
set(engine ${STAGE}/engine)
file(MAKE_DIRECTORY ${engine})
function(run_engine_script script)
  execute_process(COMMAND bash ${FB_SCRIPTS}/${script} ${ARGN} RESULT_VARIABLE r OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "${script} failed: ${out}")
  endif()
endfunction()
run_engine_script(fb-root ${engine} --data ${top}/Data)
run_engine_script(fb-create-db ${engine} ${top}/Data/DB/VESTRAL.FDB)
file(REMOVE_RECURSE ${engine})
file(REMOVE ${OUT_ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT_ZIP} --format=zip VESTRAL_ACS WORKING_DIRECTORY ${STAGE}
                RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "payload archive not written")
endif()
