# The repository list (tree of repositories and submodules) and its status icons.
