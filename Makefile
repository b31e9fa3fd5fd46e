# The two set-up commands: each installs what is missing, configures and builds.
.PHONY: test demo

test:
	tools/test.sh

demo:
	tools/demo.sh
