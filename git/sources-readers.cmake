# target_sources(lorvane_git PRIVATE ...) for the output readers
