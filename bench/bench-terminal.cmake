# benchmarks: terminal
