# benchmarks: app
