# make run   builds everything, lays out dist/ and runs the add-in in the substitute host under Wine
# make test  builds everything and runs every native and Wine test
# make goldens  renews the golden frames of the movies, on purpose only (README.md, Testing)
.PHONY: all build run test bench goldens clean setup

all: build

setup:
	@scripts/setup.sh

build:
	@scripts/build.sh

run: build
	@scripts/run-demo.sh

test:
	@scripts/run-tests.sh

bench:
	@scripts/run-bench.sh

goldens:
	@scripts/renew-goldens.sh

clean:
	rm -rf build dist
