# Benchmarks of the remote work.
