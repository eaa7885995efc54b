# The CoreAudio player is built on macOS only and needs the system's audio frameworks there.
if(APPLE)
  target_link_libraries(${target} PUBLIC "-framework AudioToolbox" "-framework CoreAudio")
endif()
