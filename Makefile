# The two set-up commands: each installs what is missing, configures and builds.
.PHONY: test demo bench

test:
	tools/test.sh

demo:
	tools/demo.sh

# Benchmarks (not part of test): native build, every program in bench/.
bench:
	tools/bench.sh
