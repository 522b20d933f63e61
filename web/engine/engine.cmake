# The published page's engine (web/engine/): the game compiled to
# WebAssembly by Emscripten, in a build of its own with Emscripten's
# toolchain, made only when em++ is found (`make test` installs it). Its
# kep-engine.js goes into the page's folder beside kep-local.js and is
# installed with the page; kep-build --html inlines both.
find_program(KEP_EMXX em++)
if(NOT KEP_EMXX)
  message(STATUS "kep-engine left out (kep-build --html): no em++ (emscripten)")
  return()
endif()
# em++ is a link into Emscripten's folder, which holds the toolchain file.
file(REAL_PATH ${KEP_EMXX} kep_emxx_real)
get_filename_component(kep_emscripten ${kep_emxx_real} DIRECTORY)
set(kep_toolchain ${kep_emscripten}/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${kep_toolchain})
  message(STATUS "kep-engine left out: no ${kep_toolchain}")
  return()
endif()

include(ExternalProject)
set(kep_engine_build ${CMAKE_CURRENT_BINARY_DIR}/engine)
# Debian's Emscripten runs its JavaScript tools with Debian's node modules,
# which a node installed otherwise does not look in. The host compiler's
# flags from the environment (a package build's hardening: stack
# protector, relro) mean nothing to WebAssembly and break its link, so the
# sub-build does not see them.
set(kep_emscripten_env ${CMAKE_COMMAND} -E env --unset=CFLAGS --unset=CXXFLAGS
    --unset=CPPFLAGS --unset=LDFLAGS NODE_PATH=/usr/share/nodejs)
ExternalProject_Add(kep-engine
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/engine
  BINARY_DIR ${kep_engine_build}
  CONFIGURE_COMMAND ${kep_emscripten_env} ${CMAKE_COMMAND}
    -S ${CMAKE_CURRENT_SOURCE_DIR}/engine -B ${kep_engine_build} -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${kep_toolchain}
    -DCMAKE_BUILD_TYPE=MinSizeRel
    -DKEP_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DKEP_WERROR=${KEP_WERROR}
  BUILD_COMMAND ${kep_emscripten_env} ${CMAKE_COMMAND} --build ${kep_engine_build}
  # The game's sources are not the sub-build's: ask it every time, and let
  # its own ninja decide what is out of date.
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${kep_engine_build}/kep-engine.js)
add_custom_command(OUTPUT ${KEP_WEB_PAGE}/kep-engine.js
  COMMAND ${CMAKE_COMMAND} -E copy ${kep_engine_build}/kep-engine.js
          ${KEP_WEB_PAGE}/kep-engine.js
  DEPENDS kep-engine ${kep_engine_build}/kep-engine.js)
add_custom_target(kep-engine-page ALL DEPENDS ${KEP_WEB_PAGE}/kep-engine.js)
install(FILES ${KEP_WEB_PAGE}/kep-engine.js
        DESTINATION ${KEP_INSTALL_SHAREDIR}/web)
