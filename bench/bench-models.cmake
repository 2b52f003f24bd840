# benchmarks: models
