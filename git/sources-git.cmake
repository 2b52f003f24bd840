# target_sources(lorvane_git PRIVATE ...) for the executor and the Git class
