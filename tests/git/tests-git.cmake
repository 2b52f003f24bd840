# lorvane_add_test(...) for the executor and the Git class
