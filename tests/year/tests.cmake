# The simulated year runs the engine against the simulator's responder in
# the process.
if(TARGET test_year)
  target_link_libraries(test_year PRIVATE qzsim)
endif()
