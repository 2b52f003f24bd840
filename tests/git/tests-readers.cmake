# lorvane_add_test(...) for the output readers
