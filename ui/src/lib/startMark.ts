// Imported first by the entry: marks when the page's scripts start to run, for the start-up benchmark.
performance.mark("vz:start");
