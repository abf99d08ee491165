# Convenience targets; build.sh does the work (and installs what is missing).
.PHONY: all run test bench clean
all:
	sh build.sh build
run:
	sh build.sh run
test:
	sh build.sh test
bench:
	sh build.sh bench
clean:
	rm -rf build
