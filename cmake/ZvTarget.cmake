# Our own code compiles with the full warning set; third-party headers come in as system
# headers so that their warnings are not ours.
function(zv_warnings target)
  target_compile_options(${target} PRIVATE ${ZV_WARNINGS})
endfunction()
