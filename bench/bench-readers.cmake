# benchmarks: readers
