# Benchmarks of the load work.
