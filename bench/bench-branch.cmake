# Benchmarks of the branch work.
