# Benchmarks of the commit work.
