# Each command installs what is missing, configures, builds and runs, with one
# line per stage on screen and the whole output in build/logs/<command>.log.
.PHONY: test demo bench fuzz

test:
	@tools/test.sh

demo:
	@tools/demo.sh

# Benchmarks (not part of test): the native build's programs in bench/.
bench:
	@tools/bench.sh

# Long fuzz runs (not part of test): every fuzz target for MINUTES minutes,
# JOBS at a time, e.g. `make fuzz MINUTES=30 JOBS=3`.
MINUTES ?= 10
JOBS ?= 1
fuzz:
	@tools/fuzz.sh $(MINUTES) $(JOBS)
